// FEN and EPD: a position as one line of text.
#ifndef CHESS_FEN_H
#define CHESS_FEN_H

#include <cstddef>
#include <string>

#include "chess/board.h"

// Reads the first four fields of a FEN record (pieces, side, castling, en
// passant); false if they are not well formed.
bool set_from_fen(Board *board, const std::string &fen);

// A position as a person or another program writes it, read strictly: a
// FEN record (the four fields, then the halfmove clock and the move
// number) or an EPD line (the four fields, then operations such as
// id "..."; which are not read). Fields are parted by spaces or tabs.
// The position must be one a game can stand in, as far as the board
// shows: one king a side, the side not to move not in check, no pawn on
// the first or last rank, no more pieces of a kind than promotions can
// give, castling rights only where the king and that rook stand on their
// first squares, and an en passant square only behind a pawn that has
// just moved two squares.
struct PositionText {
    Board board;
    // The position's ply in its game, from 0: from FEN's move number
    // and the side to move; of an EPD line, 0 or 1 by the side to move.
    std::size_t ply = 0;
};
// False with the reason in *reason ("the side to move is 'x', not w or
// b") when the text is no such position.
bool read_position_text(const std::string &text, PositionText *position, std::string *reason);

// The first four fields of FEN, as EPD has them: pieces, side to move,
// castling rights, and the en passant square only when a pawn can take
// there legally ("-" otherwise).
std::string epd_position(const Board &board);

#endif
