#!/usr/bin/env node
// The page of `booktool export --format html`, in a real browser:
// Debian's chromium, headless, driven through the DevTools protocol by
// puppeteer-core.
//
// tests/html_page_test.js BOOKTOOL BOOK NODE_MODULES SCREENSHOT FAKE_ENGINE
//
// On the book BOOK: the page asks for nothing outside itself and logs
// nothing; one opening clicked through move by move shows at each
// position the EPD that `export --format epd --max-ply k` gives, and the
// moves, counts and order that `probe --by-position` lists; moves played
// on the board by clicks and drags go where the rows go, and off book
// where pgn-extract's positions are; the arrow keys, Home, End, Tab and
// Enter go where they should; the move box reads what people paste and
// gives probe's words for a move it cannot play; on a book of openings
// that meet all the time, the page's lists hold against probe's at every
// position it offers a way into; check's findings stand under their
// openings' places, in check's words; openings that share a promotion's
// squares stay together, and analyse's evaluations (FAKE_ENGINE's) show
// only where the board holds their position; long names and rows wrap on
// a phone; whose move, check and the charts. The screenshots
// (SCREENSHOT, a PNG, and beside it the same name ending in -360.png, a
// phone's) are of the example book. Exit 77 (skipped) where
// chromium, puppeteer-core or pgn-extract is missing, unless
// BOOKCONV_REQUIRE_BROWSER is set (continuous integration sets it).
"use strict";
const assert = require("assert");
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [booktool, bookPath, nodeModules, screenshot, fakeEngine] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const skipped = 77;
const pgnExtract = "/usr/games/pgn-extract";
if (!fs.existsSync(chromium) || !fs.existsSync(path.join(nodeModules, "puppeteer-core")) ||
    !fs.existsSync(pgnExtract)) {
    console.log(`skipped: needs ${chromium}, puppeteer-core in ${nodeModules} and ${pgnExtract}`);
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

// The book's openings, as their lines, move words (e2e4; castling as
// the king's move), read from the text with the book's own rules where
// the example needs them, and names: '!' lines close an opening, the text
// after the '!' its name.
function bookOpenings(text) {
    const openings = [];
    let current = null;
    text.split("\n").forEach((line, index) => {
        if (line.startsWith("!")) {
            if (current) openings.push(Object.assign(current, {name: line.substring(1).trim()}));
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

// pgn-extract's positions along a game's movetext, as the first four
// fields of an EPD.
function pgnEpds(movetext) {
    fs.writeFileSync(path.join(work, "game.pgn"), `[Event "?"]\n\n${movetext} *\n`);
    const run = childProcess.spawnSync(pgnExtract, ["-s", "-Wepd", "game.pgn"],
                                       {cwd: work, encoding: "utf8"});
    assert.strictEqual(run.status, 0, run.stderr);
    return run.stdout.split("\n").filter((line) => line).map((line) =>
        line.split(" ").slice(0, 4).join(" "));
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
    // The page names the file once, in its title: a warning starts at
    // its line.
    const places = await tab.$$eval("#places li", (items) => items.map((li) =>
        [li.querySelector(".place").textContent,
         [...li.querySelectorAll(".finding")].map((f) => f.textContent)]));
    const atLine = (warning) => warning.replace(/^findings\.book:/, "line ");
    assert.deepStrictEqual(places, [["findings.book:1", [atLine(warnings[0])]],
                                    ["findings.book:3", [atLine(warnings[1])]],
                                    ["findings.book:5", [atLine(warnings[2])]]]);
    const illegal = await tab.$$eval("#moves tbody tr.illegal", (trs) =>
        trs.map((tr) => [...tr.children].slice(0, 3).map((td) => td.textContent)));
    assert.deepStrictEqual(illegal, [["(illegal here) e2e5", "1", "0"]]);
    for (const word of ["d7d5", "e4d5", "c7c6", "d5c6", "g8f6", "c6b7", "f6d5"])
        await tab.click(`#moves tbody tr[data-word="${word}"]`);
    const marked = await tab.$$eval("#moves tbody tr.underpromotion", (trs) => trs.map((tr) => tr.firstChild.textContent));
    assert.deepStrictEqual(marked, ["5.bxa8=N"]);
    // The image stores a promotion as its two squares: to a knight and to
    // a queen is one move of the book, as probe lists it.
    const row = await tab.$$eval("#moves tbody tr", (trs) =>
        trs.map((tr) => [...tr.children].map((td) => td.textContent)));
    assert.deepStrictEqual(row, [["5.bxa8=N", "2", "0", "100%"]]);
    const probed = booktoolRun(["probe", "-f", "findings.book", "e4", "d5", "exd5", "c6", "dxc6",
                                "Nf6", "cxb7", "Nd5"]);
    assert.match(probed.stdout, /\n {2}5\.bxa8=N +b7a8 +2 openings, first findings\.book:3\n$/);
    await tab.click('#moves tbody tr[data-word="b7a8"]');
    assert.deepStrictEqual(await tab.$$eval("#path .underpromotion", (moves) =>
        moves.map((move) => move.textContent)), ["5.bxa8=N"]);
}

// Openings that share a promotion's squares (b7c8q, b7c8n: one move of
// the image) stay together after their row is clicked, each under its
// place with its warnings, and the moves after it are probe's after the
// two squares, played as a queen's.
async function promotionsTogether(browser, problems) {
    const line = "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 f6d5";
    fs.writeFileSync(path.join(work, "promotions.book"), `${line} b7c8q d8d6\n!\n` +
                     `${line} b7c8n e7e6\n!\n${line} b7c8n d8d7\n!\n`);
    const checked = booktoolRun(["check", "promotions.book"]);
    const warnings = checked.stdout.split("\n").filter((text) => text.includes(": warning: "));
    assert.strictEqual(warnings.length, 3, checked.stdout);
    const page = path.join(work, "promotions.html");
    booktoolRun(["export", "--format", "html", "-o", page, "promotions.book"]);
    const tab = await openPage(browser, page, problems);
    const words = line.split(" ");
    for (const word of words) await tab.click(`#moves tbody tr[data-word="${word}"]`);
    await tab.click('#moves tbody tr[data-word="b7c8"]');
    const places = await tab.$$eval("#places li", (items) => items.map((li) =>
        [li.querySelector(".place").textContent,
         [...li.querySelectorAll(".finding")].map((f) => f.textContent)]));
    const atLine = (warning) => warning.replace(/^promotions\.book:/, "line ");
    assert.deepStrictEqual(places, [["promotions.book:1", [atLine(warnings[0])]],
                                    ["promotions.book:3", [atLine(warnings[1])]],
                                    ["promotions.book:5", [atLine(warnings[2])]]]);
    const probed = booktoolRun(["probe", "--by-position", "-f", "promotions.book", ...words,
                                "b7c8"]);
    const expected = probed.stdout.split("\n").slice(1).filter((text) => text).map((text) => {
        const match = /^ {2}(.+?)\s+(\d+) openings?, (\d+) by another/.exec(text);
        return [match[1].replace(/\s+\S+$/, "").replace(/ +/g, " "), match[2], match[3]];
    });
    const shown = await tab.$$eval("#moves tbody tr", (trs) =>
        trs.map((tr) => [...tr.children].slice(0, 3).map((td) => td.textContent)));
    assert.deepStrictEqual(shown.map(([move, exact, transposed]) =>
        [move.startsWith("(illegal here)") ? "(illegal here)" : move, exact, transposed]),
                           expected);
    await tab.click('#moves tbody tr[data-word="e7e6"]');
    assert.strictEqual(await tab.$eval("#board", (board) => board.dataset.epd),
                       pgnEpds("1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nd5 5. bxc8=Q e6")[10]);

    // On the board, a pawn played to those squares asks for its piece, and
    // goes to that piece's openings.
    await tab.keyboard.press("ArrowLeft");
    await tab.keyboard.press("ArrowLeft");
    for (const [letter, epdPly] of [["N", 9], ["Q", 9]]) {
        await tab.click('#board rect[data-square="b7"]');
        await tab.click('#board rect[data-square="c8"]');
        assert.strictEqual(await tab.$eval("#promotion", (chooser) => chooser.hidden), false);
        await tab.click(`#promotion button[data-piece="${letter}"]`);
        assert.strictEqual(await tab.$eval("#board", (board) => board.dataset.epd),
                           pgnEpds(`1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nd5 5. bxc8=${letter}`)[epdPly]);
        assert.match(await tab.$eval("#path", (moves) => moves.textContent),
                     new RegExp(`5\\.bxc8=${letter} copy$`));
        await tab.keyboard.press("ArrowLeft");
    }

    // A promotion pasted to a piece the book plays those squares with in
    // no opening keeps its piece, as probe does: the book's moves after it
    // are read on that board, and what goes off book after it is played
    // there.
    fs.writeFileSync(path.join(work, "knight.book"), `${line} b7c8n e7e6 c8d6\n!\n`);
    const knightPage = path.join(work, "knight.html");
    booktoolRun(["export", "--format", "html", "-o", knightPage, "knight.book"]);
    const knight = await openPage(browser, knightPage, problems);
    const game = "1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nd5 5. bxc8=Q e6 6. Qb7";
    const gameEpds = pgnEpds(game);
    await knight.$eval("#move-box", (input, value) => { input.value = value; }, game);
    await knight.$eval("#move-form", (form) => form.requestSubmit());
    assert.strictEqual(await knight.$eval("#board", (board) => board.dataset.epd), gameEpds[10]);
    const probedQueen = booktoolRun(["probe", "--by-position", "-f", "knight.book",
                                     ...game.split(" ").filter((w) => !w.endsWith(".")).slice(0, 10)]);
    assert.match(probedQueen.stdout, /\n {2}\(illegal here\) c8d6 +1 opening, 0 by another/);
    assert.deepStrictEqual(await knight.$$eval("#moves tbody tr", (trs) => trs.map((tr) =>
        [...tr.children].slice(0, 3).map((td) => td.textContent))), [["(illegal here) c8d6", "1", "0"]]);
    await knight.keyboard.press("ArrowRight");
    assert.strictEqual(await knight.$eval("#board", (board) => board.dataset.epd), gameEpds[11]);
    assert.match(await knight.$eval("#path", (moves) => moves.textContent), /5\.bxc8=Q e6 6\.Qb7/);

    // With analyse's evaluations (the tests' fake engine's): a position
    // reached with the other promotion's piece on the board shows none of
    // them, since they are of positions with a knight on c8.
    if (!fakeEngine) return;
    const analysed = childProcess.spawnSync(booktool, ["analyse", "--engine", fakeEngine, "-q",
                                                       "--cache", "c.sqlite", "promotions.book"],
                                            {cwd: work, encoding: "utf8",
                                             env: Object.assign({}, process.env,
                                                                {FAKE_ENGINE_MODE: "good"})});
    if (analysed.stderr.includes("without SQLite")) return;
    assert.strictEqual(analysed.status, 1, analysed.stderr);
    booktoolRun(["export", "--format", "html", "--cache", "c.sqlite", "-o", page,
                 "promotions.book"]);
    const judged = await openPage(browser, page, problems);
    for (const word of words.concat(["b7c8"]))
        await judged.click(`#moves tbody tr[data-word="${word}"]`);
    const evaluated = () => judged.$$eval("#moves tbody tr", (trs) =>
        trs.map((tr) => [tr.dataset.word, tr.querySelector(".eval") !== null]));
    assert.deepStrictEqual(await evaluated(), [["d8d6", false], ["e7e6", false], ["d8d7", false]]);
    assert.strictEqual(await judged.$eval("#engine", (engine) => engine.hidden), false);
    await judged.click('#moves tbody tr[data-word="e7e6"]');
    assert.strictEqual(await judged.$eval("#engine", (engine) => engine.hidden), true);
    // Where the page's moves are the knight's, its evaluations show.
    await judged.keyboard.press("Home");
    await judged.$eval("#move-box", (input, value) => { input.value = value; }, `${line} b7c8n`);
    await judged.$eval("#move-form", (form) => form.requestSubmit());
    assert.deepStrictEqual(await evaluated(), [["d8d6", false], ["e7e6", true], ["d8d7", true]]);
    assert.strictEqual(await judged.$eval("#engine", (engine) => engine.hidden), false);
}

// An opening's name or a file's name of one long word, a row of a move
// not legal there: each wraps where it must, and on a phone nothing runs
// past the window's width.
async function longNamesWrap(browser, problems) {
    const word = "RuyLopezClosedBreyerVariationMainLine".repeat(4);
    const file = "a-long-file-name-".repeat(6) + ".book";
    fs.writeFileSync(path.join(work, file), `e2e4 e7e5 g1f3\n! ${word}\ne2e4 c7c5\n! ${word}\n` +
                     "e2e4 e2e5\n!\n");
    const page = path.join(work, "long.html");
    booktoolRun(["export", "--format", "html", "-o", page, file]);
    const tab = await openPage(browser, page, problems);
    await tab.setViewport({width: 360, height: 780});
    await tab.click('#moves tbody tr[data-word="e2e4"]');
    await tab.click("#places li .place");
    assert.strictEqual(await tab.evaluate(() => document.documentElement.scrollWidth), 360);
    await tab.close();
}

// Whose move, check and mate; a first move stored as 0 told apart in the
// chart of first moves; the plies chart's bars from the shortest opening
// to the longest.
async function statusAndCharts(browser, problems) {
    fs.writeFileSync(path.join(work, "mate.book"),
                     "f2f3 e7e5 g2g4 d8h4\n!\ne2e4 f7f6 d1h5\n!\nNf3 e7e5 g1f3\n!\n");
    const page = path.join(work, "mate.html");
    booktoolRun(["export", "--format", "html", "-o", page, "mate.book"]);
    const tab = await openPage(browser, page, problems);
    const status = () => tab.$eval("#status", (shown) => shown.textContent);
    assert.strictEqual(await status(), "Move 1, White to move");
    for (const word of ["e2e4", "f7f6", "d1h5"])
        await tab.click(`#moves tbody tr[data-word="${word}"]`);
    assert.strictEqual(await status(), "Move 2, Black to move: check");
    assert.strictEqual(await tab.$$eval("#board .check", (marks) => marks.length), 1);
    await tab.keyboard.press("Home");
    for (const word of ["f2f3", "e7e5", "g2g4", "d8h4"])
        await tab.click(`#moves tbody tr[data-word="${word}"]`);
    assert.strictEqual(await status(), "Move 3, White to move: checkmate");
    const labels = (chart) => tab.$$eval(`#${chart} text`, (texts) =>
        texts.map((text) => text.textContent));
    assert.deepStrictEqual(await labels("first-moves-chart"), ["f3", "1 (33%)", "e4", "1 (33%)"]);
    assert.strictEqual(await tab.$eval("#first-moves-note", (note) => note.textContent),
                       "1 opening begins with a token stored as 0 (no move)");
    assert.deepStrictEqual(await labels("plies-chart"), ["3", "2 (67%)", "4", "1 (33%)"]);

    // A pawn played to the last rank off book becomes the piece chosen.
    fs.writeFileSync(path.join(work, "promote.book"), "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6\n!\n");
    booktoolRun(["export", "--format", "html", "-o", path.join(work, "promote.html"),
                 "promote.book"]);
    const promote = await openPage(browser, path.join(work, "promote.html"), problems);
    await promote.keyboard.press("End");
    await promote.click('#board rect[data-square="b7"]');
    await promote.click('#board rect[data-square="a8"]');
    assert.deepStrictEqual(await promote.$$eval("#promotion button", (buttons) =>
        buttons.map((button) => button.dataset.piece || button.textContent)),
                           ["Q", "R", "B", "N", "cancel"]);
    await promote.click('#promotion button[data-piece="N"]');
    assert.strictEqual(await promote.$eval("#board", (board) => board.dataset.epd),
                       pgnEpds("1. a4 b5 2. axb5 a6 3. bxa6 Bb7 4. axb7 Nc6 5. bxa8=N")[9]);
    assert.strictEqual(await promote.$eval("#promotion", (chooser) => chooser.hidden), true);

    fs.writeFileSync(path.join(work, "even.book"), "e2e4 e7e5\n!\nd2d4 d7d5\n!\n");
    booktoolRun(["export", "--format", "html", "-o", path.join(work, "even.html"), "even.book"]);
    const even = await openPage(browser, path.join(work, "even.html"), problems);
    assert.deepStrictEqual(await even.$$eval("#plies-chart text", (texts) =>
        texts.map((text) => text.textContent)), ["2", "2 (100%)"]);
    assert.strictEqual(await even.$eval("#plies-note", (note) => note.textContent),
                       "every opening has 2 plies");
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

        const places = await tab.$$eval("#places li .place", (items) =>
            items.map((place) => place.textContent));
        assert.deepStrictEqual(places, [`${bookName}:${opening.line}`]);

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
        // What people paste: numbered SAN, a PGN's movetext (tags, one
        // whose string holds ']', a '%' line, comments, a variation, an
        // annotation, a result), commas, coordinates, move numbers glued
        // to their moves or without their dots.
        const paste = async (text) => {
            await tab.$eval("#move-box", (input) => { input.value = ""; input.focus(); });
            await tab.evaluate((value) => document.execCommand("insertText", false, value), text);
            await tab.keyboard.press("Enter");
            return tab.$eval("#move-error", (error) => error.textContent);
        };
        for (const text of ["1. e4 c5 2. Nf3 d6", "1.e4 c5 2.Nf3 d6", "1. e4 c5 2. Nf3 2...d6",
                            "e2e4, c7c5, g1f3, d7d6", "e4,c5,Nf3,d6", "1. e4 c5 2. Nf3 d6 1-0",
                            "1. e2-e4 c7-c5 2. Ng1-f3 d7-d6", "1.e4 c5 2.Nf3 d6 *", "1 e4 c5 2 Nf3 d6",
                            '[Event "Wijk [B] \\"open\\""]\n% a line for no reader\n1. e4 c5 2. Nf3 d6',
                            '[Event "?"]\n[Site "?"]\n\n1. e4 {the Sicilian} c5 (1... e5 2. Nf3 ' +
                            "(2. f4)) 2. Nf3! $1 d6 ; the Najdorf's start\n1/2-1/2"]) {
            await tab.keyboard.press("Home");
            assert.strictEqual(await paste(text), "", text);
            assert.strictEqual(await epd(), epds[4], text);
        }
        // The page's own path, copied as it stands, reads back.
        await box(opening.words.join(" "));
        const shownPath = await tab.$eval("#path", (moves) => moves.innerText);
        assert.match(shownPath, /^start 1\.e4 c5 2\.Nf3 d6 3\./);
        await tab.keyboard.press("Home");
        assert.strictEqual(await paste(shownPath.replace(/^start /, "").replace(/ copy$/, "")), "");
        assert.strictEqual(await epd(), epds[epds.length - 1]);

        // Out of book it goes as far as the book goes and says where the
        // book ends; the right arrow plays on off book.
        const note = () => tab.$eval("#out-of-book", (shown) => shown.textContent);
        const game = "1. e4 c5 2. Nf3 d6 3. a3 a6";
        const offBook = pgnEpds(game);
        assert.strictEqual(await paste(game), "");
        assert.strictEqual(await epd(), epds[4]);
        assert.strictEqual(await note(), "the book ends after 1.e4 c5 2.Nf3 d6: 3.a3 is not in " +
                           "it (the right arrow plays on off book)");
        await tab.keyboard.press("ArrowRight");
        assert.strictEqual(await epd(), offBook[5]);
        assert.strictEqual(await note(), "off book: 3.a3 is not in the book, which ends after " +
                           "1.e4 c5 2.Nf3 d6");
        assert.deepStrictEqual(await rows(), []);
        await tab.keyboard.press("ArrowRight");
        assert.strictEqual(await epd(), offBook[6]);
        await tab.keyboard.press("End");
        assert.strictEqual(await epd(), offBook[6]);

        // Moves on the board, clicked square by square or dragged: a book
        // move plays as its row does.
        const squareAt = (name) => `#board rect[data-square="${name}"]`;
        const clickMove = async (from, to) => {
            await tab.click(squareAt(from));
            await tab.click(squareAt(to));
        };
        const center = async (name) => {
            const box = await (await tab.$(squareAt(name))).boundingBox();
            return {x: box.x + box.width / 2, y: box.y + box.height / 2};
        };
        const dragMove = async (from, to) => {
            const [a, b] = [await center(from), await center(to)];
            await tab.mouse.move(a.x, a.y);
            await tab.mouse.down();
            await tab.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, {steps: 3});
            await tab.mouse.move(b.x, b.y, {steps: 3});
            await tab.mouse.up();
        };
        await tab.keyboard.press("Home");
        const najdorf = opening.words.slice(0, 4);
        for (const [i, how] of [clickMove, dragMove, clickMove, dragMove].entries()) {
            await how(najdorf[i].substring(0, 2), najdorf[i].substring(2, 4));
            assert.strictEqual(await epd(), epds[i + 1], `${how.name} ${najdorf[i]}`);
            assert.deepStrictEqual(await rows(), probeRows(najdorf.slice(0, i + 1)));
        }
        // The other side's piece, a square the piece cannot reach, a
        // piece clicked twice: nothing is played.
        await clickMove("e8", "e7");
        await clickMove("a2", "a5");
        await clickMove("b1", "b1");
        await dragMove("a2", "a5");
        assert.strictEqual(await epd(), epds[4]);
        assert.strictEqual(await tab.$$eval("#board .selected", (marks) => marks.length), 0);
        // A piece picked up shows where it can go: Nb1 to a3 and c3.
        await tab.click(squareAt("b1"));
        assert.strictEqual(await tab.$$eval("#board .target", (marks) => marks.length), 2);
        await tab.click(squareAt("b1"));
        // Any other legal move goes off book and says so.
        await clickMove("a2", "a3");
        assert.strictEqual(await epd(), offBook[5]);
        assert.strictEqual(await note(), "off book: 3.a3 is not in the book, which ends after " +
                           "1.e4 c5 2.Nf3 d6");
        await dragMove("a7", "a6");
        assert.strictEqual(await epd(), offBook[6]);
        assert.deepStrictEqual(await tab.$$eval("#path .off-book", (moves) =>
            moves.map((move) => move.textContent)), ["3.a3", "a6"]);
        await tab.keyboard.press("ArrowLeft");
        await tab.keyboard.press("ArrowLeft");
        assert.strictEqual(await epd(), epds[4]);

        // The keyboard moves whatever has focus, except in the move box;
        // Tab reaches the rows, Enter plays one, the arrows go up and down
        // them.
        const status = () => tab.$eval("#status", (shown) => shown.textContent);
        assert.strictEqual(await status(), "Move 3, White to move");
        await tab.focus("#flip");
        await tab.keyboard.press("ArrowLeft");
        assert.strictEqual(await epd(), epds[3]);
        assert.strictEqual(await status(), "Move 2, Black to move");
        await tab.focus("#move-box");
        await tab.keyboard.press("ArrowLeft");
        await tab.keyboard.press("Home");
        assert.strictEqual(await epd(), epds[3]);
        await tab.focus("#flip");
        await tab.keyboard.press("Home");
        assert.strictEqual(await epd(), start);
        const focused = () => tab.evaluate(() => document.activeElement.tagName === "TR"
            ? document.activeElement.dataset.word : document.activeElement.id);
        for (let presses = 0; presses < 60 && await focused() !== "e2e4"; ++presses)
            await tab.keyboard.press("Tab");
        assert.strictEqual(await focused(), "e2e4");
        await tab.keyboard.press("Enter");
        assert.strictEqual(await epd(), epds[1]);
        const second = (await rows())[1][1];
        await tab.keyboard.press("ArrowDown");
        assert.strictEqual(await focused(), second);
        await tab.keyboard.press("Enter");
        assert.deepStrictEqual(await rows(), probeRows(["e2e4", second]));
        // End goes to the end of the line: what was undone, then the most
        // played moves.
        await tab.keyboard.press("End");
        const end = await epd();
        assert.deepStrictEqual(await rows(), []);
        await tab.keyboard.press("ArrowRight");
        assert.strictEqual(await epd(), end);

        // Off book, a move order that comes back into a position of the
        // book finds the book's moves there again, as probe --by-position
        // does: 2.Nf3 leaves the book, 3.c4 comes back, 4.Nc3 meets the
        // Slav's two lines.
        await tab.keyboard.press("Home");
        const rejoin = ["d2d4", "d7d5", "g1f3", "c7c6", "c2c4", "g8f6", "b1c3"];
        for (const [i, word] of rejoin.entries()) {
            await clickMove(word.substring(0, 2), word.substring(2, 4));
            assert.deepStrictEqual(await rows(), probeRows(rejoin.slice(0, i + 1)),
                                   rejoin.slice(0, i + 1).join(" "));
            if (word === "c2c4")
                assert.strictEqual(await note(), "off book: 2.Nf3 is not in the book, which ends " +
                                   "after 1.d4 d5; the book reaches this position by another " +
                                   "move order");
        }
        assert.deepStrictEqual((await rows()).map((row) => row[1]), ["d5c4", "e7e6"]);
        await tab.click('#moves tbody tr[data-word="e7e6"]');
        assert.strictEqual(await epd(), pgnEpds("1. d4 d5 2. Nf3 c6 3. c4 Nf6 4. Nc3 e6")[8]);
        assert.deepStrictEqual(await rows(), probeRows(rejoin.concat(["e7e6"])));

        // Each row's share of the openings through the position, as a bar
        // and a percentage.
        await tab.keyboard.press("Home");
        const shares = await tab.$$eval("#moves tbody tr", (trs) => trs.map((tr) =>
            [tr.querySelector(".percent").textContent, tr.querySelector(".bar").style.width]));
        const counts = probeRows([]).map((row) => row[2] + row[3]);
        const total = counts.reduce((sum, count) => sum + count, 0);
        assert.deepStrictEqual(shares, counts.map((count) =>
            [Math.round(100 * count / total) + "%", (100 * count / total).toFixed(1) + "%"]));
        assert.deepStrictEqual(await tab.$$eval("#moves thead th", (ths) =>
            ths.map((th) => th.textContent)), ["Move", "Openings by these moves",
                                                "By another move order", "Share"]);

        // A screenful of places, then more on a click.
        const placesCount = () => tab.$$eval("#places li", (items) => items.length);
        assert.strictEqual(await placesCount(), 20);
        assert.strictEqual(await tab.$eval("#places-more", (more) => more.textContent),
                           `and ${openings.length - 20} more: show ${openings.length - 20}`);
        await tab.click("#places-more button");
        assert.strictEqual(await placesCount(), openings.length);

        // An opening's whole line on a click at its place, each move of it
        // a way to its position.
        await box(opening.words.join(" "));
        const pathText = await tab.$$eval("#path button.link", (moves) =>
            moves.slice(1).map((move) => move.textContent));
        // Its name, the text of the line that closes it.
        assert.ok(opening.name.length > 0);
        assert.strictEqual(await tab.$eval("#places li .name", (name) => name.textContent),
                           opening.name);
        await tab.click("#places li .place");
        assert.deepStrictEqual(await tab.$$eval("#places li .line button", (moves) =>
            moves.map((move) => move.textContent)), pathText);
        // A piece picked up leaves the line open; the jump puts it down.
        await tab.click('#board rect[data-square="a2"]');
        assert.strictEqual(await tab.$$eval("#places li .line", (lines) => lines.length), 1);
        await tab.click("#places li .line button:nth-child(4)");
        assert.strictEqual(await epd(), epds[4]);
        assert.strictEqual(await tab.$$eval("#board .selected", (marks) => marks.length), 0);
        await tab.click("#places li .copy");
        await tab.waitForFunction(() =>
            document.querySelector("#places li .copy").textContent === "copied");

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
        // The screenshots: where the two Slav lines meet, on a wide screen
        // and on a phone, where nothing runs past the window's width and
        // the board fills it.
        await tab.screenshot({path: screenshot});
        await tab.setViewport({width: 360, height: 780, deviceScaleFactor: 2});
        assert.strictEqual(await tab.evaluate(() => document.documentElement.scrollWidth), 360);
        const boardWidth = await tab.$eval("#board svg", (svg) => svg.getBoundingClientRect().width);
        assert.ok(boardWidth >= 330 && boardWidth <= 344, `the board ${boardWidth} px wide`);
        await tab.screenshot({path: screenshot.replace(/\.png$/, "-360.png")});
        await tab.setViewport({width: 1320, height: 860});
        assert.deepStrictEqual(problems, []);
        await meetingEverywhere(browser, problems);
        await findingsShown(browser, problems);
        await promotionsTogether(browser, problems);
        await longNamesWrap(browser, problems);
        await statusAndCharts(browser, problems);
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
