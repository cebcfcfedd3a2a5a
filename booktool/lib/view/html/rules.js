// The rules of chess and the reading of moves, as booktool's own
// (chess/board.cpp, chess/san.cpp) has them, for the page's move box:
// what it says about a move it cannot play is what probe says, word for
// word. A board is {square: Int8Array(64), side, castling, enPassant,
// king}: 0 for an empty square, +type for a white piece and -type for a
// black one; a1 is 0, h8 is 63; side 0 is white.
"use strict";
const Rules = (function () {
    const PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;
    const WHITE_SHORT = 1, WHITE_LONG = 2, BLACK_SHORT = 4, BLACK_LONG = 8;
    const PIECE_NAMES = ["nothing", "pawn", "knight", "bishop", "rook", "queen", "king"];
    const COLOR_NAMES = ["white", "black"];
    const SAN_LETTERS = "?PNBRQK";
    const fileOf = (square) => square & 7;
    const rankOf = (square) => square >> 3;
    const makeSquare = (file, rank) => rank * 8 + file;
    const squareName = (square) => "abcdefgh"[fileOf(square)] + (rankOf(square) + 1);
    const colored = (side, type) => side === 0 ? type : -type;
    const belongsTo = (board, square, side) =>
        side === 0 ? board.square[square] > 0 : board.square[square] < 0;
    const typeAt = (board, square) => Math.abs(board.square[square]);
    // The square a step of (df, dr) from `square` leads to, or -1 off the board.
    const step = (square, df, dr) => {
        const file = fileOf(square) + df, rank = rankOf(square) + dr;
        return file < 0 || file > 7 || rank < 0 || rank > 7 ? -1 : makeSquare(file, rank);
    };
    const KNIGHT_STEPS = [[1, 2], [2, 1], [2, -1], [1, -2], [-1, -2], [-2, -1], [-2, 1], [-1, 2]];
    const KING_STEPS = [[1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1], [0, -1], [1, -1]];
    const ROOK_RAYS = [[1, 0], [-1, 0], [0, 1], [0, -1]];
    const BISHOP_RAYS = [[1, 1], [1, -1], [-1, 1], [-1, -1]];
    const CASTLING_RULES = [
        {right: WHITE_SHORT, kingFrom: 4, kingTo: 6, rookFrom: 7, between: [5, 6], passed: 5},
        {right: WHITE_LONG, kingFrom: 4, kingTo: 2, rookFrom: 0, between: [3, 2, 1], passed: 3},
        {right: BLACK_SHORT, kingFrom: 60, kingTo: 62, rookFrom: 63, between: [61, 62], passed: 61},
        {right: BLACK_LONG, kingFrom: 60, kingTo: 58, rookFrom: 56, between: [59, 58, 57],
         passed: 59},
    ];

    function startBoard() {
        const square = new Int8Array(64);
        const back = [ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK];
        for (let file = 0; file < 8; ++file) {
            square[file] = back[file];
            square[8 + file] = PAWN;
            square[48 + file] = -PAWN;
            square[56 + file] = -back[file];
        }
        return {square, side: 0, castling: 15, enPassant: -1, king: [4, 60]};
    }
    const copyBoard = (board) => ({square: Int8Array.from(board.square), side: board.side,
                                   castling: board.castling, enPassant: board.enPassant,
                                   king: board.king.slice()});

    function squareAttacked(board, square, by) {
        const behind = by === 0 ? -1 : 1;
        for (const df of [-1, 1]) {
            const at = step(square, df, behind);
            if (at >= 0 && board.square[at] === colored(by, PAWN)) return true;
        }
        const steps = (list, piece) => list.some(([df, dr]) => {
            const at = step(square, df, dr);
            return at >= 0 && board.square[at] === piece;
        });
        const slides = (rays, piece) => rays.some(([df, dr]) => {
            for (let at = step(square, df, dr); at >= 0; at = step(at, df, dr))
                if (board.square[at] !== 0)
                    return board.square[at] === piece || board.square[at] === colored(by, QUEEN);
            return false;
        });
        return steps(KNIGHT_STEPS, colored(by, KNIGHT)) || steps(KING_STEPS, colored(by, KING)) ||
            slides(ROOK_RAYS, colored(by, ROOK)) || slides(BISHOP_RAYS, colored(by, BISHOP));
    }
    const inCheck = (board, side) =>
        board.king[side] >= 0 && squareAttacked(board, board.king[side], 1 - side);

    function rightsKept(square) {
        switch (square) {
        case 0: return ~WHITE_LONG;
        case 7: return ~WHITE_SHORT;
        case 4: return ~(WHITE_SHORT | WHITE_LONG);
        case 56: return ~BLACK_LONG;
        case 63: return ~BLACK_SHORT;
        case 60: return ~(BLACK_SHORT | BLACK_LONG);
        default: return ~0;
        }
    }
    function makeMove(board, move) {
        const side = board.side, piece = board.square[move.from];
        board.square[move.from] = 0;
        board.square[move.to] = move.promotion ? colored(side, move.promotion) : piece;
        if (move.enPassant) board.square[makeSquare(fileOf(move.to), rankOf(move.from))] = 0;
        if (move.castling) {
            const base = makeSquare(0, rankOf(move.from)), short = fileOf(move.to) === 6;
            board.square[base + (short ? 5 : 3)] = board.square[base + (short ? 7 : 0)];
            board.square[base + (short ? 7 : 0)] = 0;
        }
        if (Math.abs(piece) === KING) board.king[side] = move.to;
        board.enPassant = Math.abs(piece) === PAWN && Math.abs(move.to - move.from) === 16
            ? (move.from + move.to) / 2 : -1;
        board.castling &= rightsKept(move.from) & rightsKept(move.to);
        board.side = 1 - side;
    }
    function leavesKingInCheck(board, move) {
        const next = copyBoard(board);
        makeMove(next, move);
        return inCheck(next, board.side);
    }

    function castlingProblem(board, rule) {
        const side = board.side;
        if ((board.castling & rule.right) === 0 ||
            board.square[rule.kingFrom] !== colored(side, KING) ||
            board.square[rule.rookFrom] !== colored(side, ROOK))
            return "no right";
        if (rule.between.some((square) => board.square[square] !== 0)) return "blocked";
        if (squareAttacked(board, rule.kingFrom, 1 - side)) return "out of check";
        if (squareAttacked(board, rule.passed, 1 - side)) return "through check";
        return "legal";
    }

    // The moves a piece's rules allow from `from`, castling only where
    // legal; each {from, to, promotion, castling, enPassant}.
    function pieceMoves(board, from) {
        const list = [];
        if (!belongsTo(board, from, board.side)) return list;
        const side = board.side;
        const add = (to, extra) => list.push(Object.assign({from, to, promotion: 0,
                                                            castling: false, enPassant: false},
                                                           extra));
        const addPawn = (to) => {
            if (rankOf(to) === 0 || rankOf(to) === 7)
                for (const promotion of [QUEEN, ROOK, BISHOP, KNIGHT]) add(to, {promotion});
            else add(to);
        };
        const type = typeAt(board, from);
        if (type === PAWN) {
            const forward = side === 0 ? 1 : -1, startRank = side === 0 ? 1 : 6;
            const one = step(from, 0, forward);
            if (one >= 0 && board.square[one] === 0) {
                addPawn(one);
                const two = step(one, 0, forward);
                if (rankOf(from) === startRank && board.square[two] === 0) add(two);
            }
            for (const df of [-1, 1]) {
                const to = step(from, df, forward);
                if (to < 0) continue;
                if (belongsTo(board, to, 1 - side)) addPawn(to);
                else if (to === board.enPassant) add(to, {enPassant: true});
            }
        } else if (type === KNIGHT || type === KING) {
            for (const [df, dr] of type === KNIGHT ? KNIGHT_STEPS : KING_STEPS) {
                const to = step(from, df, dr);
                if (to >= 0 && !belongsTo(board, to, side)) add(to);
            }
            if (type === KING)
                for (const rule of CASTLING_RULES)
                    if (rule.kingFrom === from && castlingProblem(board, rule) === "legal")
                        add(rule.kingTo, {castling: true});
        } else {
            const rays = type === BISHOP ? BISHOP_RAYS : type === ROOK ? ROOK_RAYS
                : ROOK_RAYS.concat(BISHOP_RAYS);
            for (const [df, dr] of rays)
                for (let to = step(from, df, dr); to >= 0; to = step(to, df, dr)) {
                    if (belongsTo(board, to, side)) break;
                    add(to);
                    if (board.square[to] !== 0) break;
                }
        }
        return list;
    }
    const hasLegalMove = (board) => {
        for (let from = 0; from < 64; ++from)
            if (pieceMoves(board, from).some((move) => !leavesKingInCheck(board, move)))
                return true;
        return false;
    };

    // check_move: {problem, move}; a pawn reaching the last rank becomes
    // `promotion` (a queen when 0).
    function checkMove(board, from, to, promotion) {
        if (!belongsTo(board, from, board.side)) return {problem: "no piece"};
        const wanted = promotion || QUEEN;
        for (const move of pieceMoves(board, from)) {
            if (move.to !== to || (move.promotion && move.promotion !== wanted)) continue;
            if (leavesKingInCheck(board, move)) return {problem: "leaves king in check"};
            return {problem: "legal", move};
        }
        for (const rule of CASTLING_RULES)
            if (rule.kingFrom === from && rule.kingTo === to &&
                board.square[from] === colored(board.side, KING))
                return {problem: castlingProblem(board, rule)};
        return {problem: "cannot move so"};
    }
    function castlingReason(problem) {
        switch (problem) {
        case "no right": return "the king or that rook has moved, or the rook is gone";
        case "blocked": return "a piece stands between king and rook";
        case "out of check": return "the king is in check";
        case "through check": return "the king would pass an attacked square";
        case "leaves king in check": return "the king would land in check";
        default: return "the king cannot castle that way";
        }
    }
    const PROMOTIONS = {N: KNIGHT, n: KNIGHT, B: BISHOP, b: BISHOP, R: ROOK, r: ROOK,
                        Q: QUEEN, q: QUEEN};
    const SAN_PIECES = {N: KNIGHT, B: BISHOP, R: ROOK, Q: QUEEN, K: KING};
    const isFile = (c) => c >= "a" && c <= "h";
    const isRank = (c) => c >= "1" && c <= "8";
    const reachesLastRank = (board, from, to) =>
        typeAt(board, from) === PAWN && (rankOf(to) === 0 || rankOf(to) === 7);
    function promotionReason(board, from, to, promotion) {
        const promotes = reachesLastRank(board, from, to);
        if (promotes && !promotion) return "a pawn reaching the last rank needs a promotion piece";
        if (!promotes && promotion) return "only a pawn reaching the last rank promotes";
        return "";
    }

    function readCastling(board, longSide) {
        const rank = board.side === 0 ? 0 : 7;
        const from = makeSquare(4, rank), to = makeSquare(longSide ? 2 : 6, rank);
        if (board.square[from] !== colored(board.side, KING))
            return {reason: `the ${COLOR_NAMES[board.side]} king is not on its square`};
        const checked = checkMove(board, from, to, 0);
        return checked.problem === "legal" ? {move: checked.move}
            : {reason: castlingReason(checked.problem)};
    }
    function readCoordinates(board, text) {
        const from = makeSquare(text.charCodeAt(0) - 97, text.charCodeAt(1) - 49);
        const to = makeSquare(text.charCodeAt(2) - 97, text.charCodeAt(3) - 49);
        const promotion = text.length === 5 ? PROMOTIONS[text[4]] : 0;
        const side = COLOR_NAMES[board.side];
        if (!belongsTo(board, from, board.side))
            return {reason: `no ${side} piece stands on ${squareName(from)}`};
        const wrong = promotionReason(board, from, to, promotion);
        if (wrong) return {reason: wrong};
        const checked = checkMove(board, from, to, promotion);
        if (checked.problem === "legal") return {move: checked.move};
        if (checked.problem === "leaves king in check")
            return {reason: `it leaves the ${side} king in check`};
        if (CASTLING_RULES.some((rule) => rule.kingFrom === from && rule.kingTo === to) &&
            typeAt(board, from) === KING)
            return {reason: castlingReason(checked.problem)};
        return {reason: `the ${PIECE_NAMES[typeAt(board, from)]} on ${squareName(from)} ` +
                        `cannot move to ${squareName(to)}`};
    }

    // What a SAN move says: {piece, fromFile, fromRank, to, promotion}, or null.
    function parseSan(text) {
        const pattern = {piece: PAWN, fromFile: -1, fromRank: -1, to: -1, promotion: 0};
        let begin = 0, end = text.length;
        if (end > 0 && SAN_PIECES[text[0]]) {
            pattern.piece = SAN_PIECES[text[0]];
            begin = 1;
        }
        if (end - begin >= 3 && text[end - 2] === "=" && PROMOTIONS[text[end - 1]]) {
            pattern.promotion = PROMOTIONS[text[end - 1]];
            end -= 2;
        } else if (pattern.piece === PAWN && end - begin >= 3 && isRank(text[end - 2]) &&
                   SAN_PIECES[text[end - 1]]) {
            pattern.promotion = PROMOTIONS[text[end - 1]] || 0; // K: none, as the reader has it
            end -= 1;
        }
        if (end - begin < 2 || !isFile(text[end - 2]) || !isRank(text[end - 1])) return null;
        pattern.to = makeSquare(text.charCodeAt(end - 2) - 97, text.charCodeAt(end - 1) - 49);
        end -= 2;
        if (end > begin && "x:-".includes(text[end - 1])) --end;
        if (end > begin && isFile(text[begin])) pattern.fromFile = text.charCodeAt(begin++) - 97;
        if (end > begin && isRank(text[begin])) pattern.fromRank = text.charCodeAt(begin++) - 49;
        if (begin !== end || pattern.promotion === KING) return null;
        if (pattern.piece === PAWN && pattern.fromRank >= 0 && pattern.fromFile < 0) return null;
        return pattern;
    }
    // The squares from which a piece `wanted` could reach the target by the
    // pattern's piece rules, looking back from the target.
    function candidateSquares(board, pattern, wanted) {
        const found = [];
        const take = (file, rank) => {
            if (file < 0 || file > 7 || rank < 0 || rank > 7) return;
            const square = makeSquare(file, rank);
            if (board.square[square] === wanted) found.push(square);
        };
        const file = fileOf(pattern.to), rank = rankOf(pattern.to);
        if (pattern.piece === PAWN) {
            const back = board.side === 0 ? -1 : 1;
            if (pattern.fromFile !== file) {
                take(pattern.fromFile, rank + back);
            } else if (rank + back >= 0 && rank + back <= 7) {
                const one = makeSquare(file, rank + back);
                const doubleStepRank = rank === (board.side === 0 ? 3 : 4);
                if (board.square[one] === wanted) found.push(one);
                else if (board.square[one] === 0 && doubleStepRank) take(file, rank + 2 * back);
            }
        } else if (pattern.piece === KNIGHT) {
            for (const df of [-2, -1, 1, 2])
                for (const dr of [-1, 1]) take(file + df, rank + dr * (Math.abs(df) === 1 ? 2 : 1));
        } else if (pattern.piece === KING) {
            const king = board.king[board.side];
            if (king >= 0 && board.square[king] === wanted) found.push(king);
        } else {
            const rays = pattern.piece === BISHOP ? BISHOP_RAYS : pattern.piece === ROOK
                ? ROOK_RAYS : ROOK_RAYS.concat(BISHOP_RAYS);
            for (const [df, dr] of rays)
                for (let at = step(pattern.to, df, dr); at >= 0; at = step(at, df, dr)) {
                    if (board.square[at] === 0) continue;
                    if (board.square[at] === wanted) found.push(at);
                    break;
                }
        }
        return found;
    }
    function pawnMove(board, from, pattern) {
        const wanted = pattern.promotion || QUEEN;
        for (const move of pieceMoves(board, from)) {
            if (move.to !== pattern.to || (move.promotion && move.promotion !== wanted)) continue;
            if (leavesKingInCheck(board, move)) return {problem: "leaves king in check"};
            return {problem: "legal", move};
        }
        return {problem: "cannot move so"};
    }
    function readSan(board, text) {
        const pattern = parseSan(text);
        if (!pattern) return {reason: "it is not a move"};
        if (pattern.piece === PAWN && pattern.fromFile < 0) pattern.fromFile = fileOf(pattern.to);
        const side = COLOR_NAMES[board.side];
        const origins = [];
        let found = null, pinned = false, promotionFault = "";
        for (const from of candidateSquares(board, pattern, colored(board.side, pattern.piece))) {
            if ((pattern.fromFile >= 0 && fileOf(from) !== pattern.fromFile) ||
                (pattern.fromRank >= 0 && rankOf(from) !== pattern.fromRank))
                continue;
            let checked;
            if (pattern.piece === KING) {
                checked = checkMove(board, from, pattern.to, pattern.promotion);
            } else if (pattern.piece === PAWN) {
                checked = pawnMove(board, from, pattern);
            } else if (belongsTo(board, pattern.to, board.side)) {
                checked = {problem: "cannot move so"};
            } else {
                const move = {from, to: pattern.to, promotion: 0, castling: false,
                              enPassant: false};
                checked = leavesKingInCheck(board, move) ? {problem: "leaves king in check"}
                    : {problem: "legal", move};
            }
            if (checked.problem === "leaves king in check") pinned = true;
            if (checked.problem !== "legal") continue;
            const mayPromote = pattern.piece === PAWN &&
                (rankOf(pattern.to) === 0 || rankOf(pattern.to) === 7);
            const wrong = mayPromote || pattern.promotion
                ? promotionReason(board, from, pattern.to, pattern.promotion) : "";
            if (wrong) {
                promotionFault = wrong;
                continue;
            }
            if (!found) found = checked.move;
            origins.push(from);
        }
        if (origins.length === 1) return {move: found};
        if (origins.length > 1) {
            origins.sort((a, b) => a - b);
            const names = origins.map(squareName);
            const listed = names.length === 2 ? names.join(" and ")
                : names.slice(0, -1).join(", ") + " and " + names[names.length - 1];
            return {reason: `${side} ${PIECE_NAMES[pattern.piece]}s on ${listed} can ` +
                            `${names.length === 2 ? "both" : "all"} move to ${squareName(pattern.to)}`};
        }
        if (promotionFault) return {reason: promotionFault};
        if (pinned) return {reason: `it leaves the ${side} king in check`};
        return {reason: `no ${side} ${PIECE_NAMES[pattern.piece]} can move to ` +
                        squareName(pattern.to)};
    }

    // read_move_text: {move} or {reason}.
    function readMoveText(board, written) {
        const text = written.replace(/[+#!?]+$/, "");
        if (["O-O", "0-0", "o-o"].includes(text)) return readCastling(board, false);
        if (["O-O-O", "0-0-0", "o-o-o"].includes(text)) return readCastling(board, true);
        if ((text.length === 4 || (text.length === 5 && PROMOTIONS[text[4]])) &&
            isFile(text[0]) && isRank(text[1]) && isFile(text[2]) && isRank(text[3]))
            return readCoordinates(board, text);
        return readSan(board, text);
    }

    // san_text: the move in SAN, with + or # where it checks or mates.
    function sanText(board, move) {
        const type = typeAt(board, move.from);
        const capture = board.square[move.to] !== 0 || move.enPassant;
        let text = "";
        if (move.castling) {
            text = fileOf(move.to) === 6 ? "O-O" : "O-O-O";
        } else if (type === PAWN) {
            if (capture) text += "abcdefgh"[fileOf(move.from)] + "x";
            text += squareName(move.to);
            if (move.promotion) text += "=" + SAN_LETTERS[move.promotion];
        } else {
            text += SAN_LETTERS[type];
            let other = false, sameFile = false, sameRank = false;
            const pattern = {piece: type, to: move.to};
            for (const from of candidateSquares(board, pattern, board.square[move.from])) {
                if (from === move.from ||
                    checkMove(board, from, move.to, move.promotion).problem !== "legal")
                    continue;
                other = true;
                sameFile = sameFile || fileOf(from) === fileOf(move.from);
                sameRank = sameRank || rankOf(from) === rankOf(move.from);
            }
            if (other && (!sameFile || sameRank)) text += "abcdefgh"[fileOf(move.from)];
            if (other && sameFile) text += String(rankOf(move.from) + 1);
            if (capture) text += "x";
            text += squareName(move.to);
        }
        const next = copyBoard(board);
        makeMove(next, move);
        if (inCheck(next, next.side)) text += hasLegalMove(next) ? "+" : "#";
        return text;
    }

    // The legal moves from `from` for the side to move.
    const legalMovesFrom = (board, from) =>
        pieceMoves(board, from).filter((move) => !leavesKingInCheck(board, move));
    // The move from `from` to `to`, promoting to `promotion` (a letter;
    // a queen when none), or null where it is not legal.
    function legalMove(board, from, to, promotion) {
        const checked = checkMove(board, from, to, promotion ? PROMOTIONS[promotion] : 0);
        return checked.problem === "legal" ? checked.move : null;
    }
    // The position as an EPD's first four fields, as booktool writes
    // them: the en passant square only where a capture there is legal.
    function epdText(board) {
        const ranks = [];
        for (let rank = 7; rank >= 0; --rank) {
            let text = "", empty = 0;
            for (let file = 0; file < 8; ++file) {
                const piece = board.square[makeSquare(file, rank)];
                if (piece === 0) { ++empty; continue; }
                if (empty) text += empty;
                empty = 0;
                const letter = SAN_LETTERS[Math.abs(piece)];
                text += piece > 0 ? letter : letter.toLowerCase();
            }
            ranks.push(empty ? text + empty : text);
        }
        let rights = "";
        [[WHITE_SHORT, "K"], [WHITE_LONG, "Q"], [BLACK_SHORT, "k"], [BLACK_LONG, "q"]]
            .forEach(([right, letter]) => { if (board.castling & right) rights += letter; });
        let passed = "-";
        if (board.enPassant >= 0) {
            for (let from = 0; from < 64; ++from)
                if (typeAt(board, from) === PAWN && belongsTo(board, from, board.side) &&
                    legalMovesFrom(board, from).some((move) => move.enPassant))
                    passed = squareName(board.enPassant);
        }
        return ranks.join("/") + " " + (board.side === 0 ? "w" : "b") + " " +
            (rights || "-") + " " + passed;
    }
    // The piece on a square as a letter (white upper case), or "".
    const pieceLetter = (board, square) => {
        const piece = board.square[square];
        if (piece === 0) return "";
        const letter = SAN_LETTERS[Math.abs(piece)];
        return piece > 0 ? letter : letter.toLowerCase();
    };
    const sideInCheck = (board) => inCheck(board, board.side);

    return {startBoard, copyBoard, makeMove, readMoveText, sanText, squareName, legalMovesFrom,
            legalMove, epdText, pieceLetter, sideInCheck, hasLegalMove};
})();
