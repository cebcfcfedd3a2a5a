#!/usr/bin/env python3
"""Checks that every include follows the layers ARCHITECTURE.md names.

tests/layers_test.py ROOT

Each folder may include its own files and those of the folders below it,
never one above: the converter (src/) includes nothing outside itself,
chess/ knows no book, booktool/lib/ does not reach into the commands, and within it each part
includes only the parts below it.
Quoted includes only; system headers in angle brackets are not looked at.

It also checks that booktool's commands print through their console: no
command file but console.* (messages) and progress.* (the progress line)
names standard output or the error stream or writes to either itself;
and that its libraries print nothing: none names either stream, but
output.* (the one writer of a command's result).
"""
import os
import re
import sys

# Folder: the folders its files may include, besides itself. booktool's
# libraries stand in layers of their own: base/ under everything, the
# book under what reads or judges it, and the views and results over the
# parts they show or share.
LIB = "booktool/lib"
ALLOWED = {
    "src": [],
    "chess": [],
    f"{LIB}/base": ["src", "chess"],
    f"{LIB}/book": ["src", "chess", f"{LIB}/base"],
    f"{LIB}/check": ["src", "chess", f"{LIB}/base", f"{LIB}/book"],
    f"{LIB}/import": ["src", "chess", f"{LIB}/base", f"{LIB}/book"],
    f"{LIB}/results": ["src", "chess", f"{LIB}/base", f"{LIB}/book", f"{LIB}/import"],
    f"{LIB}/view": ["src", "chess", f"{LIB}/base", f"{LIB}/book", f"{LIB}/check"],
    f"{LIB}/analyse": ["src", "chess", f"{LIB}/base", f"{LIB}/book"],
    "booktool/commands": ["src", "chess"] + [f"{LIB}/{part}" for part in
                                             ("base", "book", "check", "import", "results", "view", "analyse")],
    "booktool": ["booktool/commands"] + [f"{LIB}/{part}" for part in
                                         ("base", "book", "check", "import", "results", "view", "analyse")],
    "bench": ["chess"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# What writes to a standard stream, or names one.
WRITES = re.compile(r"\b(?:std::)?(?:f?printf|f?puts|fwrite|f?putc|putchar|perror)\s*\(|"
                    r"\bstd::(?:cout|cerr|clog)\b")
STREAMS = re.compile(r"\b(?:stdout|stderr)\b")
# What prints without naming a stream.
PRINTS = re.compile(r"\b(?:std::)?(?:printf|puts|putchar|perror)\s*\(|\bstd::(?:cout|cerr|clog)\b")
# The files that print: the messages, and the progress line.
PRINTERS = ("console.h", "console.cpp", "progress.h", "progress.cpp")


def target_layer(include, source_folder):
    if "/" not in include:
        # A bare name: a file beside the one that includes it.
        return source_folder
    folder = os.path.dirname(include)
    return folder


def printing_faults(root):
    """Command files that print other than through console or progress."""
    faults = []
    folder = os.path.join(root, "booktool", "commands")
    paths = [f"booktool/commands/{name}" for name in sorted(os.listdir(folder))
             if name.endswith((".h", ".cpp")) and name not in PRINTERS]
    for path in paths + ["booktool/main.cpp"]:
        with open(os.path.join(root, path), encoding="utf-8") as source:
            text = source.read()
        # main.cpp may name the streams to set their mode, not write to them.
        found = WRITES.search(text) or (path != "booktool/main.cpp" and STREAMS.search(text))
        if found:
            line = text.count("\n", 0, found.start()) + 1
            faults.append(f"{path}:{line}: '{found.group(0).strip()}' prints other than "
                          f"through console.* or progress.*")
    return faults


def library_printing_faults(root):
    """Library files that print, where they return values."""
    faults = []
    top = os.path.join(root, LIB)
    for folder, _, names in sorted(os.walk(top)):
        for name in sorted(names):
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if not name.endswith((".h", ".cpp")) or path.startswith(f"{LIB}/base/output."):
                continue
            with open(os.path.join(root, path), encoding="utf-8") as source:
                text = source.read()
            found = STREAMS.search(text) or PRINTS.search(text)
            if found:
                line = text.count("\n", 0, found.start()) + 1
                faults.append(f"{path}:{line}: '{found.group(0).strip()}': a library prints")
    return faults


def main():
    root = sys.argv[1]
    faults = []
    for top, _, names in os.walk(os.path.join(root, "booktool")):
        folder = os.path.relpath(top, root).replace(os.sep, "/")
        if folder not in ALLOWED and any(n.endswith((".h", ".cpp")) for n in names):
            faults.append(f"{folder}/: a folder of sources that no layer names")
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
    faults += printing_faults(root)
    faults += library_printing_faults(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
