#!/usr/bin/env python3
"""booktool import's progress line, on a terminal: drawn over itself as
the games come (fed slowly through standard input), cleared before a
warning and at the end, and nothing of it with -q or when the error
stream is no terminal; and analyse's, as positions are judged by the
tests' slow fake engine.

tests/progress_test.py BOOKTOOL FAKE_ENGINE
"""
import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

GAME = '[Event "e"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n'
BAD = '1. e4 Ke7 *\n\n'


def run(booktool, args, terminal, feed_seconds=1.2, columns=None, batch_games=2000):
    """Runs import with its error stream on a pseudo-terminal (or a pipe),
    of `columns` where given, games written to its standard input over
    `feed_seconds`; what the error stream got."""
    master, slave = pty.openpty() if terminal else os.pipe()
    if columns:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen([booktool, "import"] + args, stdin=subprocess.PIPE,
                                   stdout=out, stderr=slave)
        os.close(slave)
        got = bytearray()

        def drain():
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other side closed
                    break
                if not chunk:
                    break
                got.extend(chunk)

        reader = threading.Thread(target=drain)
        reader.start()
        # So many batches that they take feed_seconds at least, however
        # slowly the program reads them (a sanitized build, say).
        batches = int(feed_seconds / 0.03)
        for sent in range(batches):
            # Some 80 kB a time: the reader takes its input in blocks.
            process.stdin.write((GAME * batch_games + (BAD if sent == batches // 2 else "")).encode())
            process.stdin.flush()
            time.sleep(0.03)
        process.stdin.close()
        status = process.wait()
        reader.join()
        os.close(master)
    return status, got.decode().replace("\r\n", "\n")


def analyse_progress(booktool, engine, expect):
    """analyse on a terminal: positions, positions a second and the time
    left, drawn over itself, cleared before the summary; none on a pipe."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "kelvaran.book"), "w") as book:
            book.write("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6\n!\n")
        for terminal in (True, False):
            environment = dict(os.environ, FAKE_ENGINE_MODE="slow" if terminal else "good")
            master, slave = pty.openpty() if terminal else os.pipe()
            process = subprocess.Popen([booktool, "analyse", "--engine", engine, "--no-cache",
                                        "--jobs", "1"], cwd=work, env=environment,
                                       stdout=subprocess.DEVNULL, stderr=slave)
            os.close(slave)
            got = bytearray()
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                got.extend(chunk)
            process.wait()
            os.close(master)
            text = got.decode().replace("\r\n", "\n")
            drawn = [m.group(1).rstrip() for m in re.finditer(r"\r([^\r]*)\r", text)]
            plain = re.sub(r"\r([^\r]*)\r", "", text)
            if terminal:
                progress = [line for line in drawn if line]
                expect(len(progress) >= 2, "analyse: the line drawn several times", text)
                expect(all(re.fullmatch(r"[0-9]+ of 9 positions \([0-9]+%\), [0-9]+ positions/s"
                                        r"(, [0-9]+:[0-9]{2} left)?", line) for line in progress),
                       "analyse: positions, positions a second, time left", text)
                expect(drawn and not drawn[-1], "analyse: the line cleared at the end", text)
            else:
                expect("\r" not in text, "analyse: no progress on a pipe", text)
            expect(plain.startswith("analyse: 9 positions judged"), "analyse: the summary whole",
                   plain)


def main():
    booktool = sys.argv[1]
    failures = []

    def expect(condition, what, text):
        if not condition:
            failures.append(f"{what}:\n{text[-2000:]!r}")

    start = time.monotonic()
    status, text = run(booktool, ["--jobs", "1"], terminal=True)
    elapsed = time.monotonic() - start
    expect(status == 1, "exit 1 for the skipped games", text)
    # Each drawing is "\rTEXT\r", padded with spaces over a longer line
    # before it; a clearing is "\r" and spaces and "\r".
    drawn = list(re.finditer(r"\r([^\r]*)\r", text))
    plain = re.sub(r"\r([^\r]*)\r", "", text)
    lines = [match.group(1).rstrip() for match in drawn]
    progress = [line for line in lines if line]
    expect(len(progress) >= 2, "the line drawn several times", text)
    expect(all(re.fullmatch(r"[0-9]+\.[0-9] MB, [0-9,]+ games?, [0-9,]+ games/s", line)
               for line in progress), "the line tells bytes, games and games a second", text)
    expect(len(progress) <= 4 * elapsed + 2, "at most four drawings a second", text)
    expect(lines and not lines[-1], "the line cleared at the end", text)
    # Each drawing is cleared or drawn over before other text comes.
    for match in drawn:
        if match.group(1).strip():
            expect(text[match.end():match.end() + 1] == "\r",
                   "the line taken away before other text", text[match.start():match.end() + 80])
    expect("\r" not in plain, "nothing else drawn over", plain)
    expect(plain.count("warning: ") == 1 and plain.endswith("written\n"),
           "the warnings and the summary whole", plain)

    # On a narrow terminal the line stops short of its last column: a
    # line that wrapped would leave its first rows when cleared.
    status, text = run(booktool, [], terminal=True, feed_seconds=0.6, columns=20)
    drawn = [match.group(1) for match in re.finditer(r"\r([^\r]*)\r", text)]
    expect(any(line.strip() for line in drawn), "narrow: the line drawn", text)
    expect(all(len(line) <= 19 for line in drawn), "narrow: the line fits the terminal", text)

    # Threads waiting for a piece of a slow pipe still redraw the line.
    status, text = run(booktool, ["--jobs", "4"], terminal=True, feed_seconds=1.2, batch_games=3)
    drawn = [match.group(1) for match in re.finditer(r"\r([^\r]*)\r", text)]
    expect(len([line for line in drawn if line.strip()]) >= 3,
           "threads: the line drawn while the games come slowly", text)

    status, text = run(booktool, ["-q"], terminal=True, feed_seconds=0.6)
    expect("\r" not in text and "import:" not in text, "-q: no progress and no summary", text)
    expect(text.startswith("<stdin>:"), "-q: the warning still told", text)

    status, text = run(booktool, [], terminal=False, feed_seconds=0.6)
    expect("\r" not in text, "no progress on a pipe", text)
    expect("import: " in text, "the summary on a pipe", text)

    analyse_progress(booktool, sys.argv[2], expect)

    for failure in failures:
        print("progress_test: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
