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
layer learning uses wcore
layer model uses learning wcore base
layer classlib uses model wcore base
layer framework uses base
layer app uses framework base
layer room-low uses app framework classlib wcore base
layer room-high uses room-low app framework classlib wcore base
layer server uses classlib model wcore base
layer bridge uses framework
folder base   base
folder eng    engine private=eng_rec.h
folder imp    import
folder tk     toolkit
folder screen screen
folder other  wcore
folder learn  learning
folder mdl    model private=mdl_int.h
folder cls    classlib private=cls_int.h
folder fw     framework private=fw_win.h
folder grid   app
folder app    room-high
folder app/low  room-low private=low_int.h
folder app/high room-high
folder srv    server
folder bridge bridge
"""

# The clean house: screen links eng and base, eng links base; the toolkit
# and import both sit on the engine; the class library (over the model and
# the learning module) and the framework meet only in the program app, whose
# low room is below its high room and whose rooms use the grid window (app,
# on the framework alone) and the class library, never the model or the
# learning module; the server sits on the class library, the bridge on the
# framework alone. The framework's public header stands in front of a
# header private to it.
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
    'learn/learn.h': '#pragma once\n',
    'learn/learn.cpp': '#include "learn.h"\n',
    'mdl/mdl.h': '#pragma once\n',
    'mdl/mdl_int.h': '#pragma once\n',
    'mdl/mdl.cpp': '#include "mdl.h"\n#include "mdl_int.h"\n#include "learn.h"\n#include "base.h"\n',
    'cls/cls.h': '#pragma once\n',
    'cls/cls_int.h': '#pragma once\n',
    'cls/cls.cpp': '#include "cls.h"\n#include "cls_int.h"\n#include "mdl.h"\n#include "base.h"\n',
    'fw/fw.h': '#pragma once\n#include "fw_win.h"\n',
    'fw/fw_win.h': '#pragma once\n',
    'fw/fw.cpp': '#include "fw.h"\n#include "base.h"\n',
    'grid/grid.h': '#pragma once\n',
    'grid/grid.cpp': '#include "grid.h"\n#include "fw.h"\n#include "base.h"\n',
    'app/low/low.h': '#pragma once\n',
    'app/low/low_int.h': '#pragma once\n',
    'app/low/low.cpp': '#include "low.h"\n#include "low_int.h"\n#include "fw.h"\n#include "cls.h"\n#include "grid.h"\n',
    'app/high/high.h': '#pragma once\n',
    'app/high/high.cpp': '#include "high.h"\n#include "low.h"\n',
    'srv/srv.cpp': '#include "cls.h"\n#include "mdl.h"\n',
    'bridge/bridge.cpp': '#include "fw.h"\n',
    'tests/eng/test_eng.cpp': '#include "eng_rec.h"\n#include "eng.h"\n',
    'tests/cls/test_cls.cpp': '#include "cls_int.h"\n#include "cls.h"\n',
    'tests/app/test_app.cpp': '#include "low_int.h"\n#include "high.h"\n',
}
CLS_LINKS = ['cls', 'mdl', 'learn', 'other', 'base']
LINKS = {'base': ['base'], 'eng': ['eng', 'base'], 'screen': ['screen', 'eng', 'base'],
         'imp': ['imp', 'eng', 'base'], 'tk': ['tk', 'eng', 'base'],
         'other': ['other', 'base'], 'tests/eng': ['eng', 'base'],
         'learn': ['learn', 'other', 'base'], 'mdl': ['mdl', 'learn', 'other', 'base'], 'cls': CLS_LINKS,
         'fw': ['fw', 'base'], 'grid': ['grid', 'fw', 'base'],
         'app/low': ['app/low', 'grid', 'fw'] + CLS_LINKS,
         'app/high': ['app/high', 'app/low', 'grid', 'fw'] + CLS_LINKS,
         'srv': ['srv'] + CLS_LINKS, 'bridge': ['bridge', 'fw', 'base'],
         'tests/cls': CLS_LINKS,
         'tests/app': ['app/high', 'app/low', 'grid', 'fw'] + CLS_LINKS}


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
            # The grid and chart windows sit on the framework alone.
            ('grid/grid.cpp', '#include "grid.h"\n#include "cls.h"\n', ['grid', 'fw'] + CLS_LINKS,
             'grid/grid.cpp:2: includes cls/cls.h: grid (app) may not include cls (classlib)'),
            # The rooms reach the model and the learning module only through
            # the class library, though they link both.
            ('app/low/low.cpp', '#include "low.h"\n#include "mdl.h"\n', None,
             'app/low/low.cpp:2: includes mdl/mdl.h: app/low (room-low) may not include mdl (model)'),
            ('app/high/high.cpp', '#include "learn.h"\n', None,
             'app/high/high.cpp:1: includes learn/learn.h: app/high (room-high) may not include learn (learning)'),
            # The learning module sits on the core alone.
            ('learn/learn.cpp', '#include "learn.h"\n#include "base.h"\n', None,
             'learn/learn.cpp:2: includes base/base.h: learn (learning) may not include base (base)'),
            # The server and the bridge are two layers: the server has no
            # windows, the bridge no study.
            ('srv/srv.cpp', '#include "cls.h"\n#include "fw.h"\n', ['srv', 'fw'] + CLS_LINKS,
             'srv/srv.cpp:2: includes fw/fw.h: srv (server) may not include fw (framework)'),
            ('bridge/bridge.cpp', '#include "fw.h"\n#include "cls.h"\n', ['bridge', 'fw'] + CLS_LINKS,
             'bridge/bridge.cpp:2: includes cls/cls.h: bridge (bridge) may not include cls (classlib)'),
            # What stands behind a folder's public header is its own.
            ('bridge/bridge.cpp', '#include "fw_win.h"\n', None,
             'bridge/bridge.cpp:1: includes fw/fw_win.h, private to fw'),
            ('srv/srv.cpp', '#include "cls.h"\n#include "cls_int.h"\n', None,
             'srv/srv.cpp:2: includes cls/cls_int.h, private to cls'),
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
