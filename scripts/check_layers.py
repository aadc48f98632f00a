#!/usr/bin/env python3
"""Checks that every #include "folder/..." line follows the layer table.

The table (scripts/layers.txt) lists, for each source folder, the folders
its code may include from besides itself.  Every .cc and .h file under
those folders is read; an include whose first path part names a top-level
folder of the tree must name the file's own folder or one the table allows.
Tests follow the folder they test: code under tests/<folder>/ may include
what <folder> may, <folder> itself and the shared fixtures of
tests/support/; tests/support/ may include every source folder.  A test's
"folder/..." include must name a file of that source folder: a fixture of
another test folder belongs in tests/support/.

Usage: check_layers.py [--table FILE] ROOT
Prints one line per wrong include and exits 1 when there is any; exits 0
otherwise.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([^"/]+)/[^"]*)"')
SOURCE_SUFFIXES = ('.cc', '.h')
TESTS = 'tests'
SUPPORT = 'support'


def read_table(path):
    """Folder -> set of folders it may include from (itself added)."""
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, rest = line.partition(':')
            folder = folder.strip()
            if not sep or not folder:
                raise ValueError(f'{path}:{number}: expected "folder: folders"')
            table[folder] = set(rest.split()) | {folder}
    for folder, allowed in table.items():
        unknown = allowed - set(table)
        if unknown:
            raise ValueError(f'{path}: {folder} names unknown folders {sorted(unknown)}')
    return table


def source_files(top):
    for directory, subdirs, files in os.walk(top):
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def allowed_for(path_parts, table):
    """The folders a file may include from, or an error text."""
    if path_parts[0] != TESTS:
        return table.get(path_parts[0]), None
    if len(path_parts) < 3:
        return None, None  # a file directly in tests/ belongs to no folder
    area = path_parts[1]
    if area == SUPPORT:
        return set(table) | {SUPPORT}, None
    if area not in table:
        return None, f'tests/{area} mirrors no source folder of the layer table'
    return table[area] | {SUPPORT}, None


def check(root, table):
    """List of problems, one text each."""
    problems = []
    top_folders = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
    known = set(table) | {TESTS}
    roots = sorted(d for d in top_folders if d in known)
    for top in roots:
        for path in source_files(os.path.join(root, top)):
            rel = os.path.relpath(path, root)
            parts = rel.split(os.sep)
            allowed, error = allowed_for(parts, table)
            if error:
                problems.append(f'{rel}: {error}')
                continue
            if allowed is None:
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(2)
                    if target not in top_folders and target not in known:
                        continue  # not one of ours (a local subfolder or a library)
                    if target not in allowed:
                        owner = parts[0] if parts[0] != TESTS else '/'.join(parts[:2])
                        problems.append(f'{rel}:{number}: {owner} may not include from {target}/ '
                                        f'(allowed: {" ".join(sorted(allowed))})')
                    elif parts[0] == TESTS and target in table and \
                            not os.path.isfile(os.path.join(root, m.group(1))):
                        problems.append(f'{rel}:{number}: {m.group(1)} is no file of {target}/ '
                                        f'(shared test fixtures belong in tests/support/)')
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description='Checks include directions against the layer table.')
    parser.add_argument('--table', default=os.path.join(here, 'layers.txt'))
    parser.add_argument('root')
    args = parser.parse_args(argv)
    try:
        table = read_table(args.table)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    problems = check(args.root, table)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) against the layer table', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
