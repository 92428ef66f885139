#!/usr/bin/env python3
"""The floors of the program's files: the tree as it is passes, and an
include planted against the floors is named."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")
COPIED = ["shell", "store", "replay", "dialogs", "remote", "platform/include", "utils/klvutils.h",
          "hooks/klvhooks.h"]


def run(root):
    p = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout + p.stderr


class Layers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="layers-")
        for rel in COPIED:
            src, dst = os.path.join(ROOT, rel), os.path.join(self.tmp, rel)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if os.path.isdir(src):
                shutil.copytree(src, dst, ignore=shutil.ignore_patterns("*.txt", "*.md"))
            else:
                shutil.copy(src, dst)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_the_tree_as_it_stands_passes(self):
        rc, out = run(ROOT)
        self.assertEqual(rc, 0, out)

    def test_an_include_against_the_floors_is_named(self):
        cases = [
            # file, the include planted into it, what the message names
            ("store/lists.cpp", "shell.h", 'floor "store" does not stand on'),
            ("replay/play.cpp", "dialogs.h", 'floor "replay" does not stand on'),
            ("shell/base/trace.h", "store.h", 'floor "base" does not stand on'),
            ("store/plfile.cpp", "state.h", 'floor "files" does not stand on'),
            ("store/records.cpp", "editor.cpp", 'floor "store" does not stand on'),
            ("dialogs/tune.cpp", "shell.h", 'floor "dialogs" does not stand on'),
            ("remote/results.cpp", "store.h", 'floor "remote" does not stand on'),
            ("replay/verdict.cpp", "win/win_internal.h", "neither a program file nor a library's public header"),
        ]
        for rel, header, says in cases:
            with self.subTest(file=rel, include=header):
                path = os.path.join(self.tmp, rel)
                with open(path, encoding="utf-8") as f:
                    original = f.read()
                with open(path, "w", encoding="utf-8") as f:
                    f.write(f'#include "{header}"\n' + original)
                rc, out = run(self.tmp)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original)
                self.assertEqual(rc, 1, out)
                self.assertIn(f'{rel}:1: includes "{header}"', out)
                self.assertIn(says, out)


if __name__ == "__main__":
    unittest.main()
