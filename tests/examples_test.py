#!/usr/bin/env python3
"""Runs every shell example of the README and the manual pages and
compares what it prints with what the text shows.

tests/examples_test.py BIN_DIR DOCUMENT...

An example is a block of lines starting with "$ " (the commands) and the
lines after each (its output, standard output and standard error
together). Each block runs in a fresh directory holding a copy of the
example book as examples/kelvaran.book, with build/ naming BIN_DIR, and
BIN_DIR first on PATH. A block that shows "$ cat FILE" gets FILE written
with the text shown, so that what it shows is what it runs on. In the
manual pages, whose examples sit between .EX and .EE, roff escapes are
undone and a line starting with four spaces continues the one before
(one that starts with "\\&" and spaces does not).
A document whose name ends in .md is read as Markdown, any other as a
manual page. A block that reads compressed data of a kind this booktool
was built without (it says so) is left out, and the reason printed; so is
a manual page's block after the line '.\\" example not run: WHY'.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def readme_blocks(text):
    for block in re.findall(r"^```[a-z]*\n(.*?)^```", text, re.S | re.M):
        lines = block.splitlines()
        if any(line.startswith("$ ") for line in lines):
            yield lines


def unroff(line):
    return (line.replace("\\(aq", "'").replace("\\-", "-").replace("\\&", "")
            .replace("\\e", "\\"))


def man_blocks(text):
    # A block after the comment line '.\" example not run: WHY' is shown
    # but not run: its output is another program's (an engine's figures).
    for skipped, block in re.findall(r'^(\.\\" example not run:[^\n]*\n)?\.EX\n(.*?)^\.EE',
                                     text, re.S | re.M):
        if skipped:
            print(f"example left out, {skipped.split(':', 1)[1].strip()}:\n{block}")
            continue
        lines = []
        for raw in block.splitlines():
            line = unroff(raw)
            # "\&" before the spaces keeps a line that starts with four.
            if raw.startswith("    ") and lines:
                lines[-1] += " " + line.strip()
            else:
                lines.append(line)
        yield lines


def commands_of(lines):
    """[(command, expected output lines)] in order."""
    steps = []
    for line in lines:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    return steps


def run_block(bin_dir, lines):
    work = tempfile.mkdtemp(prefix="examples.")
    try:
        os.makedirs(os.path.join(work, "examples"))
        shutil.copy(os.path.join(ROOT, "examples", "kelvaran.book"),
                    os.path.join(work, "examples", "kelvaran.book"))
        os.symlink(bin_dir, os.path.join(work, "build"))
        steps = commands_of(lines)
        for command, shown in steps:
            found = re.fullmatch(r"cat (\S+)", command)
            if found:
                with open(os.path.join(work, found.group(1)), "w", newline="") as out:
                    out.write("".join(line + "\n" for line in shown))
        # A marker after each command, keeping its exit status for "echo $?".
        script = "".join(f"{command}\nstatus=$?; echo '@@@'; (exit $status)\n"
                         for command, _ in steps)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        result = subprocess.run(["bash", "-c", script], cwd=work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=60)
        outputs = result.stdout.split("@@@\n")[:-1]
        problems = []
        for (command, shown), got in zip(steps, outputs):
            expected = "".join(line + "\n" for line in shown)
            if got != expected:
                problems.append(f"$ {command}\n--- shown\n{expected}--- printed\n{got}")
        if len(outputs) != len(steps):
            problems.append(f"the block stopped early:\n{result.stdout}")
        return problems
    finally:
        shutil.rmtree(work)


def kinds_built_without(bin_dir):
    """The suffixes of the compressed kinds this booktool cannot read."""
    missing = []
    work = tempfile.mkdtemp(prefix="examples.")
    try:
        probes = {".gz": gzip.compress(b"1. e4 *\n"),
                  # One zstd frame and one bzip2 stream of "1. e4 *\n".
                  ".zst": bytes.fromhex("28b52ffd0458410000312e206534202a0a21f8f4b3"),
                  ".bz2": bytes.fromhex("425a683931415926535958476ca2000002d9000010401124"
                                        "0002002000221a66a62180e240f745dc914e14241611db2880")}
        for suffix, data in probes.items():
            path = os.path.join(work, "probe" + suffix)
            with open(path, "wb") as out:
                out.write(data)
            result = subprocess.run([os.path.join(bin_dir, "booktool"), "import", "-q", path],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if "was built without" in result.stderr:
                missing.append(suffix)
    finally:
        shutil.rmtree(work)
    return missing


def main():
    bin_dir, *documents = sys.argv[1:]
    bin_dir = os.path.abspath(bin_dir)
    blocks = []
    for document in documents:
        with open(document) as text:
            found = readme_blocks if document.endswith(".md") else man_blocks
            blocks += [(document, lines) for lines in found(text.read())]
    missing = kinds_built_without(bin_dir)
    failed = 0
    for source, lines in blocks:
        needs = [suffix for suffix in missing
                 if any(line.startswith("$ ") and suffix + " " in line + " " for line in lines)]
        if needs:
            print(f"{source}: example left out: booktool was built without reading "
                  f"{', '.join(needs)}:\n" + "\n".join(lines))
            continue
        for problem in run_block(bin_dir, lines):
            failed += 1
            print(f"{source}: example does not print what it shows:\n{problem}")
    print(f"{len(blocks)} examples run, {failed} differ")
    return 1 if failed or not blocks else 0


if __name__ == "__main__":
    sys.exit(main())
