#!/usr/bin/env node
// The page of `booktool export --format html`, in a real browser:
// Debian's chromium, headless, driven through the DevTools protocol by
// puppeteer-core.
//
// tests/html_page_test.js BOOKTOOL BOOK NODE_MODULES SCREENSHOT
//
// On the book BOOK: the page asks for nothing outside itself and logs
// nothing; one opening clicked through move by move shows at each
// position the EPD that `export --format epd --max-ply k` gives, and the
// moves, counts and order that `probe --by-position` lists; the arrow
// keys, Home and the move box go where they should, the move box with
// probe's words for a move it cannot play; on a book of openings that
// meet all the time, the page's lists hold against probe's at every
// position it offers a way into; check's findings stand under their
// openings' places, in check's words. The screenshot (SCREENSHOT, a PNG)
// is of the example book. Exit 77 (skipped) where chromium or
// puppeteer-core is missing, unless BOOKCONV_REQUIRE_BROWSER is set
// (continuous integration sets it).
"use strict";
const assert = require("assert");
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [booktool, bookPath, nodeModules, screenshot] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const skipped = 77;
if (!fs.existsSync(chromium) || !fs.existsSync(path.join(nodeModules, "puppeteer-core"))) {
    console.log(`skipped: needs ${chromium} and puppeteer-core in ${nodeModules}`);
    process.exit(process.env.BOOKCONV_REQUIRE_BROWSER ? 1 : skipped);
}
const puppeteer = require(path.resolve(nodeModules, "puppeteer-core"));

const work = fs.mkdtempSync(path.join(os.tmpdir(), "html-page-"));
const bookName = path.basename(bookPath);
fs.copyFileSync(bookPath, path.join(work, bookName));

function booktoolRun(args, expectFailure = false) {
    const run = childProcess.spawnSync(booktool, args, {cwd: work, encoding: "utf8"});
    if (!expectFailure)
        assert.ok(run.status === 0 || run.status === 1, `booktool ${args.join(" ")}: ${run.stderr}`);
    return run;
}

// The book's openings, as their lines and move words (e2e4; castling as
// the king's move), read from the text with the book's own rules where
// the example needs them: '!' lines close an opening.
function bookOpenings(text) {
    const openings = [];
    let current = null;
    text.split("\n").forEach((line, index) => {
        if (line.startsWith("!")) {
            if (current) openings.push(current);
            current = null;
            return;
        }
        for (const token of line.split(/\s+/).filter((t) => t)) {
            if (!current) current = {line: index + 1, words: []};
            const white = current.words.length % 2 === 0;
            const castling = {"o-o": white ? "e1g1" : "e8g8", "o-o-o": white ? "e1c1" : "e8c8"};
            current.words.push(castling[token] || token);
        }
    });
    return openings;
}

// probe --by-position's rows after `words`: [SAN with its number, word,
// exact, transposed].
function probeRows(words) {
    const run = booktoolRun(["probe", "--by-position", "-f", bookName, ...words]);
    return run.stdout.split("\n").slice(1).filter((line) => line.startsWith("  ")).map((line) => {
        const match = /^ {2}(\S+)\s+(\S+)\s+(\d+) openings?, (\d+) by another move order/.exec(line);
        assert.ok(match, `probe row '${line}'`);
        return [match[1], match[2], Number(match[3]), Number(match[4])];
    });
}

function epdAfter(opening, plies) {
    const run = booktoolRun(["export", "--format", "epd", "--max-ply", String(plies), bookName]);
    const id = `id "${bookName}:${opening.line}";`;
    const line = run.stdout.split("\n").find((l) => l.endsWith(id));
    assert.ok(line, `no EPD for ${id}`);
    return line.substring(0, line.length - id.length - 1);
}

// A new tab on the page `file`, anything it asks for outside itself or
// logs going to `problems`.
async function openPage(browser, file, problems) {
    const pageUrl = "file://" + file;
    const tab = await browser.newPage();
    tab.on("request", (request) => {
        if (request.url() !== pageUrl) problems.push(`request for ${request.url()}`);
    });
    tab.on("console", (message) => problems.push(`console: ${message.text()}`));
    tab.on("pageerror", (error) => problems.push(`error: ${error.message}`));
    await tab.goto(pageUrl, {waitUntil: "load"});
    return tab;
}

// A book whose openings meet all the time: the same four moves of each
// side in different orders. From the start, every position the page
// offers a move into (by its own moves or by another order) shows the
// moves, counts and order that probe --by-position gives for that path.
async function meetingEverywhere(browser, problems) {
    const white = ["g1f3", "g2g3", "b1c3", "e2e3"], black = ["g8f6", "g7g6", "b8c6", "e7e6"];
    const orders = (moves) => moves.length <= 1 ? [moves] : moves.flatMap((move, i) =>
        orders(moves.filter((_, j) => j !== i)).map((rest) => [move].concat(rest)));
    const blackOrders = orders(black);
    let text = "";
    orders(white).forEach((whiteOrder, i) => {
        const blackOrder = blackOrders[(i * 7) % blackOrders.length];
        text += whiteOrder.map((move, ply) => move + " " + blackOrder[ply]).join(" ") + "\n!\n";
    });
    fs.writeFileSync(path.join(work, "meeting.book"), text);
    const page = path.join(work, "meeting.html");
    booktoolRun(["export", "--format", "html", "-o", page, "meeting.book"]);
    const tab = await openPage(browser, page, problems);
    const probed = (words) => {
        const run = booktoolRun(["probe", "--by-position", "-f", "meeting.book", ...words], true);
        return run.stdout.split("\n").slice(1).filter((line) => line.startsWith("  "))
            .map((line) => {
                const match = /^ {2}(\S+)\s+(\S+)\s+(\d+) openings?, (\d+) by another/.exec(line);
                return [match[1], match[2], Number(match[3]), Number(match[4])];
            });
    };
    const pending = [[]];
    let positions = 0;
    while (pending.length > 0) {
        const words = pending.shift();
        await tab.$eval("#move-box", (input, value) => { input.value = value; }, words.join(" "));
        await tab.$eval("#move-form", (form) => form.requestSubmit());
        assert.strictEqual(await tab.$eval("#move-error", (e) => e.textContent), "", words.join(" "));
        const shown = await tab.$$eval("#moves tbody tr", (trs) => trs.map((tr) => {
            const cells = [...tr.children].map((td) => td.textContent);
            return [cells[0], tr.dataset.word, Number(cells[1]), Number(cells[2])];
        }));
        assert.deepStrictEqual(shown, probed(words), `after ${words.join(" ") || "the start"}`);
        ++positions;
        for (const [, word] of shown) pending.push(words.concat([word]));
    }
    assert.ok(positions > 200, `${positions} positions`);
}

// check's findings where they stand: an illegal move and an
// underpromotion, each under its opening's place with check's own words,
// the illegal move listed as such and the underpromotion marked.
async function findingsShown(browser, problems) {
    fs.writeFileSync(path.join(work, "findings.book"),
                     "e2e4 e2e5\n!\ne2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 f6d5 b7a8n\n!\n" +
                     "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 f6d5 b7a8q\n!\n");
    const checked = booktoolRun(["check", "findings.book"]);
    const warnings = checked.stdout.split("\n").concat(checked.stderr.split("\n"))
        .filter((line) => line.includes(": warning: "));
    // The third opening repeats the second as the image has it.
    assert.strictEqual(warnings.length, 3, checked.stdout + checked.stderr);
    const page = path.join(work, "findings.html");
    booktoolRun(["export", "--format", "html", "-o", page, "findings.book"]);
    const tab = await openPage(browser, page, problems);
    await tab.click('#moves tbody tr[data-word="e2e4"]');
    const places = await tab.$$eval("#places li", (items) => items.map((li) =>
        [li.firstChild.textContent, [...li.querySelectorAll(".finding")].map((f) => f.textContent)]));
    assert.deepStrictEqual(places, [["findings.book:1", [warnings[0]]],
                                    ["findings.book:3", [warnings[1]]],
                                    ["findings.book:5", [warnings[2]]]]);
    const illegal = await tab.$$eval("#moves tbody tr.illegal", (trs) => trs.map((tr) => tr.textContent));
    assert.deepStrictEqual(illegal, ["(illegal here) e2e510"]);
    for (const word of ["d7d5", "e4d5", "c7c6", "d5c6", "g8f6", "c6b7", "f6d5"])
        await tab.click(`#moves tbody tr[data-word="${word}"]`);
    const marked = await tab.$$eval("#moves tbody tr.underpromotion", (trs) => trs.map((tr) => tr.firstChild.textContent));
    assert.deepStrictEqual(marked, ["5.bxa8=N"]);
    // The image stores a promotion as its two squares: to a knight and to
    // a queen is one move of the book, as probe lists it.
    const row = await tab.$$eval("#moves tbody tr", (trs) => trs.map((tr) => tr.textContent));
    assert.deepStrictEqual(row, ["5.bxa8=N20"]);
    const probed = booktoolRun(["probe", "-f", "findings.book", "e4", "d5", "exd5", "c6", "dxc6",
                                "Nf6", "cxb7", "Nd5"]);
    assert.match(probed.stdout, /\n {2}5\.bxa8=N +b7a8 +2 openings, first findings\.book:3\n$/);
    await tab.click('#moves tbody tr[data-word="b7a8"]');
    assert.deepStrictEqual(await tab.$$eval("#path span.underpromotion", (spans) =>
        spans.map((span) => span.textContent)), ["5.bxa8=N "]);
}

async function main() {
    const page = path.join(work, "book.html");
    booktoolRun(["export", "--format", "html", "-o", page, bookName]);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "html-page-profile-"));
    const args = ["--headless", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", `--user-data-dir=${profile}`];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({executablePath: chromium, headless: true, args,
                                            defaultViewport: {width: 1320, height: 860}});
    const problems = [];
    try {
        const tab = await openPage(browser, page, problems);

        const epd = () => tab.$eval("#board", (board) => board.dataset.epd);
        const rows = () => tab.$$eval("#moves tbody tr", (trs) => trs.map((tr) => {
            const cells = [...tr.children].map((td) => td.textContent);
            return [cells[0], tr.dataset.word, Number(cells[1]), Number(cells[2])];
        }));
        const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
        assert.strictEqual(await epd(), start);
        assert.deepStrictEqual(await rows(), probeRows([]), "the book's first moves");

        // Clicks `words` from the position after `played`, holding each
        // position against export's EPD of `opening` after as many plies
        // (by whatever order it got there) and probe's list of moves.
        const clickThrough = async (played, words, opening, firstPly) => {
            const seen = [];
            for (let i = 0; i < words.length; ++i) {
                await tab.click(`#moves tbody tr[data-word="${words[i]}"]`);
                const expected = epdAfter(opening, firstPly + i + 1);
                const moves = played.concat(words.slice(0, i + 1));
                assert.strictEqual(await epd(), expected, `EPD after ${moves.join(" ")}`);
                seen.push(expected);
                // probe's illegal rows name no SAN; the page shows the word.
                const shown = (await rows()).map(([san, w, exact, transposed]) =>
                    [san.startsWith("(illegal here)") ? "(illegal" : san, w, exact, transposed]);
                assert.deepStrictEqual(shown, probeRows(moves), `moves after ${moves.join(" ")}`);
            }
            return seen;
        };

        // The Najdorf line: long enough, and it meets the Dragon's.
        const openings = bookOpenings(fs.readFileSync(bookPath, "utf8"));
        const opening = openings.find((o) => o.words.slice(0, 4).join(" ") === "e2e4 c7c5 g1f3 d7d6");
        const epds = [start].concat(await clickThrough([], opening.words, opening, 0));

        // Two Slav lines meet after 4.Nc3 and 4.Nf3: the move of the other
        // order is listed and played, and the page goes on along it.
        await tab.keyboard.press("Home");
        const slav = openings.find((o) => o.words.slice(0, 6).join(" ") === "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6");
        const other = openings.find((o) => o.words.slice(0, 6).join(" ") === "d2d4 d7d5 c2c4 c7c6 b1c3 g8f6");
        await clickThrough([], slav.words.slice(0, 7), slav, 0);
        assert.deepStrictEqual(probeRows(slav.words.slice(0, 7)).map((row) => row.slice(1)),
                               [["d5c4", 1, 0], ["e7e6", 0, 1]]);
        await clickThrough(slav.words.slice(0, 7), other.words.slice(7), other, 7);
        await tab.keyboard.press("Home");
        await clickThrough([], opening.words, opening, 0);

        const places = await tab.$$eval("#places li", (items) => items.map((li) => li.textContent));
        assert.ok(places[0].startsWith(`${bookName}:${opening.line}`), places[0]);

        // Left and Right go back and forward along the path, Home to the start.
        const last = opening.words.length;
        await tab.keyboard.press("ArrowLeft");
        await tab.keyboard.press("ArrowLeft");
        assert.strictEqual(await epd(), epds[last - 2]);
        await tab.keyboard.press("ArrowRight");
        assert.strictEqual(await epd(), epds[last - 1]);
        await tab.keyboard.press("Home");
        assert.strictEqual(await epd(), start);
        await tab.keyboard.press("ArrowRight");
        assert.strictEqual(await epd(), epds[1]);

        // The move box: SAN or coordinates from the start.
        const box = async (text) => {
            await tab.$eval("#move-box", (input) => { input.value = ""; });
            await tab.type("#move-box", text);
            await tab.keyboard.press("Enter");
            return tab.$eval("#move-error", (error) => error.textContent);
        };
        assert.strictEqual(await box("e4 c5 g1f3 d6"), "");
        assert.strictEqual(await epd(), epds[4]);
        // What is no legal move gets probe's words for it, and the board
        // stays where it was.
        for (const moves of ["e4 xyz", "e4 Ke5", "e2e5", "e4 e5 Ke2 Ke7 O-O", "e4 e5 e1g1",
                             "e4 d5 exd5 e6 dxe6 Bb4 exf7+ Kf8 fxg8", "d4 e5 Nc3 Bb4 Nb5", "d4 e5 Nc3 Bb4 c3b5", "e4 e5 e1e3", "e4 e5 e1c1",
                             "Nf3 d5 Nc3 e5 Nd4 a6 Nb5 a5 Nd2 h6 Nd4", "e4 e5 Qh5 Nc6 Qxf7+ Kxf7 Ke8"]) {
            const words = moves.split(" ");
            const probed = booktoolRun(["probe", "-f", bookName, ...words], true);
            assert.strictEqual(probed.status, 2, moves);
            assert.strictEqual("booktool: " + await box(moves) + "\n", probed.stderr, moves);
            assert.strictEqual(await epd(), epds[4], `${moves} leaves the board`);
        }
        // A legal move the book does not hold: probe's words too.
        const outOfBook = booktoolRun(["probe", "-f", bookName, "e4", "c5", "Nf3", "d6", "a3"]);
        assert.strictEqual(outOfBook.status, 1);
        assert.strictEqual(await box("e4 c5 Nf3 d6 a3") + "\n", outOfBook.stdout);

        // Flip turns the board: the rook on a1 goes from the bottom left
        // corner to the top right, and back; the position stays.
        assert.strictEqual(await box(slav.words.slice(0, 7).join(" ")), "");
        const slavEpd = epdAfter(slav, 7);
        const rookOnA1 = () => tab.$eval("#board g[data-piece='R']",
                                         (rook) => rook.getAttribute("transform"));
        assert.strictEqual(await rookOnA1(), "translate(0 700)");
        await tab.click("#flip");
        assert.strictEqual(await rookOnA1(), "translate(700 0)");
        assert.strictEqual(await epd(), slavEpd);
        await tab.click("#flip");
        assert.strictEqual(await rookOnA1(), "translate(0 700)");
        // The screenshot: where the two Slav lines meet.
        await tab.screenshot({path: screenshot});
        assert.deepStrictEqual(problems, []);
        await meetingEverywhere(browser, problems);
        await findingsShown(browser, problems);
        assert.deepStrictEqual(problems, []);
    } finally {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true});
        fs.rmSync(work, {recursive: true, force: true});
    }
}

main().then(() => console.log("ok"), (error) => {
    console.error(error);
    process.exit(1);
});
