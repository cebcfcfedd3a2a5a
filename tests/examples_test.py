#!/usr/bin/env python3
"""Runs every shell example of the README and the manual pages and
compares what it prints with what the text shows.

tests/examples_test.py BIN_DIR README MANPAGE...

An example is a block of lines starting with "$ " (the commands) and the
lines after each (its output, standard output and standard error
together). Each block runs in a fresh directory holding a copy of the
example book as examples/kelvaran.book, with build/ naming BIN_DIR, and
BIN_DIR first on PATH. A block that shows "$ cat FILE" gets FILE written
with the text shown, so that what it shows is what it runs on. In the
manual pages, whose examples sit between .EX and .EE, roff escapes are
undone and a line starting with four spaces continues the one before.
"""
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
    for block in re.findall(r"^\.EX\n(.*?)^\.EE", text, re.S | re.M):
        lines = []
        for line in block.splitlines():
            line = unroff(line)
            if line.startswith("    ") and lines:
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


def main():
    bin_dir, readme, *pages = sys.argv[1:]
    bin_dir = os.path.abspath(bin_dir)
    blocks = []
    with open(readme) as text:
        blocks += [(readme, lines) for lines in readme_blocks(text.read())]
    for page in pages:
        with open(page) as text:
            blocks += [(page, lines) for lines in man_blocks(text.read())]
    failed = 0
    for source, lines in blocks:
        for problem in run_block(bin_dir, lines):
            failed += 1
            print(f"{source}: example does not print what it shows:\n{problem}")
    print(f"{len(blocks)} examples run, {failed} differ")
    return 1 if failed or not blocks else 0


if __name__ == "__main__":
    sys.exit(main())
