#!/usr/bin/env python3
"""Builds a small layer of two rooms through cmake/Rooms.cmake: the build passes while each room calls only the
rooms its USES names, and fails, naming the symbol, when a room calls another behind a forward declaration (which
no include check can see)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir))

PROJECT = f"""cmake_minimum_required(VERSION 3.25)
project(RoomLinks LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include({ROOT}/cmake/Helpers.cmake)
include({ROOT}/cmake/Rooms.cmake)
add_library(layer SHARED)
zt_layer_rooms(layer ${{CMAKE_CURRENT_SOURCE_DIR}}/rooms)
"""

CLEAN = {
    "rooms/Low/USES": "# (none)\n",
    "rooms/Low/Low.cpp": "int low() { return 1; }\n",
    "rooms/High/USES": "Low\n",
    "rooms/High/High.cpp": "int low();\nint high() { return low() + 1; }\n",
}


def build(files):
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(PROJECT)
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = subprocess.run(["cmake", "-S", root, "-B", os.path.join(root, "build"), *generator],
                                   capture_output=True, text=True)
        if configure.returncode != 0:
            return configure.returncode, configure.stdout + configure.stderr
        run = subprocess.run(["cmake", "--build", os.path.join(root, "build")], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class RoomLinksTest(unittest.TestCase):
    def test_rooms_that_call_only_what_they_use_build(self):
        code, output = build(CLEAN)
        self.assertEqual(code, 0, output)

    def test_a_call_into_a_room_not_named_fails_the_build(self):
        code, output = build({**CLEAN, "rooms/Low/Low.cpp": "int high();\nint low() { return high() - 1; }\n"})
        self.assertNotEqual(code, 0, output)
        self.assertIn("layer_room_Low_links", output)
        self.assertRegex(output, r"undefined (symbol|reference).*high")

    def test_a_room_without_uses_is_refused_when_configured(self):
        files = dict(CLEAN)
        del files["rooms/High/USES"]
        code, output = build(files)
        self.assertNotEqual(code, 0, output)
        self.assertIn("High/USES is missing", output)


if __name__ == "__main__":
    unittest.main()
