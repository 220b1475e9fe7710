#!/usr/bin/env python3
"""Checks that every quoted include of the product folders stays inside the
house's boundaries.

The folders, their layers and their private headers are listed in a table
(tools/layers.txt). Each "#include "x.h"" of a file is resolved as the
compiler resolves it: first beside the including file, then through the
include directories its target is compiled with (read from the build trees'
compile_commands.json, so a bare name finds exactly the header of a target
the includer links). The include fails the check when the header it finds
  - belongs to a folder on a layer that the includer's layer does not use
    (each layer names the layers it may include; a layer names only layers
    declared above it, so every arrow points down the house),
  - is private to another folder (only the folder, tests/<folder> and
    bench/<folder> include it; the tests of a folder also reach the private
    headers of the folders inside it),
  - is reached without its folder being on the includer's include path, that
    is by a relative path into a target the includer does not link,
or when the name resolves to nothing on the includer's path but names a
header of another folder. A folder with a CMakeLists.txt of its own that the
table does not list is a fault too: every library has its place in the house.

Tests (tests/<folder>/...) and benchmarks (bench/<folder>/...) sit beside the
house: they include public headers of any target they link, and the private
headers of their own folder.

Usage: check_layers.py [--root DIR] [--table FILE] BUILD_DIR...
Each BUILD_DIR holds a compile_commands.json (the native build tree and its
Winelib tree). Prints one line per fault and exits 1 when there is any, 0
otherwise; 2 on bad arguments or an unreadable table.
"""

import argparse
import json
import os
import re
import shlex
import sys

SOURCE_SUFFIXES = ('.cpp', '.c', '.cc', '.cxx', '.h', '.hpp')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SIDE_ROOTS = ('tests', 'bench')


class TableError(Exception):
    pass


def read_table(path):
    """Returns (layers, folders): layers name -> set of the layer names it
    uses; folders path -> (layer name, set of private header names)."""
    layers = {}
    folders = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            where = '%s:%d' % (path, number)
            if words[0] == 'layer' and len(words) >= 2:
                name = words[1]
                if name in layers:
                    raise TableError('%s: layer %s is declared twice' % (where, name))
                if len(words) > 2 and words[2] != 'uses':
                    raise TableError('%s: expected "uses" after the layer name: %s' % (where, words[2]))
                uses = set()
                for used in words[3:]:
                    if used not in layers:
                        raise TableError('%s: layer %s uses unknown layer %s (a layer uses only '
                                         'layers declared above it)' % (where, name, used))
                    uses.add(used)
                layers[name] = uses
            elif words[0] == 'folder' and len(words) in (3, 4):
                if words[2] not in layers:
                    raise TableError('%s: unknown layer %s' % (where, words[2]))
                private = set()
                if len(words) == 4:
                    if not words[3].startswith('private='):
                        raise TableError('%s: expected private=<headers>: %s' % (where, words[3]))
                    private = {h for h in words[3][len('private='):].split(',') if h}
                folders[words[1].strip('/')] = (words[2], private)
            else:
                raise TableError('%s: cannot read: %s' % (where, line.strip()))
    if not folders:
        raise TableError('%s: no folders' % path)
    return layers, folders


def owner(rel, folders):
    """The listed folder owning a path relative to the root, or None."""
    best = None
    for folder in folders:
        if rel == folder or rel.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def classify(rel, folders):
    """(folder, side) of a file: side is '' for a product file, 'tests' or
    'bench' for a test or benchmark of that folder (folder None when the
    test folder mirrors no listed folder)."""
    top = rel.split('/', 1)[0]
    if top in SIDE_ROOTS:
        inner = rel.split('/', 1)[1] if '/' in rel else ''
        return owner(inner, folders), top
    return owner(rel, folders), ''


def include_dirs_of(command_entry):
    if 'arguments' in command_entry:
        args = command_entry['arguments']
    else:
        args = shlex.split(command_entry['command'])
    dirs = []
    i = 0
    while i < len(args):
        a = args[i]
        for flag in ('-I', '-iquote'):
            if a == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
                i += 1
                break
            if a.startswith(flag) and len(a) > len(flag):
                dirs.append(a[len(flag):])
                break
        i += 1
    base = command_entry.get('directory', '')
    return [os.path.normpath(os.path.join(base, d)) for d in dirs]


def object_dir(command_entry, build):
    """The source folder (relative) of the target an entry's object belongs
    to, from its "-o <dir>/CMakeFiles/..." path."""
    args = command_entry.get('arguments') or shlex.split(command_entry['command'])
    for i, a in enumerate(args):
        if a == '-o' and i + 1 < len(args):
            out = args[i + 1]
            if '/CMakeFiles/' in out:
                return out.split('/CMakeFiles/', 1)[0]
            if out.startswith('CMakeFiles/'):
                return ''
    return None


def read_include_paths(root, builds):
    """Include directories per file (absolute path) and per folder key
    (relative directory of a compiled file, or of a target's CMake folder)."""
    per_file = {}
    per_dir = {}
    for build in builds:
        path = os.path.join(build, 'compile_commands.json')
        with open(path, encoding='utf-8') as f:
            entries = json.load(f)
        for e in entries:
            dirs = include_dirs_of(e)
            src = os.path.normpath(os.path.join(e.get('directory', ''), e['file']))
            keys = []
            rel = os.path.relpath(src, root)
            if not rel.startswith('..') and not os.path.abspath(src).startswith(os.path.abspath(build) + os.sep):
                per_file.setdefault(src, [])
                for d in dirs:
                    if d not in per_file[src]:
                        per_file[src].append(d)
                keys.append(os.path.dirname(rel))
            od = object_dir(e, build)
            if od is not None:
                keys.append(od)
            for k in keys:
                lst = per_dir.setdefault(k, [])
                for d in dirs:
                    if d not in lst:
                        lst.append(d)
    return per_file, per_dir


def product_files(root, folders):
    for top in sorted(set(f.split('/', 1)[0] for f in folders) | set(SIDE_ROOTS)):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith('.') and not d.startswith('build'))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(dirpath, name)


def headers_by_name(root, folders):
    """Every header of the listed folders by its file name."""
    found = {}
    for path in product_files(root, folders):
        rel = os.path.relpath(path, root)
        if rel.split('/', 1)[0] in SIDE_ROOTS:
            continue
        if path.endswith(('.h', '.hpp')):
            found.setdefault(os.path.basename(path), []).append(rel)
    return found


def unlisted_folders(root, folders):
    """Folders holding a CMakeLists.txt that the table does not list."""
    faults = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel == '.':
            dirnames[:] = sorted(d for d in dirnames
                                 if d not in SIDE_ROOTS and not d.startswith('.') and not d.startswith('build'))
            continue
        dirnames.sort()
        if 'CMakeLists.txt' in filenames and rel not in folders:
            faults.append('%s/CMakeLists.txt: folder %s is not in the layer table' % (rel, rel))
    return faults


def allowed_layer(layers, includer_layer, header_layer):
    return header_layer == includer_layer or header_layer in layers[includer_layer]


def reaches_private(folder, side, hfolder):
    """Whether a file of folder (side: '' for the folder's own files, or
    'tests'/'bench') may include a header private to hfolder."""
    if hfolder == folder:
        return True
    return bool(side) and hfolder.startswith(folder + '/')


def check(root, table, builds):
    layers, folders = read_table(table)
    per_file, per_dir = read_include_paths(root, builds)
    by_name = headers_by_name(root, folders)
    faults = unlisted_folders(root, folders)
    for path in product_files(root, folders):
        rel = os.path.relpath(path, root)
        folder, side = classify(rel, folders)
        if folder is None:
            continue
        dirs = per_file.get(os.path.normpath(path))
        if dirs is None:
            if side and os.path.dirname(rel) not in per_dir:
                # A test or benchmark folder these trees do not build (the
                # test build leaves the benchmarks out on a small machine).
                continue
            dirs = per_dir.get(os.path.dirname(rel), [])
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            name = m.group(1)
            where = '%s:%d' % (rel, number)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            via_path = False
            if os.path.isfile(beside):
                found = beside
            else:
                found = None
                for d in dirs:
                    candidate = os.path.normpath(os.path.join(d, name))
                    if os.path.isfile(candidate):
                        found = candidate
                        via_path = True
                        break
            if found is None:
                others = by_name.get(os.path.basename(name), [])
                others = [o for o in others if o.endswith(name.lstrip('./'))]
                if others:
                    faults.append('%s: "%s" is not on the include path of %s (it is %s)'
                                  % (where, name, folder, ', '.join(others)))
                continue
            hrel = os.path.relpath(found, root)
            if hrel.startswith('..'):
                continue
            hfolder = owner(hrel, folders)
            if hfolder is None or (hfolder == folder and not side):
                continue
            hname = os.path.basename(found)
            _, private = folders[hfolder]
            if hname in private and not reaches_private(folder, side, hfolder):
                faults.append('%s: includes %s, private to %s' % (where, hrel, hfolder))
                continue
            if not side and not allowed_layer(layers, folders[folder][0], folders[hfolder][0]):
                faults.append('%s: includes %s: %s (%s) may not include %s (%s)'
                              % (where, hrel, folder, folders[folder][0], hfolder, folders[hfolder][0]))
                continue
            if not via_path and hfolder != folder:
                hdir = os.path.dirname(found)
                if hdir not in dirs:
                    faults.append('%s: reaches %s by a relative path: %s does not link %s'
                                  % (where, hrel, folder if not side else rel, hfolder))
    return faults


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description='Checks the include boundaries between folders.')
    p.add_argument('--root', default=os.path.dirname(here))
    p.add_argument('--table', default=None)
    p.add_argument('builds', nargs='+', help='build trees holding compile_commands.json')
    args = p.parse_args(argv)
    root = os.path.abspath(args.root)
    table = args.table or os.path.join(root, 'tools', 'layers.txt')
    builds = [os.path.abspath(b) for b in args.builds]
    for b in builds:
        if not os.path.isfile(os.path.join(b, 'compile_commands.json')):
            print('check_layers: no compile_commands.json in %s' % b, file=sys.stderr)
            return 2
    try:
        faults = check(root, table, builds)
    except (TableError, OSError, ValueError) as e:
        print('check_layers: %s' % e, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print('check_layers: %d include(s) cross a boundary the wrong way' % len(faults), file=sys.stderr)
        return 1
    print('check_layers: every include stays inside the boundaries')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
