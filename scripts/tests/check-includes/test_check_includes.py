#!/usr/bin/env python3
"""Runs scripts/check-includes over small trees of three layers: a clean one, and one change to it per case."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "check-includes")

# A tree that keeps every rule. <net/if.h> is the system's (platform has no net/if.h), and a tests folder is no
# room, so its include of the application is no fault. Each include of ours names its layer first.
CLEAN = {
    "platform/base/USES": "# comment\n",
    "platform/base/Object.h": "#pragma once\n",
    "platform/net/USES": "base\n",
    "platform/net/Session.h": '#include "platform/base/Object.h"\n',
    "platform/ui/USES": "base # and nothing else\n",
    "platform/ui/View.h": "#include <net/if.h>\n#include <platform/base/Object.h>\n",
    "platform/tests/ui/ViewTest.cpp": '#include "Orvix/Shell/App.h"\n',
    "Zentile/Xml/USES": "",
    "Zentile/Xml/Node.h": '#include "platform/base/Object.h"\n',
    "Zentile/State/USES": "Xml\n",
    "Zentile/State/Tree.h": '#include "Zentile/Xml/Node.h"\n',
    "Zentile/Views/USES": "Xml\n",
    "Zentile/Views/View.h": '#include "Zentile/Xml/Node.h"\n#include "platform/ui/View.h"\n',
    "Orvix/Models/USES": "",
    "Orvix/Models/Study.h": '#include "Zentile/State/Tree.h"\n',
    "Orvix/Models/Study.cpp": '#include "Orvix/Models/Study.h"\n#include "Orvix/Models/Sub/Deep.h"\n',
    "Orvix/Models/Sub/Deep.h": '#include "Orvix/Models/Study.h"\n',
    "Orvix/Help/USES": "Models\n",
    "Orvix/Help/Help.h": '#include "Orvix/Models/Study.h"\n',
    "Orvix/Dictation/USES": "Models\n",
    "Orvix/Dictation/Report.h": '#include <Orvix/Models/Study.h>\n',
    "Orvix/Shell/USES": "Models\nHelp Dictation\n",
    "Orvix/Shell/App.h": ('#include "Orvix/Help/Help.h"\n#include "Orvix/Dictation/Report.h"\n'
                                  '#include "Zentile/Views/View.h"\n'),
}

UNNAMED = ("Orvix/Dictation/Report.h:2: Dictation includes Help, a room that Orvix/Dictation/USES does "
           "not name")

# (case, files changed (None removes one), the start of each failure reported; none for a tree that passes)
CASES = [
    ("clean tree", {}, []),
    ("a room its USES does not name",
     {"Orvix/Dictation/Report.h": '#pragma once\n#include "Orvix/Help/Help.h"\n'},
     [UNNAMED]),
    ("a room of the lowest layer", {"platform/ui/View.h": "#include <platform/net/Session.h>\n"},
     ["platform/ui/View.h:1: ui includes net, a room that platform/ui/USES does not name"]),
    ("angle form", {"Orvix/Models/Study.h": "#include <Orvix/Shell/App.h>\n"},
     ["Orvix/Models/Study.h:1: Models includes Shell, a room that Orvix/Models/USES"]),
    ("parent-relative form", {"Orvix/Models/Study.cpp": '#include "../Shell/App.h"\n'},
     ['Orvix/Models/Study.cpp:1: "../Shell/App.h" names no layer; an include of our own headers names its '
      'layer first: "Orvix/Shell/App.h"',
      "Orvix/Models/Study.cpp:1: Models includes Shell, a room that"]),
    ("dot-relative form from a nested folder",
     {"Orvix/Models/Sub/Deep.h": '#include "./../../Shell/App.h"\n'},
     ['Orvix/Models/Sub/Deep.h:1: "./../../Shell/App.h" names no layer',
      "Orvix/Models/Sub/Deep.h:1: Models includes Shell, a room that"]),
    ("quoted form found beside the file first, the layer's name through the include root",
     {"Orvix/Models/Shell/App.h": "#pragma once\n",
      "Orvix/Models/Study.cpp": '#include "Shell/App.h"\n#include <Orvix/Shell/App.h>\n'},
     ['Orvix/Models/Study.cpp:1: "Shell/App.h" names no layer; an include of our own headers names its layer '
      'first: "Orvix/Models/Shell/App.h"',
      "Orvix/Models/Study.cpp:2: Models includes Shell, a room that"]),
    ("an include reached through a layer's folder as a root, without the layer's name",
     {"Orvix/Help/Help.h": '#include "Models/Study.h"\n', "platform/net/Session.h": "#include <base/Object.h>\n",
      "Zentile/Views/View.h": '#include "Zentile/Xml/Node.h"\n#include "ui/View.h"\n'},
     ['Orvix/Help/Help.h:1: "Models/Study.h" names no layer; an include of our own headers names its layer '
      'first: "Orvix/Models/Study.h"',
      'platform/net/Session.h:1: "base/Object.h" names no layer; an include of our own headers names its layer '
      'first: "platform/base/Object.h"',
      'Zentile/Views/View.h:2: "ui/View.h" names no layer; an include of our own headers names its layer '
      'first: "platform/ui/View.h"']),
    ("a layer's name for a file it does not have is a library's header",
     {"Orvix/Help/Help.h": '#include "Orvix/Models/Study.h"\n#include "Orvix/Gone.h"\n'}, []),
    ("framework includes the application",
     {"Zentile/State/Tree.h": '#include "Zentile/Xml/Node.h"\n#include "Orvix/Models/Study.h"\n'},
     ["Zentile/State/Tree.h:2: Zentile includes Orvix/Models/Study.h of Orvix, a later layer"]),
    ("platform includes the framework by a relative path",
     {"platform/ui/View.h": '#include "../../Zentile/Xml/Node.h"\n'},
     ['platform/ui/View.h:1: "../../Zentile/Xml/Node.h" names no layer',
      "platform/ui/View.h:1: platform includes Zentile/Xml/Node.h of Zentile, a later layer"]),
    ("a room without USES is reported and the others still checked",
     {"platform/base/USES": None, "platform/base/Object.h": "#include <platform/ui/View.h>\n",
      "Orvix/Dictation/Report.h": '#pragma once\n#include "Orvix/Help/Help.h"\n'},
     ["platform/base/USES: missing", UNNAMED]),
    ("a name without a folder, a name twice, a room naming itself",
     {"Zentile/State/USES": "Xml Ghost\nXml State\n"},
     ["Zentile/State/USES:1: Ghost is no room of Zentile",
      "Zentile/State/USES:2: room Xml is named twice",
      "Zentile/State/USES:2: State names itself"]),
    ("rooms that use each other through their USES files, with no include to show it",
     {"Orvix/Models/USES": "Shell\n"},
     ["Orvix: the USES files of Dictation, Help, Models, Shell name each other in a circle"]),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        if text is None:
            os.remove(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def check(root, *arguments):
    run = subprocess.run([sys.executable, SCRIPT, *arguments, root], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for case, change, expected in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN)
                write_tree(root, change)
                code, lines = check(root)
                if not expected:
                    self.assertEqual((code, lines), (0, []))
                    continue
                self.assertEqual(code, 1, lines)
                for line in expected:
                    self.assertTrue(any(text.startswith(line) for text in lines), f"{line!r} not in {lines}")
                self.assertEqual(lines[-1], f"check-includes: {len(expected)} failure{'s' * (len(expected) > 1)} of "
                                            f"the order of the layers, of the rooms' USES files or of the layers' "
                                            f"names in includes")
                self.assertEqual(len(lines), len(expected) + 1, lines)

    def test_graph_of_each_layer(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            write_tree(root, {"Zentile/Xml/Node.h": '#include "Zentile/State/Tree.h"\n'})
            code, lines = check(root, "--graph")
        self.assertEqual(code, 1)
        self.assertEqual(lines, [
            "platform: 3 rooms, 2 arrows", "  net -> base", "  ui -> base", "platform: 0 circles",
            "Zentile: 3 rooms, 3 arrows", "  State -> Xml", "  Views -> Xml", "  Xml -> State", "Zentile: 1 circles",
            "  {State, Xml}",
            "Orvix: 4 rooms, 4 arrows", "  Dictation -> Models", "  Help -> Models", "  Shell -> Dictation Help",
            "Orvix: 0 circles",
            "Zentile/Xml/Node.h:1: Xml includes State, a room that Zentile/Xml/USES does not "
            "name; a room includes only the rooms it may use",
            "check-includes: 1 failure of the order of the layers, of the rooms' USES files or of the layers' names in "
            "includes"])

if __name__ == "__main__":
    unittest.main()
