#!/usr/bin/env python3
"""Tests of tools/check_layers.py on small planted trees: a clean house
passes, and each kind of wrong include is reported with its file and line."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check_layers.py')

TABLE = """
layer base
layer engine uses base
layer import uses engine base
layer toolkit uses engine base
layer screen uses toolkit import engine base
layer wcore uses base
layer classlib uses wcore base
layer framework uses base
layer app uses framework classlib wcore base
layer room-low uses app framework classlib wcore base
layer room-high uses room-low app framework classlib wcore base
folder base   base
folder eng    engine private=eng_rec.h
folder imp    import
folder tk     toolkit
folder screen screen
folder other  wcore
folder cls    classlib
folder fw     framework
folder app    room-high
folder app/low  room-low private=low_int.h
folder app/high room-high
"""

# The clean house: screen links eng and base, eng links base; the toolkit
# and import both sit on the engine; the class library and the framework
# meet only in the program app, whose low room is below its high room.
CLEAN = {
    'base/base.h': '#pragma once\n',
    'eng/eng.h': '#pragma once\n#include "base.h"\n',
    'eng/eng_rec.h': '#pragma once\n',
    'eng/eng.cpp': '#include "eng.h"\n#include "eng_rec.h"\n#include <vector>\n#include "generated_config.h"\n',
    'imp/imp.h': '#pragma once\n',
    'imp/imp.cpp': '#include "imp.h"\n#include "eng.h"\n',
    'tk/tk.h': '#pragma once\n',
    'tk/tk.cpp': '#include "tk.h"\n#include "eng.h"\n',
    'screen/screen.cpp': '#include "eng.h"\n#include "base.h"\n',
    'other/other.cpp': '#include "base.h"\n',
    'cls/cls.h': '#pragma once\n',
    'cls/cls.cpp': '#include "cls.h"\n#include "base.h"\n',
    'fw/fw.h': '#pragma once\n',
    'fw/fw.cpp': '#include "fw.h"\n#include "base.h"\n',
    'app/low/low.h': '#pragma once\n',
    'app/low/low_int.h': '#pragma once\n',
    'app/low/low.cpp': '#include "low.h"\n#include "low_int.h"\n#include "fw.h"\n#include "cls.h"\n',
    'app/high/high.h': '#pragma once\n',
    'app/high/high.cpp': '#include "high.h"\n#include "low.h"\n',
    'tests/eng/test_eng.cpp': '#include "eng_rec.h"\n#include "eng.h"\n',
    'tests/app/test_app.cpp': '#include "low_int.h"\n#include "high.h"\n',
}
LINKS = {'base': ['base'], 'eng': ['eng', 'base'], 'screen': ['screen', 'eng', 'base'],
         'imp': ['imp', 'eng', 'base'], 'tk': ['tk', 'eng', 'base'],
         'other': ['other', 'base'], 'tests/eng': ['eng', 'base'],
         'cls': ['cls', 'base'], 'fw': ['fw', 'base'],
         'app/low': ['app/low', 'fw', 'cls', 'base'], 'app/high': ['app/high', 'app/low', 'fw', 'cls', 'base'],
         'tests/app': ['app/high', 'app/low', 'fw', 'cls', 'base']}


def cl_make_tree(root, files, links):
    entries = []
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    for rel in files:
        if not rel.endswith('.cpp'):
            continue
        folder = os.path.dirname(rel)
        flags = ' '.join('-I%s' % os.path.join(root, d) for d in links[folder])
        entries.append({'directory': os.path.join(root, 'build'),
                        'command': 'g++ %s -o %s/CMakeFiles/t.dir/x.o -c %s' % (flags, folder, os.path.join(root, rel)),
                        'file': os.path.join(root, rel)})
    os.makedirs(os.path.join(root, 'build'), exist_ok=True)
    with open(os.path.join(root, 'build', 'compile_commands.json'), 'w') as f:
        json.dump(entries, f)
    with open(os.path.join(root, 'layers.txt'), 'w') as f:
        f.write(TABLE)


def cl_run(root, table=None):
    r = subprocess.run([sys.executable, CHECKER, '--root', root, '--table', table or os.path.join(root, 'layers.txt'),
                        os.path.join(root, 'build')], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            cl_make_tree(root, CLEAN, LINKS)
            code, out, err = cl_run(root)
            self.assertEqual(code, 0, out + err)
            self.assertEqual(out.strip(), 'check_layers: every include stays inside the boundaries')

    def test_planted_wrong_includes_fail(self):
        # (file changed, its text, links of its folder or None, expected line of the report)
        cases = [
            ('eng/eng.cpp', '#include "eng.h"\n#include "screen.h"\n', ['eng', 'base', 'screen'],
             'eng/eng.cpp:2: includes screen/screen.h: eng (engine) may not include screen (screen)'),
            ('screen/screen.cpp', '#include "eng.h"\n\n#include "eng_rec.h"\n', None,
             'screen/screen.cpp:3: includes eng/eng_rec.h, private to eng'),
            ('screen/screen.cpp', '#include "../eng/eng_rec.h"\n', None,
             'screen/screen.cpp:1: includes eng/eng_rec.h, private to eng'),
            ('other/other.cpp', '#include "base.h"\n#include "eng.h"\n', ['other', 'base', 'eng'],
             'other/other.cpp:2: includes eng/eng.h: other (wcore) may not include eng (engine)'),
            ('other/other.cpp', '#include "../base/base.h"\n', ['other'],
             'other/other.cpp:1: reaches base/base.h by a relative path: other does not link base'),
            ('screen/screen.cpp', '#include "other.h"\n', None,
             'screen/screen.cpp:1: "other.h" is not on the include path of screen (it is other/other.h)'),
            ('tests/eng/test_eng.cpp', '#include "screen.h"\n', ['eng', 'base'],
             'tests/eng/test_eng.cpp:1: "screen.h" is not on the include path of eng (it is screen/screen.h)'),
            # The framework and the class library are two columns: neither
            # includes the other, though both sit above base.
            ('fw/fw.cpp', '#include "fw.h"\n#include "cls.h"\n', ['fw', 'cls', 'base'],
             'fw/fw.cpp:2: includes cls/cls.h: fw (framework) may not include cls (classlib)'),
            ('cls/cls.cpp', '#include "fw.h"\n', ['cls', 'fw', 'base'],
             'cls/cls.cpp:1: includes fw/fw.h: cls (classlib) may not include fw (framework)'),
            # The toolkit sits beside import, not above it.
            ('tk/tk.cpp', '#include "tk.h"\n#include "imp.h"\n', ['tk', 'imp', 'eng', 'base'],
             'tk/tk.cpp:2: includes imp/imp.h: tk (toolkit) may not include imp (import)'),
            # A room includes only the rooms below it.
            ('app/low/low.cpp', '#include "high.h"\n', ['app/low', 'app/high', 'base'],
             'app/low/low.cpp:1: includes app/high/high.h: app/low (room-low) may not include app/high (room-high)'),
            # A room's private header stays in the room (its program's tests
            # reach it, the room above does not).
            ('app/high/high.cpp', '#include "low.h"\n#include "low_int.h"\n', None,
             'app/high/high.cpp:2: includes app/low/low_int.h, private to app/low'),
            ('tests/eng/test_eng.cpp', '#include "eng.h"\n#include "../../app/low/low_int.h"\n', None,
             'tests/eng/test_eng.cpp:2: includes app/low/low_int.h, private to app/low'),
        ]
        for rel, text, links, expected in cases:
            with self.subTest(expected=expected), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN)
                files[rel] = text
                files['screen/screen.h'] = '#pragma once\n'
                files['other/other.h'] = '#pragma once\n'
                all_links = dict(LINKS)
                if links is not None:
                    all_links[os.path.dirname(rel)] = links
                cl_make_tree(root, files, all_links)
                code, out, err = cl_run(root)
                self.assertEqual(code, 1, out + err)
                self.assertEqual(out.strip().splitlines(), [expected])

    def test_a_side_folder_the_build_leaves_out_is_skipped(self):
        # bench/eng is not in compile_commands.json (benchmarks off): its
        # includes cannot be resolved, so they are not judged; a built test
        # folder with the same include still fails.
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN)
            files['screen/screen.h'] = '#pragma once\n'
            cl_make_tree(root, files, LINKS)
            bench = os.path.join(root, 'bench', 'eng')
            os.makedirs(bench)
            with open(os.path.join(bench, 'bench_eng.cpp'), 'w') as f:
                f.write('#include "screen.h"\n')
            code, out, err = cl_run(root)
            self.assertEqual(code, 0, out + err)

            files['tests/eng/test_eng.cpp'] = '#include "screen.h"\n'
            cl_make_tree(root, files, LINKS)
            code, out, err = cl_run(root)
            self.assertEqual(code, 1)
            self.assertEqual(out.strip().splitlines(),
                             ['tests/eng/test_eng.cpp:1: "screen.h" is not on the include path of eng (it is screen/screen.h)'])

    def test_a_folder_missing_from_the_table_fails(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN)
            files['eng/CMakeLists.txt'] = '# listed\n'
            files['newmod/CMakeLists.txt'] = '# not listed\n'
            files['tests/newmod/CMakeLists.txt'] = '# tests mirror folders: not a library\n'
            cl_make_tree(root, files, LINKS)
            code, out, err = cl_run(root)
            self.assertEqual(code, 1)
            self.assertEqual(out.strip().splitlines(),
                             ['newmod/CMakeLists.txt: folder newmod is not in the layer table'])

    def test_a_header_is_checked_like_its_folder(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN)
            files['base/base.h'] = '#pragma once\n#include "../eng/eng.h"\n'
            cl_make_tree(root, files, LINKS)
            code, out, err = cl_run(root)
            self.assertEqual(code, 1)
            self.assertEqual(out.strip().splitlines(),
                             ['base/base.h:2: includes eng/eng.h: base (base) may not include eng (engine)'])

    def test_bad_table_and_missing_build_are_errors(self):
        cases = [
            ('layer base 0 shared\nfolder base base\n', 'expected "uses" after the layer name: 0'),
            ('layer top uses base\nlayer base\nfolder base base\n', 'layer top uses unknown layer base'),
            ('layer base\nlayer base\nfolder base base\n', 'layer base is declared twice'),
            ('layer base\nfolder base nolayer\n', 'unknown layer nolayer'),
            ('layer base\nfolder base base secret=x.h\n', 'expected private='),
            ('layer base\n', 'no folders'),
        ]
        for text, message in cases:
            with self.subTest(message=message), tempfile.TemporaryDirectory() as root:
                cl_make_tree(root, CLEAN, LINKS)
                table = os.path.join(root, 'bad.txt')
                with open(table, 'w') as f:
                    f.write(text)
                code, out, err = cl_run(root, table)
                self.assertEqual(code, 2)
                self.assertIn(message, err)
        with tempfile.TemporaryDirectory() as root:
            cl_make_tree(root, CLEAN, LINKS)
            os.remove(os.path.join(root, 'build', 'compile_commands.json'))
            code, out, err = cl_run(root)
            self.assertEqual(code, 2)
            self.assertIn('no compile_commands.json', err)


if __name__ == '__main__':
    unittest.main()
