// Position keys: one 64-bit number per position, the same for every move
// order that reaches it. A position is its pieces, the side to move, the
// castling rights, and the en passant square only when a capture there is
// legal: a pawn's double step that no pawn can take does not make the
// position another one.
#ifndef CHESS_POSITION_KEY_H
#define CHESS_POSITION_KEY_H

#include <cstdint>

#include "chess/board.h"

// The key of `board`, worked out from scratch.
std::uint64_t position_key(const Board &board);

// Keys kept up to date move by move, without working them out again.
class PositionKeys {
  public:
    explicit PositionKeys(const Board &board);
    // `after` is the board once `move` is made on `before`.
    void update(const Board &before, const ChessMove &move, const Board &after);
    std::uint64_t key() const { return without_en_passant_ ^ en_passant_; }

  private:
    std::uint64_t without_en_passant_;
    std::uint64_t en_passant_;
};

#endif
