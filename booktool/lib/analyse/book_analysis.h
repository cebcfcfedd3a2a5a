// What analyse judges in a book, and what it finds: every distinct
// position the book's openings reach (by position key, once however many
// move orders reach it), every distinct book move from one, and the last
// position of each opening; then, given the engine's evaluation of each
// position, the moves that lose at least a threshold and the openings
// that end far from level.
#ifndef BOOKTOOL_BOOK_ANALYSIS_H
#define BOOKTOOL_BOOK_ANALYSIS_H

#include <cstddef>
#include <string>
#include <vector>

#include "booktool/lib/analyse/uci_engine.h"
#include "booktool/lib/book/openings.h"
#include "chess/board.h"

struct JudgedPosition {
    // Its EPD fields (pieces, side, castling, en passant): the position
    // whole, kept in a fifth of a board's room (a book's positions run
    // to millions).
    std::string epd;
    Board board() const;
    std::string place; // of the first book move from it, else of the move to it
    // A position with no legal move is judged here, not by the engine:
    // checkmate (a mate in 0) or stalemate (level).
    bool ask_engine = true;
};

struct BookMove {
    std::size_t before = 0; // positions' indices
    std::size_t after = 0;
    std::size_t ply = 0; // from 0, for its move number
    ChessMove move{};
    std::string place; // the first place that plays it there
};

struct OpeningEnd {
    std::size_t move = 0; // the index in moves of its last move (as first played)
    std::size_t ply = 0;  // of that move in this opening
    ChessMove last{};
    std::size_t before = 0; // the position before its last move
    std::size_t position = 0;
    std::string place;
};

struct AnalysisPlan {
    std::vector<JudgedPosition> positions; // in the order the book first reaches them
    std::vector<BookMove> moves;
    std::vector<OpeningEnd> ends; // each opening with a legal move
};

// Each opening's moves, up to its first illegal one and at most
// `max_plies` of them; `places[i][ply]` is the place of opening i's move
// (FILE:LINE:COLUMN), or the opening's own place where `places` has none.
AnalysisPlan plan_analysis(const std::vector<Opening> &openings,
                           const std::vector<std::vector<std::string>> &places,
                           std::size_t max_plies);

// The engine's answer for each position of a plan, or why there is none.
struct PositionResult {
    bool judged = false;
    Evaluation evaluation;
    std::string failure; // when not judged: what the engine did, for the report
};

// The evaluation of a position with no legal move, for ask_engine false.
Evaluation evaluation_without_moves(const Board &board);
// Whether the engine's best move is a legal move of the position.
bool best_move_legal(const Board &board, const std::string &best, ChessMove *move);

struct AnalysisFinding {
    std::string place;
    bool warning = true; // else a note
    std::string text;
};

struct AnalysisCounts {
    long warnings = 0; // moves warned about
    long notes = 0;    // openings noted
    long failures = 0; // positions the engine left unjudged
};

// "FILE:LINE:COLUMN: warning: 9...Qh4 loses 5.10 (engine: 9...Nf6, -0.20
// -> -5.30, depth 18)" for each move that loses `threshold` centipawns
// or more, mates ranked beyond every centipawn score; notes for the
// openings whose last position stands `threshold` or more from level
// from White's side (an opening that ends in checkmate says so); first
// warnings for the positions the engine did not judge. In the plan's
// order, one text.
std::string analysis_report(const AnalysisPlan &plan, const std::vector<PositionResult> &results,
                            long threshold, AnalysisCounts *counts);

// One EPD line for each judged position: ce (from the side to move), bm
// (SAN), acd, acn, id (its place).
std::string analysis_epd(const AnalysisPlan &plan, const std::vector<PositionResult> &results);

// A score as analyse writes it: pawns with two decimals ("-0.20"), or
// a mate "#5" / "#-3".
std::string score_text(const Score &score);

#endif
