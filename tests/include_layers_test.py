#!/usr/bin/env python3
"""The layer check on small trees of its own: each case writes a tree and names the faults
the check must print for it (none for a tree that keeps to its layers)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_layers  # noqa: E402

CASES = [
    (
        "a folder including its own sub-folder that is a layer of its own",
        {
            "script/Runner.h": '#include "script/Value.h"\n',
            "script/Runner.cpp": '#include "script/Runner.h"\n#include "script/forms/Editor.h"\n',
            "script/Value.h": "",
            "script/forms/Editor.h": '#include "script/Value.h"\n#include <QWidget>\n',
            "script/forms/Editor.cpp": '#include "script/forms/Editor.h"\n',
        },
        ["script/Runner.cpp:2: #include \"script/forms/Editor.h\": script may not include script/forms"],
    ),
    (
        "a sub-folder with no row of its own belongs to its parent",
        {
            "core/marketdata/Quote.h": "",
            "core/marketdata/quik/Table.h": '#include "core/marketdata/Quote.h"\n',
            "core/marketdata/quik/Table.cpp": '#include "core/marketdata/quik/Table.h"\n',
        },
        [],
    ),
    (
        "a lower layer reaching up, and a headless layer including Qt",
        {
            "engine/Engine.h": "",
            "core/base/Clock.h": '#include "engine/Engine.h"\n#include <QtCore/QString>\n',
        },
        [
            "core/base/Clock.h:1: #include \"engine/Engine.h\": core/base may not include engine",
            "core/base/Clock.h:2: #include <QtCore/QString>: core/base never includes Qt",
        ],
    ),
    (
        "quoted includes that do not resolve from the root: beside the includer, or gone",
        {
            "script/Value.h": "",
            "script/Runner.cpp": (
                '#include "Value.h"\n#include "script/Gone.h"\n#include "script/Value.h"\n'
            ),
        },
        [
            'script/Runner.cpp:1: #include "Value.h": no such file from the repository root',
            'script/Runner.cpp:2: #include "script/Gone.h": no such file from the repository root',
        ],
    ),
    (
        "system headers in angle brackets pass, our own in angle brackets keep to the layers",
        {
            "engine/Engine.h": "",
            "core/base/Clock.h": (
                "#include <vector>\n#include <jpeglib.h>\n#include <engine/Engine.h>\n"
            ),
        },
        ["core/base/Clock.h:3: #include <engine/Engine.h>: core/base may not include engine"],
    ),
    (
        "a folder in no layer of the table",
        {"stray/Thing.cpp": '#include "core/base/Clock.h"\n', "core/base/Clock.h": ""},
        ['stray/Thing.cpp:1: #include "core/base/Clock.h": the file sits in no layer of the table'],
    ),
]


class IncludeLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)
                self.assertEqual(sorted(include_layers.check(root)), sorted(expected))


if __name__ == "__main__":
    unittest.main()
