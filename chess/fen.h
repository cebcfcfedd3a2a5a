// FEN and EPD: a position as one line of text.
#ifndef CHESS_FEN_H
#define CHESS_FEN_H

#include <string>

#include "chess/board.h"

// Reads the first four fields of a FEN record (pieces, side, castling, en
// passant); false if they are not well formed.
bool set_from_fen(Board *board, const std::string &fen);

// The first four fields of FEN, as EPD has them: pieces, side to move,
// castling rights, and the en passant square only when a pawn can take
// there legally ("-" otherwise).
std::string epd_position(const Board &board);

#endif
