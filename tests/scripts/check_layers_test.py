#!/usr/bin/env python3
"""The include-direction check: it refuses includes planted against the
layer table in a scratch tree, accepts the allowed ones, and passes on the
source tree this file belongs to."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.abspath(os.path.join(HERE, '..', '..'))
CHECKER = os.path.join(SOURCE_ROOT, 'scripts', 'check_layers.py')
TABLE = os.path.join(SOURCE_ROOT, 'scripts', 'layers.txt')


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, '--table', TABLE, root],
                          capture_output=True, text=True, check=False)


class PlantedIncludes(unittest.TestCase):
    # (file, line planted in it, accepted?)
    CASES = [
        ('util/a.cc', '#include "platform/file.h"', True),
        ('mailbase/a.cc', '#include "util/errors.h"', True),
        ('archive/a.cc', '#include "ui/dialogs.h"', True),          # archive may use ui
        ('import/a.cc', '#include "mailbase/errors.h"', True),
        ('store/a.h', '#include "store/isam.h"', True),             # its own folder
        ('ui/a.cc', '#include "kit_internal.h"', True),             # no folder named
        ('ui/a.cc', '#include <gtest/gtest.h>', True),
        ('util/a.cc', '#include "mailbase/errors.h"', False),       # upwards
        ('config/a.cc', '#include "ui/dialogs.h"', False),
        ('ui/a.cc', '#include "mailbase/errors.h"', False),
        ('ui/a.cc', '#include "archive/archive.h"', False),         # sideways
        ('store/a.cc', '#include "config/reader_vars.h"', False),
        ('qwk/a.h', '#  include  "store/isam.h"', False),           # spacing does not hide it
        ('platform/a.cc', '#include "util/bytes.h"', False),
        ('import/a.cc', '#include "export/reply.h"', False),        # programs stay apart
        ('mailbase/deeper/a.cc', '#include "import/pktload.h"', False),
        # Tests follow the folder they test.
        ('tests/store/a_test.cc', '#include "store/isam.h"', True),
        ('tests/mailbase/a_test.cc', '#include "support/home.h"', True),
        ('tests/import/a_test.cc', '#include "ui/dialogs.h"', True),
        ('tests/support/a.h', '#include "import/pktload.h"', True),
        ('tests/util/a_test.cc', '#include "mailbase/errors.h"', False),
        ('tests/ui/a_test.cc', '#include "import/graph.h"', False),
        ('tests/rebuild/a_test.cc', '#include "store/isam.h"', False),  # mirrors no folder
        ('tests/import/a_test.cc', '#include "mailbase/home.h"', False),  # another test folder's fixture
    ]

    def make_tree(self, root, path, line):
        for folder in ('platform', 'util', 'store', 'config', 'qwk', 'ui', 'archive', 'mailbase',
                       'import', 'export'):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        for header in ('store/isam.h', 'ui/dialogs.h', 'import/pktload.h', 'import/graph.h',
                       'mailbase/errors.h'):
            with open(os.path.join(root, header), 'w', encoding='utf-8') as f:
                f.write('#pragma once\n')
        os.makedirs(os.path.join(root, 'tests', 'mailbase'), exist_ok=True)
        with open(os.path.join(root, 'tests', 'mailbase', 'home.h'), 'w', encoding='utf-8') as f:
            f.write('#pragma once\n')
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write('// planted\n#include <cstdint>\n' + line + '\n')

    def test_each_planted_include(self):
        for path, line, accepted in self.CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                self.make_tree(root, path, line)
                result = run_checker(root)
                if accepted:
                    self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                else:
                    self.assertEqual(1, result.returncode, result.stdout + result.stderr)
                    # The report names the file (and the line of a wrong include).
                    self.assertTrue(result.stdout.startswith(path.replace('/', os.sep) + ':'), result.stdout)
                    if 'include' in result.stdout:
                        self.assertIn(path.replace('/', os.sep) + ':3:', result.stdout)

    def test_every_wrong_include_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, 'util/a.cc', '#include "mailbase/errors.h"')
            self.make_tree(root, 'store/b.h', '#include "ui/kit.h"')
            result = run_checker(root)
            self.assertEqual(1, result.returncode)
            self.assertEqual(2, len(result.stdout.splitlines()), result.stdout)


class SourceTree(unittest.TestCase):
    def test_the_tree_follows_the_table(self):
        result = run_checker(SOURCE_ROOT)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)


if __name__ == '__main__':
    unittest.main()
