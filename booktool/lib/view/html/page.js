// The page of booktool export --format html: the book's tree of moves on
// a board. The book's data (written by booktool/lib/view/html_page.cpp, which
// describes its fields) is JSON in the page, which browsers read faster
// than a script of the same size; it holds the tree as one string of
// records, whose nodes this script numbers once and reads only when they
// are shown.
"use strict";
(function () {
    const BOOK = JSON.parse(document.getElementById("book-data").textContent);
    const ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    const SHOWN_PLACES = 20; // a screenful
    const svgNS = "http://www.w3.org/2000/svg";

    // ---- The tree: node 0 is the start; a node's children follow it,
    // each child's subtree ending where the next child starts.
    const records = BOOK.tree;
    const squareOf = new Int8Array(128);
    for (let i = 0; i < ALPHABET.length; ++i)
        squareOf[ALPHABET.charCodeAt(i)] = i;
    const capacity = Math.floor(records.length / 3) + 2;
    const sanStart = new Int32Array(capacity);
    const sanEnd = new Int32Array(capacity);
    const subtreeEnd = new Int32Array(capacity);
    let nodeCount = 0;

    (function numberNodes() {
        let pos = 0;
        const children = () => {
            const c = records.charCodeAt(pos++);
            if (c === 32) return 1;
            if (c === 59) return 0;
            let k = 0;
            while (records.charCodeAt(pos) !== 32) k = k * 10 + records.charCodeAt(pos++) - 48;
            ++pos;
            return k;
        };
        const stackNode = new Int32Array(capacity);
        const stackLeft = new Int32Array(capacity);
        let depth = 0;
        stackNode[0] = 0;
        stackLeft[0] = children();
        nodeCount = 1;
        while (depth >= 0) {
            if (stackLeft[depth] === 0) {
                subtreeEnd[stackNode[depth]] = nodeCount;
                --depth;
                continue;
            }
            --stackLeft[depth];
            const node = nodeCount++;
            sanStart[node] = pos;
            pos += 2;
            let c = records.charCodeAt(pos);
            while (c !== 32 && c !== 59 && c !== 124 && c !== 42) c = records.charCodeAt(++pos);
            sanEnd[node] = pos;
            if (c === 42) ++pos;
            ++depth;
            stackNode[depth] = node;
            stackLeft[depth] = children();
        }
    })();

    const fromOf = (node) => squareOf[records.charCodeAt(sanStart[node])];
    const toOf = (node) => squareOf[records.charCodeAt(sanStart[node] + 1)];
    const sanOf = (node) => records.substring(sanStart[node] + 2, sanEnd[node]);
    const hasEnPassant = (node) => records.charCodeAt(sanEnd[node]) === 42;
    const squareName = (square) => "abcdefgh"[square & 7] + (1 + (square >> 3));
    const coordinatesOf = (node) => squareName(fromOf(node)) + squareName(toOf(node));
    function* childrenOf(node) {
        for (let child = node + 1; child < subtreeEnd[node]; child = subtreeEnd[child])
            yield child;
    }

    // ---- The openings, by the node where their legal moves end.
    const openingCount = BOOK.ends.length;
    const byEnd = Array.from({length: openingCount}, (_, i) => i);
    byEnd.sort((a, b) => BOOK.ends[a] - BOOK.ends[b] || a - b);
    const sortedEnds = Int32Array.from(byEnd, (i) => BOOK.ends[i]);
    const lowerBound = (value) => {
        let low = 0, high = sortedEnds.length;
        while (low < high) {
            const middle = (low + high) >> 1;
            if (sortedEnds[middle] < value) low = middle + 1; else high = middle;
        }
        return low;
    };
    const throughRange = (node) => [lowerBound(node), lowerBound(subtreeEnd[node])];
    const countThrough = (node) => {
        const [low, high] = throughRange(node);
        return high - low;
    };
    const firstThrough = (node) => {
        const [low, high] = throughRange(node);
        let first = openingCount;
        for (let i = low; i < high; ++i) first = Math.min(first, byEnd[i]);
        return first;
    };
    const openingsThrough = (node) => {
        const [low, high] = throughRange(node);
        return byEnd.slice(low, high);
    };
    const placeOf = (opening) => BOOK.lines.length > 0
        ? BOOK.name + ":" + BOOK.lines[opening] : BOOK.name + "#" + (opening + 1);
    const stopOf = new Map(BOOK.stops.map(([opening, word]) => [opening, word]));
    const findingsOf = new Map();
    for (const [opening, text] of BOOK.findings) {
        if (!findingsOf.has(opening)) findingsOf.set(opening, []);
        findingsOf.get(opening).push(text);
    }
    const meetings = BOOK.meetings;
    const classNodes = new Map();
    for (const [node, positionClass] of Object.entries(meetings.classes)) {
        if (!classNodes.has(positionClass)) classNodes.set(positionClass, []);
        classNodes.get(positionClass).push(Number(node));
    }

    // ---- The book's moves in a position, as probe --by-position lists
    // them: [{word, san, exact, transposed, target, otherOrder}], most
    // played first. A state is a node and whether the moves that led to
    // it are that node's own (otherwise they are a move order no opening
    // follows, into the same position).
    function bookMoves(state) {
        const answer = state.otherOrder
            ? meetings.again[meetings.classes[state.node]]
            : meetings.at[state.node];
        if (answer !== undefined)
            return answer.map(([word, san, exact, transposed, target, otherOrder]) =>
                ({word, san, exact, transposed, target, otherOrder: otherOrder === 1}));
        // Moves by their squares, as the image stores them: a promotion to
        // a queen and to a knight on one square are one move of the book,
        // shown as its first opening plays it.
        const found = [];
        const byWord = new Map();
        for (const child of childrenOf(state.node)) {
            const entry = {word: coordinatesOf(child), san: sanOf(child),
                           count: countThrough(child), first: firstThrough(child), target: child};
            const same = byWord.get(entry.word);
            if (!same) {
                byWord.set(entry.word, entry);
                found.push(entry);
                continue;
            }
            same.count += entry.count;
            if (entry.first < same.first)
                Object.assign(same, {san: entry.san, first: entry.first, target: entry.target});
        }
        const stopped = new Map();
        for (let i = lowerBound(state.node); i < sortedEnds.length && sortedEnds[i] === state.node; ++i) {
            const opening = byEnd[i];
            const word = stopOf.get(opening);
            if (word === undefined) continue;
            const entry = stopped.get(word);
            if (entry) { ++entry.count; entry.first = Math.min(entry.first, opening); }
            else stopped.set(word, {word, san: "", count: 1, first: opening, target: -1});
        }
        found.push(...stopped.values());
        found.sort((a, b) => b.count - a.count || a.first - b.first);
        return found.map((entry) => ({
            word: entry.word, san: entry.san, target: entry.target,
            exact: state.otherOrder ? 0 : entry.count,
            transposed: state.otherOrder ? entry.count : 0,
            otherOrder: state.otherOrder,
        }));
    }

    // ---- The board, replayed from the start along the path.
    const START = "rnbqkbnrpppppppp" + ".".repeat(32) + "PPPPPPPPRNBQKBNR";
    function boardAfter(path) {
        // squares[0] is a1; the start text lists a8 first.
        const squares = new Array(64);
        for (let rank = 0; rank < 8; ++rank)
            for (let file = 0; file < 8; ++file)
                squares[rank * 8 + file] = START[(7 - rank) * 8 + file];
        let rights = "KQkq";
        const dropRight = (square) => {
            const lost = {0: "Q", 7: "K", 56: "q", 63: "k"}[square];
            if (lost) rights = rights.replace(lost, "");
        };
        for (const step of path) {
            const from = fromOf(step.node), to = toOf(step.node), piece = squares[from];
            const white = piece === piece.toUpperCase();
            if ((piece === "P" || piece === "p") && (from & 7) !== (to & 7) && squares[to] === ".")
                squares[(from & 56) | (to & 7)] = "."; // en passant
            if ((piece === "K" || piece === "k") && Math.abs(to - from) === 2) {
                const rookFrom = to > from ? to + 1 : to - 2, rookTo = to > from ? to - 1 : to + 1;
                squares[rookTo] = squares[rookFrom];
                squares[rookFrom] = ".";
            }
            if (piece === "K") rights = rights.replace("K", "").replace("Q", "");
            if (piece === "k") rights = rights.replace("k", "").replace("q", "");
            dropRight(from);
            dropRight(to);
            squares[to] = piece;
            squares[from] = ".";
            const promotion = /=([QRBN])/.exec(sanOf(step.node));
            if (promotion) squares[to] = white ? promotion[1] : promotion[1].toLowerCase();
        }
        return {squares, rights};
    }
    function epdOf(path) {
        const {squares, rights} = boardAfter(path);
        const ranks = [];
        for (let rank = 7; rank >= 0; --rank) {
            let text = "", empty = 0;
            for (let file = 0; file < 8; ++file) {
                const piece = squares[rank * 8 + file];
                if (piece === ".") { ++empty; continue; }
                if (empty) text += empty;
                empty = 0;
                text += piece;
            }
            ranks.push(empty ? text + empty : text);
        }
        const last = path[path.length - 1];
        let passed = "-";
        if (last && hasEnPassant(last.node))
            passed = squareName((fromOf(last.node) + toOf(last.node)) >> 1);
        return ranks.join("/") + " " + (path.length % 2 ? "b" : "w") + " " +
            (rights || "-") + " " + passed;
    }

    // ---- The pieces, drawn on a square 100 units wide.
    const BASE = "M24 86 h52 a4 4 0 0 0 0 -8 h-52 a4 4 0 0 0 0 8 Z";
    const PIECES = {
        p: [BASE, "M36 78 C36 62 44 56 44 50 h12 C56 56 64 62 64 78 Z",
            "M50 24 a13 13 0 1 1 -0.1 0 Z"],
        r: [BASE, "M32 78 L35 40 h30 L68 78 Z",
            "M28 20 h10 v8 h6 v-8 h12 v8 h6 v-8 h10 v20 h-44 Z"],
        n: [BASE, "M30 78 C30 62 40 56 42 48 L30 52 C24 52 20 46 24 40 L44 20 L44 12 L52 18" +
            " C68 22 74 40 72 78 Z", "M46 30 a3 3 0 1 1 -0.1 0 Z"],
        b: [BASE, "M36 78 C30 62 36 42 50 28 C64 42 70 62 64 78 Z",
            "M50 12 a6 6 0 1 1 -0.1 0 Z", "M46 48 L56 38"],
        q: [BASE, "M28 78 L20 32 L36 54 L42 24 L50 50 L58 24 L64 54 L80 32 L72 78 Z",
            "M20 26 a5 5 0 1 1 -0.1 0 Z", "M42 18 a5 5 0 1 1 -0.1 0 Z",
            "M58 18 a5 5 0 1 1 -0.1 0 Z", "M80 26 a5 5 0 1 1 -0.1 0 Z"],
        k: [BASE, "M30 78 C24 56 36 44 50 44 C64 44 76 56 70 78 Z",
            "M46 10 h8 v10 h10 v8 h-10 v16 h-8 v-16 h-10 v-8 h10 Z"],
    };
    const element = (name, attributes, parent) => {
        const made = document.createElementNS(svgNS, name);
        for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
        if (parent) parent.appendChild(made);
        return made;
    };

    // ---- What the page shows, and how it moves.
    let path = [];    // the steps from the start: {node, otherOrder}
    let ahead = [];   // the steps undone by going back, for going forward
    let flipped = false;
    const state = () => path.length ? path[path.length - 1] : {node: 0, otherOrder: false};

    function drawBoard() {
        const board = document.getElementById("board");
        const {squares} = boardAfter(path);
        const svg = element("svg", {viewBox: "0 0 800 800", role: "img"});
        const last = path[path.length - 1];
        for (let square = 0; square < 64; ++square) {
            const file = square & 7, rank = square >> 3;
            const x = (flipped ? 7 - file : file) * 100, y = (flipped ? rank : 7 - rank) * 100;
            element("rect", {x, y, width: 100, height: 100,
                             class: (file + rank) % 2 ? "light" : "dark"}, svg);
            if (last && (square === fromOf(last.node) || square === toOf(last.node)))
                element("rect", {x, y, width: 100, height: 100, class: "last"}, svg);
            const piece = squares[square];
            if (piece !== ".") {
                const white = piece === piece.toUpperCase();
                const g = element("g", {transform: `translate(${x} ${y})`,
                                        "data-piece": piece,
                                        fill: white ? "#fbf8ef" : "#262421",
                                        stroke: white ? "#262421" : "#d8d2c4",
                                        "stroke-width": 3, "stroke-linejoin": "round"}, svg);
                for (const d of PIECES[piece.toLowerCase()]) element("path", {d}, g);
            }
            if ((flipped ? 7 - rank : rank) === 0 || (flipped ? file === 7 : file === 0)) {
                // Files along the bottom edge, ranks along the left one.
                if ((flipped ? rank === 7 : rank === 0)) {
                    const label = element("text", {x: x + 88, y: y + 95, class: "label"}, svg);
                    label.textContent = "abcdefgh"[file];
                }
                if ((flipped ? file === 7 : file === 0)) {
                    const label = element("text", {x: x + 4, y: y + 16, class: "label"}, svg);
                    label.textContent = String(rank + 1);
                }
            }
        }
        board.replaceChildren(svg);
        board.dataset.epd = epdOf(path);
        board.dataset.ply = String(path.length);
    }

    const moveNumber = (ply, blackNumber) =>
        ply % 2 === 0 ? `${ply / 2 + 1}.` : blackNumber ? `${(ply + 1) / 2}...` : "";
    const numberedSan = (steps) =>
        steps.map((step, ply) => moveNumber(ply, false) + sanOf(step.node)).join(" ");
    const isUnderpromotion = (san) => /=[RBN]/.test(san);

    function drawPath() {
        const shown = document.getElementById("path");
        shown.replaceChildren();
        const start = document.createElement("span");
        start.textContent = path.length ? "start " : "the start";
        start.onclick = () => go(0);
        shown.appendChild(start);
        path.forEach((step, ply) => {
            const move = document.createElement("span");
            move.textContent = moveNumber(ply, false) + sanOf(step.node) + " ";
            if (isUnderpromotion(sanOf(step.node))) move.className = "underpromotion";
            move.onclick = () => go(ply + 1);
            shown.appendChild(move);
        });
    }

    function drawMoves() {
        const body = document.querySelector("#moves tbody");
        body.replaceChildren();
        const found = bookMoves(state());
        for (const entry of found) {
            const row = document.createElement("tr");
            const cells = [entry.target >= 0
                ? moveNumber(path.length, true) + entry.san
                : "(illegal here) " + entry.word, String(entry.exact), String(entry.transposed)];
            for (const text of cells) {
                const cell = document.createElement("td");
                cell.textContent = text;
                row.appendChild(cell);
            }
            row.dataset.word = entry.word;
            if (entry.target >= 0) {
                row.className = "playable";
                if (isUnderpromotion(entry.san)) row.classList.add("underpromotion");
                row.onclick = () => play(entry);
            } else {
                row.className = "illegal";
            }
            body.appendChild(row);
        }
        document.getElementById("out-of-book").textContent = found.length
            ? "" : "out of book after " + (path.length ? numberedSan(path) : "the start");
    }

    // The openings through the position: by these moves first, then
    // those that reach it by another move order.
    function drawPlaces() {
        const current = state();
        const positionClass = meetings.classes[current.node];
        const own = current.otherOrder ? [] : openingsThrough(current.node);
        own.sort((a, b) => a - b);
        const ownSet = new Set(own);
        let others = [];
        const sameNodes = positionClass !== undefined ? classNodes.get(positionClass)
            : current.otherOrder ? [current.node] : [];
        for (const node of sameNodes)
            if (current.otherOrder || node !== current.node)
                for (const opening of openingsThrough(node))
                    if (!ownSet.has(opening)) others.push(opening);
        others = [...new Set(others)].sort((a, b) => a - b);
        const list = document.getElementById("places");
        list.replaceChildren();
        const all = own.map((o) => [o, false]).concat(others.map((o) => [o, true]));
        for (const [opening, otherOrder] of all.slice(0, SHOWN_PLACES)) {
            const item = document.createElement("li");
            item.textContent = placeOf(opening) + (otherOrder ? " (by another move order)" : "");
            if (otherOrder) item.className = "other";
            const word = stopOf.get(opening);
            const notes = (findingsOf.get(opening) || []).slice();
            if (word !== undefined && notes.length === 0)
                notes.push(`illegal move ${word}`);
            for (const text of notes) {
                const note = document.createElement("div");
                note.className = "finding";
                note.textContent = text;
                item.appendChild(note);
            }
            list.appendChild(item);
        }
        document.getElementById("places-more").textContent = all.length > SHOWN_PLACES
            ? `and ${all.length - SHOWN_PLACES} more` : "";
    }

    function show() {
        drawBoard();
        drawPath();
        drawMoves();
        drawPlaces();
    }
    function play(entry) {
        const step = {node: entry.target, otherOrder: entry.otherOrder};
        const next = ahead[ahead.length - 1];
        if (next && next.node === step.node && next.otherOrder === step.otherOrder) ahead.pop();
        else ahead = [];
        path.push(step);
        show();
    }
    function go(plies) {
        while (path.length > plies) ahead.push(path.pop());
        show();
    }
    function forward() {
        if (ahead.length) path.push(ahead.pop());
        else {
            const first = bookMoves(state()).find((entry) => entry.target >= 0);
            if (!first) return;
            path.push({node: first.target, otherOrder: first.otherOrder});
        }
        show();
    }

    // ---- The move box: moves from the start, in SAN or as e2e4, read
    // by the rules probe reads them with (rules.js), then followed in the
    // book.
    function readMoves(line) {
        const error = document.getElementById("move-error");
        const words = line.split(/\s+/).filter((word) => word.length > 0);
        const board = Rules.startBoard();
        const played = [];
        for (let i = 0; i < words.length; ++i) {
            const read = Rules.readMoveText(board, words[i]);
            if (!read.move) {
                error.textContent = `move ${i + 1}, '${words[i]}': ${read.reason}`;
                return;
            }
            played.push(Rules.sanText(board, read.move));
            Rules.makeMove(board, read.move);
        }
        const steps = [];
        for (const san of played) {
            const current = steps.length ? steps[steps.length - 1] : {node: 0, otherOrder: false};
            const entry = bookMoves(current).find((e) => e.target >= 0 && e.san === san);
            if (!entry) {
                error.textContent = "out of book after " +
                    played.map((text, ply) => moveNumber(ply, false) + text).join(" ");
                return;
            }
            steps.push({node: entry.target, otherOrder: entry.otherOrder});
        }
        error.textContent = "";
        path = steps;
        ahead = [];
        show();
    }

    // ---- stats' figures as charts.
    function barChart(container, bars) {
        const width = 400, row = 18, labelWidth = 70;
        const svg = element("svg", {viewBox: `0 0 ${width} ${bars.length * row + 4}`,
                                    width, height: bars.length * row + 4});
        const most = Math.max(1, ...bars.map(([, count]) => count));
        bars.forEach(([label, count], i) => {
            const text = element("text", {x: 0, y: i * row + 13}, svg);
            text.textContent = label;
            element("rect", {x: labelWidth, y: i * row + 2, class: "bar", height: row - 5,
                             width: Math.max(1, (width - labelWidth - 60) * count / most)}, svg);
            const number = element("text", {x: labelWidth + 4 +
                (width - labelWidth - 60) * count / most, y: i * row + 13}, svg);
            number.textContent = String(count);
        });
        document.getElementById(container).replaceChildren(svg);
    }
    function drawShape() {
        // Ten bars at most, each a range of plies, as stats prints them.
        const lengths = BOOK.plies;
        if (lengths.length) {
            const most = lengths[lengths.length - 1][0];
            const width = Math.max(1, Math.ceil(most / 10));
            const counts = new Map();
            for (const [plies, count] of lengths) {
                const bar = plies === 0 ? 0 : Math.floor((plies - 1) / width);
                counts.set(bar, (counts.get(bar) || 0) + count);
            }
            barChart("plies-chart", [...counts.entries()].sort((a, b) => a[0] - b[0])
                .map(([bar, count]) => {
                    const low = bar * width + 1, high = low + width - 1;
                    return [width === 1 ? String(low) : `${low}-${high}`, count];
                }));
        }
        barChart("first-moves-chart", BOOK.firstMoves.slice(0, 20));
    }

    document.getElementById("title").textContent = BOOK.name + ": " + openingCount +
        (openingCount === 1 ? " opening" : " openings");
    document.getElementById("to-start").onclick = () => go(0);
    document.getElementById("back").onclick = () => go(Math.max(0, path.length - 1));
    document.getElementById("forward").onclick = forward;
    document.getElementById("flip").onclick = () => { flipped = !flipped; drawBoard(); };
    document.getElementById("move-form").onsubmit = (event) => {
        event.preventDefault();
        readMoves(document.getElementById("move-box").value);
    };
    document.addEventListener("keydown", (event) => {
        if (event.target instanceof HTMLInputElement) return;
        if (event.key === "ArrowLeft") go(Math.max(0, path.length - 1));
        else if (event.key === "ArrowRight") forward();
        else if (event.key === "Home") go(0);
        else return;
        event.preventDefault();
    });
    drawShape();
    show();
})();
