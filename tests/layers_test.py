#!/usr/bin/env python3
"""Checks that every include follows the layers ARCHITECTURE.md names.

tests/layers_test.py ROOT

Each folder may include its own files and those of the folders below it,
never one above: the converter (src/) includes nothing outside itself,
chess/ knows no book, booktool/lib/ does not reach into the commands.
Quoted includes only; system headers in angle brackets are not looked at.
"""
import os
import re
import sys

# Folder: the folders its files may include, besides itself.
ALLOWED = {
    "src": [],
    "chess": [],
    "booktool/lib": ["src", "chess"],
    "booktool/commands": ["src", "chess", "booktool/lib"],
    "booktool": ["booktool/commands", "booktool/lib"],  # main.cpp alone
    "bench": ["chess"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The folder of ALLOWED that holds `path`, the longest that fits."""
    folder = os.path.dirname(path)
    return folder if folder in ALLOWED else None


def target_layer(include, source_folder):
    if "/" not in include:
        # A bare name: a file beside the one that includes it.
        return source_folder
    folder = os.path.dirname(include)
    return folder


def main():
    root = sys.argv[1]
    faults = []
    for folder in ALLOWED:
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = f"{folder}/{name}"
            with open(os.path.join(root, path), encoding="utf-8") as source:
                text = source.read()
            for include in INCLUDE.findall(text):
                target = target_layer(include, folder)
                if folder != "src" and "/" not in include:
                    faults.append(f"{path}: '{include}' is not written from the project's root")
                    continue
                if target == folder or target in ALLOWED[folder]:
                    if not os.path.exists(os.path.join(root, include if "/" in include
                                                       else f"{folder}/{include}")):
                        faults.append(f"{path}: '{include}' names no file")
                    continue
                faults.append(f"{path}: '{include}' runs from {folder}/ to {target}/, "
                              f"which it may not include")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
