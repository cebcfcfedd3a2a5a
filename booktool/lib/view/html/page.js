// The page of booktool export --format html: the book's tree of moves on
// a board. The book's data (written by booktool/lib/view/html_page.cpp, which
// describes its fields) is JSON in the page, which browsers read faster
// than a script of the same size; it holds the tree as one string of
// records, whose nodes this script numbers once and reads only when they
// are shown. The board itself is played by the rules of rules.js.
"use strict";
(function () {
    const BOOK = JSON.parse(document.getElementById("book-data").textContent);
    const ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    const SHOWN_PLACES = 20; // a screenful
    const svgNS = "http://www.w3.org/2000/svg";
    const $ = (id) => document.getElementById(id);

    // ---- The tree: node 0 is the start; a node's children follow it,
    // each child's subtree ending where the next child starts.
    const records = BOOK.tree;
    const evals = BOOK.evals || {};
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
    const squareName = (square) => "abcdefgh"[square & 7] + (1 + (square >> 3));
    const coordinatesOf = (node) => squareName(fromOf(node)) + squareName(toOf(node));
    const promotionOf = (san) => (/=([QRBN])/.exec(san) || [])[1] || "";
    function* childrenOf(node) {
        for (let child = node + 1; child < subtreeEnd[node]; child = subtreeEnd[child])
            yield child;
    }
    // The nodes from the start to `node`, the start left out.
    function nodesTo(node) {
        const list = [];
        for (let at = 0; at !== node;) {
            for (const child of childrenOf(at))
                if (child <= node && node < subtreeEnd[child]) { at = child; break; }
            list.push(at);
        }
        return list;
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
    const nameOf = (opening) => (Array.isArray(BOOK.names) && BOOK.names[opening]) || "";
    const stopOf = new Map(BOOK.stops.map(([opening, word]) => [opening, word]));
    // check's findings, the file named once on the page (in its title).
    const findingsOf = new Map();
    const prefix = BOOK.name + ":";
    for (const [opening, text] of BOOK.findings) {
        if (!findingsOf.has(opening)) findingsOf.set(opening, []);
        findingsOf.get(opening).push(text.startsWith(prefix) ? "line " + text.substring(prefix.length) : text);
    }
    const meetings = BOOK.meetings;
    const classNodes = new Map();
    for (const [node, positionClass] of Object.entries(meetings.classes)) {
        if (!classNodes.has(positionClass)) classNodes.set(positionClass, []);
        classNodes.get(positionClass).push(Number(node));
    }

    // ---- Where the page stands. A book step is the node of its move
    // and every node of the same squares after the same squares (a
    // promotion to a queen and to a knight are one move of the book, as
    // the image stores it): {node, nodes, otherOrder, crossed}, where
    // otherOrder says the moves that led there are a move order no
    // opening follows into the node's position, and crossed that the
    // board differs from the node's own position (a move of another of
    // the nodes was played). An off-book step is {move, san}: a legal
    // move the book does not hold there. Once one is played, the book's
    // moves are found by the board's position (here()), and a book step
    // after it is one of those.
    const START_STATE = {node: 0, nodes: [0], otherOrder: false, crossed: false};
    let path = [];
    let ahead = []; // the steps undone by going back, for going forward
    let flipped = false;
    let selected = -1; // the square of the piece picked up on the board
    let shown = null;  // what show() drew: {board, rows}
    let placesShown = SHOWN_PLACES;
    const bookSteps = () => path.filter((step) => step.move === undefined);
    const offBook = () => path.length > 0 && path[path.length - 1].move !== undefined;
    const state = () => {
        const steps = bookSteps();
        return steps.length ? steps[steps.length - 1] : START_STATE;
    };
    // Where the rows come from on `board`: the last book step, or once
    // the moves have left the book, the book's nodes of the board's
    // position, reached by another move order (null where the book never
    // reaches it), as probe --by-position finds them.
    function here(board) {
        if (!path.some((step) => step.move !== undefined)) return state();
        const nodes = nodesOfPosition(board);
        return nodes.length ? {node: nodes[0], nodes, otherOrder: true, crossed: false,
                               rejoined: true} : null;
    }
    // The first off-book step of the last run of them, by its ply.
    const offBookFrom = () => {
        let ply = path.length;
        while (ply > 0 && path[ply - 1].move !== undefined) --ply;
        return ply;
    };

    // The boards from the start along `steps`: boards[k] after k plies.
    function boardsAlong(steps) {
        const boards = [Rules.startBoard()];
        for (const step of steps) boards.push(boardAfter(boards[boards.length - 1], step));
        return boards;
    }
    function boardAfter(before, step) {
        const board = Rules.copyBoard(before);
        const move = step.move !== undefined ? step.move
            : Rules.legalMove(board, fromOf(step.node), toOf(step.node),
                              promotionOf(step.san || sanOf(step.node)));
        Rules.makeMove(board, move);
        return board;
    }
    // The nodes whose position is `board`'s, in preorder: the tree walked
    // from the start, leaving out each subtree that cannot reach the board
    // (a pawn it has on its first square gone, fewer pawns or pieces, a
    // pawn further on where none is left to take or promote, a castling
    // right lost). Kept by position.
    const PROMOTED = {Q: 5, R: 4, B: 3, N: 2};
    const positionNodes = new Map();
    function nodesOfPosition(board) {
        const wanted = Rules.epdText(board);
        if (positionNodes.has(wanted)) return positionNodes.get(wanted);
        // White's pawns, pieces, black's, and for each file how many pawns
        // of each side stand on it and how far they are on.
        const counts = (b) => {
            const c = new Int16Array(36);
            for (let i = 0; i < 64; ++i) {
                const piece = b.square[i];
                if (!piece) continue;
                ++c[(piece > 0 ? 0 : 2) + (Math.abs(piece) === 1 ? 0 : 1)];
                if (piece === 1) { ++c[4 + (i & 7)]; c[12 + (i & 7)] += i >> 3; }
                else if (piece === -1) { ++c[20 + (i & 7)]; c[28 + (i & 7)] += 7 - (i >> 3); }
            }
            return c;
        };
        // Where nothing can be taken nor promoted any more, each pawn stays
        // on its file and goes only forward.
        const pawnsBehind = (c) => {
            for (let f = 0; f < 8; ++f)
                if (c[4 + f] !== need[4 + f] || c[12 + f] > need[12 + f] ||
                    c[20 + f] !== need[20 + f] || c[28 + f] > need[28 + f]) return false;
            return true;
        };
        const need = counts(board);
        const unmoved = [];
        for (let i = 0; i < 8; ++i) {
            if (board.square[8 + i] === 1) unmoved.push(8 + i);
            if (board.square[48 + i] === -1) unmoved.push(48 + i);
        }
        const canReach = (b) => {
            if ((b.castling & board.castling) !== board.castling) return false;
            if (unmoved.some((i) => b.square[i] !== board.square[i])) return false;
            const c = counts(b);
            return c[0] >= need[0] && c[2] >= need[2] && c[0] + c[1] >= need[0] + need[1] &&
                c[2] + c[3] >= need[2] + need[3] &&
                (c[0] + c[1] + c[2] + c[3] > need[0] + need[1] + need[2] + need[3] ||
                 c[0] > need[0] || c[2] > need[2] || pawnsBehind(c));
        };
        const found = [];
        const stack = [[0, Rules.startBoard()]];
        while (stack.length) {
            const [node, at] = stack.pop();
            if (!canReach(at)) continue;
            if (at.side === board.side && at.square.every((v, i) => v === board.square[i]) &&
                Rules.epdText(at) === wanted)
                found.push(node);
            for (const child of childrenOf(node)) {
                const next = Rules.copyBoard(at);
                const from = fromOf(child), to = toOf(child), type = Math.abs(next.square[from]);
                Rules.makeMove(next, {from, to, promotion: PROMOTED[promotionOf(sanOf(child))] || 0,
                                      castling: type === 6 && Math.abs(to - from) === 2,
                                      enPassant: type === 1 && (from & 7) !== (to & 7) &&
                                          next.square[to] === 0});
                stack.push([child, next]);
            }
        }
        found.sort((a, b) => a - b);
        positionNodes.set(wanted, found);
        return found;
    }
    const sanOfStep = (step) => step.move !== undefined ? step.san : step.san || sanOf(step.node);

    // ---- The book's moves in a position, as probe --by-position lists
    // them: [{word, san, exact, transposed, target, targets, otherOrder,
    // parent}], most played first; target -1 for a move that is not
    // legal there.
    function bookMoves(current, board) {
        const answer = current.nodes.length === 1 && !current.crossed
            ? (current.otherOrder ? meetings.again[meetings.classes[current.node]]
                : meetings.at[current.node])
            : undefined;
        if (answer !== undefined)
            return answer.map(([word, san, exact, transposed, target, otherOrder]) =>
                ({word, san, exact, transposed, target, otherOrder: otherOrder === 1,
                  targets: target >= 0 ? [target] : [], parent: current.node}));
        const found = [];
        const byWord = new Map();
        for (const parent of current.nodes)
            for (const child of childrenOf(parent)) {
                const entry = {word: coordinatesOf(child), san: sanOf(child), parent,
                               count: countThrough(child), first: firstThrough(child),
                               target: child, targets: [child]};
                const same = byWord.get(entry.word);
                if (!same) {
                    byWord.set(entry.word, entry);
                    found.push(entry);
                    continue;
                }
                same.count += entry.count;
                if (entry.first < same.first) {
                    same.targets.unshift(child);
                    Object.assign(same, {san: entry.san, first: entry.first, target: child,
                                         parent});
                } else {
                    same.targets.push(child);
                }
            }
        const stopped = new Map();
        for (const node of current.nodes)
            for (let i = lowerBound(node); i < sortedEnds.length && sortedEnds[i] === node; ++i) {
                const opening = byEnd[i];
                const word = stopOf.get(opening);
                if (word === undefined) continue;
                const entry = stopped.get(word);
                if (entry) { ++entry.count; entry.first = Math.min(entry.first, opening); }
                else stopped.set(word, {word, san: "", count: 1, first: opening, target: -1,
                                        targets: []});
            }
        found.push(...stopped.values());
        found.sort((a, b) => b.count - a.count || a.first - b.first);
        return found.map((entry) => {
            const row = {word: entry.word, san: entry.san, target: entry.target,
                         targets: entry.targets, parent: entry.parent,
                         exact: current.otherOrder ? 0 : entry.count,
                         transposed: current.otherOrder ? entry.count : 0,
                         otherOrder: current.otherOrder};
            if (row.target >= 0 && (current.crossed || row.parent !== current.node)) {
                // Played on this board, which is not the node's own.
                const move = Rules.legalMove(board, fromOf(row.target), toOf(row.target),
                                             promotionOf(row.san));
                if (move) row.san = Rules.sanText(board, move);
                else Object.assign(row, {target: -1, targets: [], san: ""});
            }
            return row;
        });
    }

    // ---- The pieces, drawn on a square 100 units wide: each a list of
    // [path, part], the body filled in the side's colour and the details
    // drawn over it in the other's.
    const PIECES = {
        p: [["M50 20 a13 13 0 0 1 8.5 22.8 C63 46 64 50 60 53 C64 62 69 70 71 76 H29 C31 70 36 62 40 53 C36 50 37 46 41.5 42.8 A13 13 0 0 1 50 20 Z", "body"],
            ["M26 76 H74 Q77 76 77 80 V84 H23 V80 Q23 76 26 76 Z", "body"]],
        r: [["M27 18 H37 V25 H45 V18 H55 V25 H63 V18 H73 V34 L66 40 V66 L72 72 H28 L34 66 V40 L27 34 Z", "body"],
            ["M23 72 H77 V84 H23 Z", "body"],
            ["M34 40 H66 M34 66 H66", "line"]],
        n: [["M30 84 C28 70 34 60 44 52 C40 52 35 54 30 58 C26 62 20 60 18 55 C16 50 20 46 24 42 C32 34 36 26 42 22 L40 12 L48 18 L52 10 L56 19 C70 24 80 40 80 60 C80 70 78 78 76 84 Z", "body"],
            ["M40 31 a3.2 3.2 0 1 0 0.1 0 Z", "dot"],
            ["M23 52 a1.8 1.8 0 1 0 0.1 0 Z", "dot"],
            ["M58 24 C68 32 72 46 70 64", "line"]],
        b: [["M50 10 a6 6 0 0 1 3.5 10.9 C64 28 70 40 66 52 C64 58 60 61 58 63 H42 C40 61 36 58 34 52 C30 40 36 28 46.5 20.9 A6 6 0 0 1 50 10 Z", "body"],
            ["M39 63 H61 L63 70 H37 Z", "body"],
            ["M29 72 H71 Q76 72 76 78 V84 H24 V78 Q24 72 29 72 Z", "body"],
            ["M50 34 V50 M43 42 H57", "line"]],
        q: [["M30 72 L18 30 L34 50 L38 24 L50 48 L62 24 L66 50 L82 30 L70 72 Z", "body"],
            ["M18 30 m-6 0 a6 6 0 1 0 12 0 a6 6 0 1 0 -12 0 Z M38 24 m-6 0 a6 6 0 1 0 12 0 a6 6 0 1 0 -12 0 Z M50 18 m-6 0 a6 6 0 1 0 12 0 a6 6 0 1 0 -12 0 Z M62 24 m-6 0 a6 6 0 1 0 12 0 a6 6 0 1 0 -12 0 Z M82 30 m-6 0 a6 6 0 1 0 12 0 a6 6 0 1 0 -12 0 Z", "body"],
            ["M28 72 H72 L75 84 H25 Z", "body"],
            ["M31 72 H69", "line"]],
        k: [["M46 8 H54 V16 H62 V24 H54 V32 H46 V24 H38 V16 H46 Z", "body"],
            ["M50 34 C40 30 18 30 20 50 C22 60 28 66 30 72 H70 C72 66 78 60 80 50 C82 30 60 30 50 34 Z", "body"],
            ["M28 72 H72 L75 84 H25 Z", "body"],
            ["M50 34 V70 M31 72 H69", "line"]],
    };
    const element = (name, attributes, parent) => {
        const made = document.createElementNS(svgNS, name);
        for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
        if (parent) parent.appendChild(made);
        return made;
    };
    function drawPiece(letter, x, y, parent) {
        const white = letter === letter.toUpperCase();
        const ink = white ? "#222" : "#f2ede0", fill = white ? "#fffdf6" : "#2b2826";
        const piece = element("g", {transform: `translate(${x} ${y})`, "data-piece": letter,
                                    class: "piece"}, parent);
        const g = element("g", {transform: "translate(50 53) scale(1.1) translate(-50 -50)"}, piece);
        for (const [d, part] of PIECES[letter.toLowerCase()]) {
            if (part === "body")
                element("path", {d, fill, stroke: white ? "#222" : "#111", "stroke-width": 3,
                                 "stroke-linejoin": "round"}, g);
            else if (part === "dot")
                element("path", {d, fill: ink}, g);
            else
                element("path", {d, fill: "none", stroke: ink, "stroke-width": 3,
                                 "stroke-linecap": "round"}, g);
        }
        return piece;
    }

    // ---- The board.
    const squareX = (square) => ((flipped ? 7 - (square & 7) : square & 7)) * 100;
    const squareY = (square) => ((flipped ? square >> 3 : 7 - (square >> 3))) * 100;
    function arrow(from, to, width, parent) {
        const x1 = squareX(from) + 50, y1 = squareY(from) + 50;
        const x2 = squareX(to) + 50, y2 = squareY(to) + 50;
        const length = Math.hypot(x2 - x1, y2 - y1), ux = (x2 - x1) / length, uy = (y2 - y1) / length;
        const head = Math.min(length * 0.5, 18 + width * 1.6), half = width / 2;
        const bx = x2 - ux * head, by = y2 - uy * head;
        const points = [[x1 - uy * half, y1 + ux * half], [bx - uy * half, by + ux * half],
                        [bx - uy * (half + head * 0.55), by + ux * (half + head * 0.55)], [x2, y2],
                        [bx + uy * (half + head * 0.55), by - ux * (half + head * 0.55)],
                        [bx + uy * half, by - ux * half], [x1 + uy * half, y1 - ux * half]];
        element("polygon", {points: points.map((p) => p.map((v) => v.toFixed(1)).join(",")).join(" "),
                            class: "arrow"}, parent);
    }
    function drawBoard(board, rows) {
        const svg = element("svg", {viewBox: "0 0 800 800", role: "img",
                                    "aria-label": "the board: " + Rules.epdText(board)});
        const last = path[path.length - 1];
        const lastSquares = !last ? [] : last.move !== undefined ? [last.move.from, last.move.to]
            : [fromOf(last.node), toOf(last.node)];
        const targets = selected >= 0 ? Rules.legalMovesFrom(board, selected).map((m) => m.to) : [];
        const checked = Rules.sideInCheck(board);
        for (let square = 0; square < 64; ++square) {
            const x = squareX(square), y = squareY(square);
            const light = ((square & 7) + (square >> 3)) % 2 === 1;
            element("rect", {x, y, width: 100, height: 100, class: light ? "light" : "dark",
                             "data-square": squareName(square)}, svg);
            if (lastSquares.includes(square))
                element("rect", {x, y, width: 100, height: 100, class: "last"}, svg);
            if (square === selected)
                element("rect", {x, y, width: 100, height: 100, class: "selected"}, svg);
            const piece = Rules.pieceLetter(board, square);
            if (checked && piece === (board.side === 0 ? "K" : "k"))
                element("circle", {cx: x + 50, cy: y + 50, r: 48, class: "check"}, svg);
            // Files along the bottom edge, ranks along the left one.
            const bottom = flipped ? square >> 3 === 7 : square >> 3 === 0;
            const left = flipped ? (square & 7) === 7 : (square & 7) === 0;
            if (bottom) element("text", {x: x + 94, y: y + 94, class: "label " + (light ? "on-light" : "on-dark"),
                                         "text-anchor": "end"}, svg).textContent = "abcdefgh"[square & 7];
            if (left) element("text", {x: x + 6, y: y + 24, class: "label " + (light ? "on-light" : "on-dark")},
                              svg).textContent = String((square >> 3) + 1);
            if (piece) drawPiece(piece, x, y, svg).dataset.square = squareName(square);
            if (targets.includes(square))
                element("circle", {cx: x + 50, cy: y + 50, r: piece ? 46 : 14,
                                   class: piece ? "target capture" : "target"}, svg);
        }
        // The book's moves as arrows, the most played thickest.
        const arrows = element("g", {class: "arrows"}, svg);
        const playable = rows.filter((row) => row.target >= 0).slice(0, 6);
        const most = Math.max(1, ...playable.map((row) => row.exact + row.transposed));
        for (const row of playable.slice().reverse()) {
            const from = fromOf(row.target), to = toOf(row.target);
            arrow(from, to, 5 + 17 * (row.exact + row.transposed) / most, arrows);
        }
        const holder = $("board");
        holder.replaceChildren(svg);
        holder.dataset.epd = Rules.epdText(board);
        holder.dataset.ply = String(path.length);
    }

    const moveNumber = (ply, blackNumber) =>
        ply % 2 === 0 ? `${ply / 2 + 1}.` : blackNumber ? `${(ply + 1) / 2}...` : "";
    const numberedSan = (sans, firstPly = 0) =>
        sans.map((san, i) => moveNumber(firstPly + i, i === 0) + san).join(" ");
    const isUnderpromotion = (san) => /=[RBN]/.test(san);
    // Whether a row's node follows from the position on the board, not
    // from one that differs from it in a promotion's piece.
    const onOwnBoard = (entry) => !shown.current.crossed && entry.parent === shown.current.node;

    function drawStatus(board) {
        const ply = path.length, side = board.side === 0 ? "White" : "Black";
        let text = `Move ${Math.floor(ply / 2) + 1}, ${side} to move`;
        if (Rules.sideInCheck(board)) text += Rules.hasLegalMove(board) ? ": check" : ": checkmate";
        else if (!Rules.hasLegalMove(board)) text += ": stalemate";
        $("status").textContent = text;
        $("status").className = board.side === 0 ? "white" : "black";
    }

    function drawPath() {
        const holder = $("path");
        holder.replaceChildren();
        const start = document.createElement("button");
        start.textContent = "start";
        start.className = "link";
        start.onclick = () => go(0);
        holder.appendChild(start);
        path.forEach((step, ply) => {
            const move = document.createElement("button");
            move.className = "link";
            move.textContent = moveNumber(ply, false) + sanOfStep(step);
            if (step.move !== undefined) move.classList.add("off-book");
            else if (isUnderpromotion(sanOfStep(step))) move.classList.add("underpromotion");
            if (ply === path.length - 1) move.classList.add("current");
            move.onclick = () => go(ply + 1);
            holder.append(" ", move);
        });
        if (path.length) {
            const copy = document.createElement("button");
            copy.className = "copy";
            copy.textContent = "copy";
            copy.title = "copy the moves";
            copy.onclick = () => copyText(numberedSan(path.map(sanOfStep)), copy);
            holder.append(" ", copy);
        }
    }

    const shareText = (count, total) => {
        if (total === 0) return "0%";
        const percent = 100 * count / total;
        return percent > 0 && percent < 1 ? "<1%" : Math.round(percent) + "%";
    };
    function drawMoves(rows) {
        const body = document.querySelector("#moves tbody");
        body.replaceChildren();
        const total = rows.reduce((sum, row) => sum + row.exact + row.transposed, 0);
        for (const entry of rows) {
            const row = document.createElement("tr");
            const count = entry.exact + entry.transposed;
            const cells = [entry.target >= 0
                ? moveNumber(path.length, true) + entry.san
                : "(illegal here) " + entry.word, String(entry.exact), String(entry.transposed)];
            for (const text of cells) {
                const cell = document.createElement("td");
                cell.textContent = text;
                row.appendChild(cell);
            }
            // The engine's evaluation after the move, where analyse's cache
            // has one and the move's node is in the position on the board.
            const judged = entry.target >= 0 && onOwnBoard(entry) ? evals[entry.target]
                : undefined;
            if (judged) {
                const score = document.createElement("span");
                score.className = "eval";
                score.title = `the engine's evaluation after it, from White's side (depth ${judged[2]})`;
                score.textContent = " " + judged[0];
                row.firstChild.appendChild(score);
            }
            const share = document.createElement("td");
            share.className = "share";
            const bar = document.createElement("span");
            bar.className = "bar";
            bar.style.width = (total ? 100 * count / total : 0).toFixed(1) + "%";
            const label = document.createElement("span");
            label.className = "percent";
            label.textContent = shareText(count, total);
            const track = document.createElement("span");
            track.className = "track";
            track.appendChild(bar);
            const inside = document.createElement("div");
            inside.className = "share-cell";
            inside.append(track, label);
            share.appendChild(inside);
            row.appendChild(share);
            row.dataset.word = entry.word;
            if (entry.target >= 0) {
                row.className = "playable";
                row.tabIndex = 0;
                if (isUnderpromotion(entry.san)) row.classList.add("underpromotion");
                row.onclick = () => play(entry);
                row.onkeydown = (event) => {
                    if (event.key !== "Enter" && event.key !== " ") return;
                    event.preventDefault();
                    play(entry);
                    const first = document.querySelector("#moves tbody tr.playable");
                    (first || $("board")).focus();
                };
            } else {
                row.className = "illegal";
            }
            body.appendChild(row);
        }
        let note = "";
        if (offBook()) {
            const ply = offBookFrom(), steps = path.slice(0, ply);
            note = `off book: ${numberedSan([path[ply].san], ply)} is not in the book, ` +
                "which ends after " + (ply ? numberedSan(steps.map(sanOfStep)) : "the start") +
                (shown.current ? "; the book reaches this position by another move order" : "");
        } else if (!rows.length) {
            note = "the book ends here, after " +
                (path.length ? numberedSan(path.map(sanOfStep)) : "the start");
        }
        $("out-of-book").textContent = note;
    }

    // The openings through the position: by these moves first, then
    // those that reach it by another move order.
    function openingsHere() {
        const current = shown.current;
        if (!current) return [];
        const ownSet = new Set();
        if (!current.otherOrder)
            for (const node of current.nodes)
                for (const opening of openingsThrough(node)) ownSet.add(opening);
        const own = [...ownSet].sort((a, b) => a - b);
        const positionClass = current.nodes.length === 1 && !current.crossed
            ? meetings.classes[current.node] : undefined;
        const sameNodes = positionClass !== undefined ? classNodes.get(positionClass)
            : current.rejoined ? current.nodes : current.otherOrder ? [current.node] : [];
        const others = new Set();
        for (const node of sameNodes)
            if (current.otherOrder || node !== current.node)
                for (const opening of openingsThrough(node))
                    if (!ownSet.has(opening)) others.add(opening);
        return own.map((o) => [o, false])
            .concat([...others].sort((a, b) => a - b).map((o) => [o, true]));
    }
    function copyText(text, button) {
        const done = () => {
            button.textContent = "copied";
            setTimeout(() => { button.textContent = "copy"; }, 1200);
        };
        const fallback = () => {
            const area = document.createElement("textarea");
            area.value = text;
            document.body.appendChild(area);
            area.select();
            document.execCommand("copy");
            area.remove();
            done();
        };
        if (navigator.clipboard) navigator.clipboard.writeText(text).then(done, fallback);
        else fallback();
    }
    // An opening's whole line, each move a way to its position.
    function lineOf(opening) {
        const nodes = nodesTo(BOOK.ends[opening]);
        const line = document.createElement("div");
        line.className = "line";
        nodes.forEach((node, ply) => {
            const move = document.createElement("button");
            move.className = "link";
            move.textContent = moveNumber(ply, false) + sanOf(node);
            move.onclick = () => {
                path = nodes.slice(0, ply + 1).map((at) =>
                    ({node: at, nodes: [at], otherOrder: false, crossed: false}));
                ahead = [];
                selected = -1;
                show();
            };
            line.append(move, " ");
        });
        const word = stopOf.get(opening);
        if (word !== undefined) {
            const stop = document.createElement("span");
            stop.className = "illegal";
            stop.textContent = `then ${word}, not legal there`;
            line.appendChild(stop);
        }
        if (!nodes.length && word === undefined) line.textContent = "no moves";
        return line;
    }
    function drawPlaces() {
        const all = openingsHere();
        const list = $("places");
        list.replaceChildren();
        for (const [opening, otherOrder] of all.slice(0, placesShown)) {
            const item = document.createElement("li");
            if (otherOrder) item.className = "other";
            const head = document.createElement("div");
            head.className = "place-head";
            const place = document.createElement("button");
            place.className = "place link";
            place.textContent = placeOf(opening);
            place.title = "show the whole line";
            place.setAttribute("aria-expanded", "false");
            place.onclick = () => {
                const open = item.querySelector(".line");
                if (open) open.remove();
                else item.appendChild(lineOf(opening));
                place.setAttribute("aria-expanded", open ? "false" : "true");
            };
            const name = nameOf(opening);
            if (name) {
                const label = document.createElement("span");
                label.className = "name";
                label.textContent = name;
                head.appendChild(label);
            }
            head.appendChild(place);
            if (name) head.firstChild.onclick = place.onclick;
            if (otherOrder) {
                const note = document.createElement("span");
                note.className = "order";
                note.textContent = "by another move order";
                head.appendChild(note);
            }
            const copy = document.createElement("button");
            copy.className = "copy";
            copy.textContent = "copy";
            copy.title = "copy " + placeOf(opening);
            copy.onclick = () => copyText(placeOf(opening), copy);
            head.appendChild(copy);
            item.appendChild(head);
            const word = stopOf.get(opening);
            const notes = (findingsOf.get(opening) || []).slice();
            if (word !== undefined && notes.length === 0) notes.push(`illegal move ${word}`);
            for (const text of notes) {
                const note = document.createElement("div");
                note.className = "finding";
                note.textContent = text;
                item.appendChild(note);
            }
            list.appendChild(item);
        }
        const more = $("places-more");
        more.replaceChildren();
        if (all.length > placesShown) {
            const button = document.createElement("button");
            button.className = "link";
            button.textContent = `and ${all.length - placesShown} more: show ` +
                Math.min(SHOWN_PLACES, all.length - placesShown);
            button.onclick = () => {
                placesShown += SHOWN_PLACES;
                drawPlaces();
            };
            more.appendChild(button);
        } else if (!all.length) {
            more.textContent = "none";
        }
    }

    // What the engine said of the position, where analyse's cache has it
    // and the node's position is the board's.
    function drawEngine() {
        const current = shown.current;
        const judged = !current || current.crossed ? undefined : evals[current.node];
        $("engine").hidden = !judged;
        if (judged)
            $("engine").textContent = `engine: ${judged[0]} from White's side` +
                (judged[1] ? `, best ${moveNumber(path.length, true)}${judged[1]}` : "") +
                ` (depth ${judged[2]})`;
    }

    function show() {
        $("promotion").hidden = true;
        const boards = boardsAlong(path);
        const board = boards[boards.length - 1];
        const current = here(board);
        const rows = current ? bookMoves(current, board) : [];
        shown = {board, current, rows};
        placesShown = SHOWN_PLACES;
        if (selected >= 0 && Rules.legalMovesFrom(board, selected).length === 0) selected = -1;
        drawBoard(board, rows);
        drawStatus(board);
        drawPath();
        drawMoves(rows);
        drawEngine();
        drawPlaces();
    }
    const sameStep = (a, b) => a && b && a.node === b.node && a.move === b.move &&
        a.otherOrder === b.otherOrder;
    function push(step) {
        const next = ahead[ahead.length - 1];
        if (next && (sameStep(next, step) || (next.move !== undefined && step.move !== undefined &&
                                              next.san === step.san))) ahead.pop();
        else ahead = [];
        path.push(step);
        selected = -1;
        show();
    }
    // The step of a row: its first opening's node, or, for a promotion
    // read as `san`, the node of that piece among those of the same
    // squares; where the book has the squares with other pieces only, the
    // first opening's node on a board that keeps the piece read, as probe
    // keeps it.
    function stepOf(entry, current, san) {
        let node = entry.target;
        const piece = san !== undefined ? promotionOf(san) : "";
        if (piece !== "" && piece !== promotionOf(entry.san))
            node = entry.targets.find((target) => promotionOf(sanOf(target)) === piece) ??
                entry.target;
        const kept = piece !== "" && piece !== promotionOf(sanOf(node));
        const own = node === entry.target ? entry.parent : undefined;
        return {node, nodes: [node].concat(entry.targets.filter((t) => t !== node)),
                otherOrder: entry.otherOrder,
                crossed: kept || current.crossed || (own !== undefined ? own !== current.node
                    : !childrenOfIncludes(current.node, node)),
                san: kept ? san
                    : entry.san !== sanOf(node) && node === entry.target ? entry.san : undefined};
    }
    const childrenOfIncludes = (parent, node) => {
        for (const child of childrenOf(parent)) if (child === node) return true;
        return false;
    };
    const play = (entry) => push(stepOf(entry, shown.current));
    function go(plies) {
        while (path.length > plies) ahead.push(path.pop());
        selected = -1;
        show();
    }
    function forward() {
        if (ahead.length) {
            path.push(ahead.pop());
            selected = -1;
            show();
            return true;
        }
        const first = shown.rows.find((entry) => entry.target >= 0);
        if (!first) return false;
        play(first);
        return true;
    }
    function toEnd() {
        // Along what was undone, then the most played moves, the board
        // kept move by move.
        let board = shown.board;
        for (let plies = 0; plies < 1000 && (ahead.length ||
             shown.rows.some((entry) => entry.target >= 0)); ++plies) {
            if (ahead.length) path.push(ahead.pop());
            else path.push(stepOf(shown.rows.find((entry) => entry.target >= 0), shown.current));
            board = boardAfter(board, path[path.length - 1]);
            const current = here(board);
            shown = {board, current, rows: current ? bookMoves(current, board) : []};
        }
        selected = -1;
        show();
    }

    // ---- Moves on the board: a piece clicked then a square, or dragged.
    // A book move plays as its row does; another legal move goes off book; a
    // pawn reaching the last rank asks for its piece.
    function tryMove(from, to) {
        const word = squareName(from) + squareName(to);
        const row = shown.rows.find((entry) => entry.target >= 0 && entry.word === word);
        const board = shown.board;
        const move = Rules.legalMove(board, from, to, "Q");
        if (move && move.promotion) {
            choosePromotion(from, to, row);
            return true;
        }
        if (row) {
            play(row);
            return true;
        }
        if (!move) return false;
        push({move, san: Rules.sanText(board, move)});
        return true;
    }
    // A pawn's move to the last rank: the piece it becomes. On the squares
    // of a book move (`row`), the opening of that piece, or the book's
    // move with the piece chosen, as a promotion pasted is.
    function choosePromotion(from, to, row) {
        const chooser = $("promotion");
        chooser.replaceChildren();
        const white = shown.board.side === 0;
        const label = document.createElement("span");
        label.textContent = "promote to";
        chooser.appendChild(label);
        for (const letter of "QRBN") {
            const button = document.createElement("button");
            button.dataset.piece = letter;
            button.title = {Q: "queen", R: "rook", B: "bishop", N: "knight"}[letter];
            const svg = element("svg", {viewBox: "0 0 100 100", width: 36, height: 36});
            drawPiece(white ? letter : letter.toLowerCase(), 0, 0, svg);
            button.appendChild(svg);
            button.onclick = () => {
                chooser.hidden = true;
                const board = shown.board;
                const move = Rules.legalMove(board, from, to, letter);
                const san = Rules.sanText(board, move);
                push(row ? stepOf(row, shown.current, san) : {move, san});
            };
            chooser.appendChild(button);
        }
        const cancel = document.createElement("button");
        cancel.textContent = "cancel";
        cancel.onclick = () => { selected = -1; redrawBoard(); };
        chooser.appendChild(cancel);
        chooser.hidden = false;
        chooser.querySelector("button").focus();
    }
    function squareAt(event) {
        const svg = $("board").querySelector("svg");
        const box = svg.getBoundingClientRect();
        const file = Math.floor(8 * (event.clientX - box.left) / box.width);
        const row = Math.floor(8 * (event.clientY - box.top) / box.height);
        if (file < 0 || file > 7 || row < 0 || row > 7) return -1;
        return flipped ? (row << 3) | (7 - file) : ((7 - row) << 3) | file;
    }
    // A piece picked up or put down changes the board alone: the lines
    // opened under the places stay open.
    const redrawBoard = () => {
        $("promotion").hidden = true;
        drawBoard(shown.board, shown.rows);
    };
    let drag = null;
    const ownPiece = (square) => {
        const letter = Rules.pieceLetter(shown.board, square);
        return letter !== "" && (letter === letter.toUpperCase()) === (shown.board.side === 0);
    };
    $("board").addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        const square = squareAt(event);
        if (square < 0) return;
        if (selected >= 0 && square !== selected && !ownPiece(square)) {
            if (!tryMove(selected, square)) { selected = -1; redrawBoard(); }
            return;
        }
        if (!ownPiece(square)) {
            if (selected >= 0) { selected = -1; redrawBoard(); }
            return;
        }
        const again = square === selected;
        selected = square;
        redrawBoard();
        const piece = $("board").querySelector(`g.piece[data-square="${squareName(square)}"]`);
        drag = {square, again, piece, x: event.clientX, y: event.clientY, moved: false};
        $("board").setPointerCapture(event.pointerId);
        event.preventDefault();
    });
    $("board").addEventListener("pointermove", (event) => {
        if (!drag) return;
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        if (!drag.moved && Math.hypot(dx, dy) < 4) return;
        drag.moved = true;
        const svg = $("board").querySelector("svg");
        const scale = 800 / svg.getBoundingClientRect().width;
        svg.classList.add("dragging");
        if (drag.piece) {
            drag.piece.classList.add("dragged");
            drag.piece.setAttribute("transform", `translate(${squareX(drag.square) + dx * scale} ` +
                                    `${squareY(drag.square) + dy * scale})`);
            svg.appendChild(drag.piece);
        }
    });
    const endDrag = (event) => {
        if (!drag) return;
        const {square, again, moved} = drag;
        drag = null;
        if (event.type === "pointercancel") { redrawBoard(); return; }
        if (moved) {
            const to = squareAt(event);
            if (to === square) redrawBoard();
            else if (to < 0 || !tryMove(square, to)) { selected = -1; redrawBoard(); }
        } else if (again) {
            selected = -1;
            redrawBoard();
        }
    };
    $("board").addEventListener("pointerup", endDrag);
    $("board").addEventListener("pointercancel", endDrag);

    // ---- The move box: moves from the start as people paste them: SAN
    // or coordinates, with move numbers, commas, or a PGN's movetext with
    // its tags, comments, variations, annotations and result. Each move
    // is read by the rules probe reads them with (rules.js), then followed
    // in the book as far as it goes.
    function moveWords(text) {
        // A tag's value is a string, which may hold ']' ("Wijk [B]"); a
        // line that starts with '%' is the PGN's escape, read by no one.
        let plain = text.replace(/^%[^\n]*/gm, " ")
            .replace(/\[\s*\w+\s+"(?:[^"\\]|\\.)*"\s*\]/g, " ").replace(/\[[^\]]*\]/g, " ")
            .replace(/\{[^}]*\}/g, " ").replace(/;[^\n]*/g, " ");
        for (let before = ""; before !== plain;) {
            before = plain;
            plain = plain.replace(/\([^()]*\)/g, " ");
        }
        const words = [];
        for (let word of plain.replace(/,/g, " ").split(/\s+/)) {
            // A result, an annotation, or a move number without its dot.
            if (/^(1-0|0-1|1\/2-1\/2|½-½|\*|e\.p\.)$/.test(word) || /^\$?\d+$/.test(word)) continue;
            word = word.replace(/^\d+\s*(\.+|…)/, "");
            if (word) words.push(word);
        }
        return words;
    }
    function readMoves(line) {
        const error = $("move-error");
        const words = moveWords(line);
        const board = Rules.startBoard();
        const played = [];
        for (let i = 0; i < words.length; ++i) {
            const read = Rules.readMoveText(board, words[i]);
            if (!read.move) {
                error.textContent = `move ${i + 1}, '${words[i]}': ${read.reason}`;
                return false;
            }
            played.push({move: read.move, san: Rules.sanText(board, read.move)});
            Rules.makeMove(board, read.move);
        }
        // As far as the book goes, then off book.
        const steps = [];
        let rows = bookMoves(START_STATE, Rules.startBoard());
        const boards = [Rules.startBoard()];
        for (const {move, san} of played) {
            const word = squareName(move.from) + squareName(move.to);
            const entry = rows.find((e) => e.target >= 0 && e.word === word);
            if (!entry) break;
            const step = stepOf(entry, steps.length ? steps[steps.length - 1] : START_STATE, san);
            steps.push(step);
            const next = boardAfter(boards[boards.length - 1], step);
            boards.push(next);
            rows = bookMoves(step, next);
        }
        error.textContent = "";
        path = steps;
        ahead = played.slice(steps.length).reverse();
        selected = -1;
        show();
        if (ahead.length)
            $("out-of-book").textContent = "the book ends after " +
                (steps.length ? numberedSan(steps.map(sanOfStep)) : "the start") + ": " +
                numberedSan([ahead[ahead.length - 1].san], steps.length) +
                " is not in it (the right arrow plays on off book)";
        return true;
    }

    // ---- stats' figures as charts.
    function barChart(container, bars, total) {
        const width = 400, row = 20, labelWidth = 64;
        const svg = element("svg", {viewBox: `0 0 ${width} ${bars.length * row + 4}`,
                                    role: "img"});
        const most = Math.max(1, ...bars.map(([, count]) => count));
        const room = width - labelWidth - 110;
        bars.forEach(([label, count], i) => {
            element("text", {x: 0, y: i * row + 14}, svg).textContent = label;
            element("rect", {x: labelWidth, y: i * row + 3, class: "bar", height: row - 6,
                             width: Math.max(1, room * count / most)}, svg);
            element("text", {x: labelWidth + 6 + room * count / most, y: i * row + 14}, svg)
                .textContent = `${count} (${shareText(count, total)})`;
        });
        $(container).replaceChildren(svg);
    }
    function drawShape() {
        // Ten bars at most, each a range of plies from the shortest
        // opening to the longest.
        const lengths = BOOK.plies;
        const total = lengths.reduce((sum, [, count]) => sum + count, 0);
        if (lengths.length) {
            const low = lengths[0][0], high = lengths[lengths.length - 1][0];
            const width = Math.max(1, Math.ceil((high - low + 1) / 10));
            const counts = new Map();
            for (const [plies, count] of lengths) {
                const bar = Math.floor((plies - low) / width);
                counts.set(bar, (counts.get(bar) || 0) + count);
            }
            const bars = [];
            for (let bar = 0; bar * width + low <= high; ++bar) {
                const first = low + bar * width, last = Math.min(high, first + width - 1);
                bars.push([first === last ? String(first) : `${first}-${last}`,
                           counts.get(bar) || 0]);
            }
            barChart("plies-chart", bars, total);
            $("plies-note").textContent = low === high
                ? `every opening has ${low} ${low === 1 ? "ply" : "plies"}`
                : `from ${low} to ${high} plies`;
        }
        const firstMoves = BOOK.firstMoves.slice(0, 20);
        barChart("first-moves-chart", firstMoves, total);
        const notes = [];
        if (BOOK.firstMoves.length > firstMoves.length)
            notes.push(`and ${BOOK.firstMoves.length - firstMoves.length} more first moves`);
        if (BOOK.storedAs0)
            notes.push(`${BOOK.storedAs0} ${BOOK.storedAs0 === 1 ? "opening begins" : "openings begin"}` +
                       " with a token stored as 0 (no move)");
        $("first-moves-note").textContent = notes.join("; ");
    }

    $("title").textContent = BOOK.name;
    $("summary").textContent = openingCount + (openingCount === 1 ? " opening" : " openings") +
        (BOOK.findings.length ? `, ${BOOK.findings.length} ${BOOK.findings.length === 1 ? "warning" : "warnings"}` : "");
    document.title = BOOK.name + " \u2014 opening book";
    $("to-start").onclick = () => go(0);
    $("back").onclick = () => go(Math.max(0, path.length - 1));
    $("forward").onclick = forward;
    $("to-end").onclick = toEnd;
    $("flip").onclick = () => { flipped = !flipped; show(); };
    $("move-form").onsubmit = (event) => {
        event.preventDefault();
        if (readMoves($("move-box").value)) $("board").focus();
    };
    // Enter reads the box; a pasted PGN keeps its lines (a ';' comment
    // ends with its line).
    $("move-box").addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || event.shiftKey) return;
        event.preventDefault();
        $("move-form").requestSubmit();
    });
    document.addEventListener("keydown", (event) => {
        if (event.target === $("move-box") || event.altKey || event.ctrlKey || event.metaKey)
            return;
        const onRow = event.target instanceof HTMLTableRowElement;
        if (event.key === "ArrowLeft") go(Math.max(0, path.length - 1));
        else if (event.key === "ArrowRight") forward();
        else if (event.key === "Home") go(0);
        else if (event.key === "End") toEnd();
        else if (onRow && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
            const next = event.key === "ArrowDown" ? event.target.nextElementSibling
                : event.target.previousElementSibling;
            if (next && next.tabIndex >= 0) next.focus();
        } else return;
        event.preventDefault();
        if (onRow && !document.activeElement.closest("#moves")) {
            const first = document.querySelector("#moves tbody tr.playable");
            (first || $("board")).focus();
        }
    });
    drawShape();
    show();
})();
