// Moves as text: reading standard algebraic notation (and the coordinate
// form some files use), writing both.
#ifndef CHESS_SAN_H
#define CHESS_SAN_H

#include <cstddef>
#include <string>
#include <vector>

#include "chess/board.h"

enum move_text_status : int {
    move_text_ok,
    move_text_unreadable, // not a move in either notation
    move_text_illegal,    // no legal move fits it
    move_text_ambiguous,  // more than one legal move fits it
};

// Reads `text` (`length` bytes) as a move on `board`: SAN with its
// lenient variants (castling with zeros, promotion with or without '=',
// check, mate and annotation suffixes, an over-specified origin such as
// Ng1f3), or the coordinate form e2e4, e7e8q, e1g1 for castling. Fills
// *move when move_text_ok; otherwise *reason says why in a few words.
// `not_in_check` tells that the side to move is known not to be in check
// (from gives_check on the move before), which spares most moves the
// full test of whether they leave the king in check.
move_text_status read_move_text(const Board &board, const char *text, std::size_t length,
                                ChessMove *move, std::string *reason, bool not_in_check = false);

// The same without the quick reading of the forms nearly every move
// takes ("e4", "exd5", "Nbd7"): every text by the general reader. What
// the quick reading is tested against.
move_text_status read_move_text_in_full(const Board &board, const char *text, std::size_t length,
                                        ChessMove *move, std::string *reason,
                                        bool not_in_check = false);

// The move in SAN, with + or # where it checks or mates.
std::string san_text(const Board &board, const ChessMove &move);
// The same when the caller knows whether the move gives check (as the
// replay of a line does from gives_check), which spares the test.
std::string san_text(const Board &board, const ChessMove &move, bool gives_check);

// Moves played from the starting position, in SAN with move numbers
// ("1.e4 e5 2.Nf3"): the first `shown` of them, then " ..." when there
// are more.
std::string numbered_san(const std::vector<ChessMove> &moves,
                         std::size_t shown = static_cast<std::size_t>(-1));
// Moves played from `start`, which stands at ply `first_ply` of its game
// (from 0), numbered from there: a line that opens with black's move
// opens with its number, "12...Nf6".
std::string numbered_san(const Board &start, std::size_t first_ply,
                         const std::vector<ChessMove> &moves);

#endif
