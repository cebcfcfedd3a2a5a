/*
 * Computes Zobrist keys: features of a position have fixed numbers joined by XOR, so the XOR that
 * adds a feature also removes it. PositionKeys starts from a full scan, then changes only what a
 * move changed, so `before` must be the board its keys currently describe. The en passant part is
 * held apart because it depends on the whole board and is worked out afresh after each move.
 */
#include "chess/position_key.h"

#include <cstdlib>

namespace {

// Fixed pseudo-random numbers (splitmix64 from a fixed seed), the same on
// every machine.
struct KeyTable {
    std::uint64_t piece[13][64];
    std::uint64_t black_to_move;
    std::uint64_t castling[16];
    std::uint64_t en_passant_file[8];

    KeyTable()
    {
        std::uint64_t state = 0x6b6f6f6b626f6f6bULL;
        auto next = [&state] {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            return z ^ (z >> 31);
        };
        // The order and number of draws fix the keys: reordering these loops or resizing an array
        // shifts the numbers drawn after it. Row 0 is drawn too, though square_key never reads it.
        for (auto &squares : piece)
            for (std::uint64_t &key : squares)
                key = next();
        black_to_move = next();
        for (std::uint64_t &key : castling)
            key = next();
        for (std::uint64_t &key : en_passant_file)
            key = next();
    }
};

const KeyTable &keys()
{
    static const KeyTable table;
    return table;
}

// Pieces as table rows: 1..6 white, 7..12 black.
int row_of(int piece)
{
    // Black's -1 gives row 7 and -6 gives row 12.
    return piece > 0 ? piece : 6 - piece;
}

std::uint64_t square_key(int piece, int square)
{
    return piece == 0 ? 0 : keys().piece[row_of(piece)][square];
}

// The en passant part: only when a pawn of the side to move can take on
// the square legally.
std::uint64_t en_passant_part(const Board &board)
{
    return en_passant_capture_legal(board) ? keys().en_passant_file[file_of(board.en_passant)] : 0;
}

std::uint64_t key_without_en_passant(const Board &board)
{
    std::uint64_t key = keys().castling[board.castling & 15];
    if (board.side == black)
        key ^= keys().black_to_move;
    for (int square = 0; square < 64; ++square)
        key ^= square_key(board.square[square], square);
    return key;
}

} // namespace

std::uint64_t position_key(const Board &board)
{
    return key_without_en_passant(board) ^ en_passant_part(board);
}

PositionKeys::PositionKeys(const Board &board)
    : without_en_passant_(key_without_en_passant(board)), en_passant_(en_passant_part(board))
{
}

void PositionKeys::update(const Board &before, const ChessMove &move, const Board &after)
{
    const KeyTable &table = keys();
    // Sides alternate, so this XOR puts the number in after White's move and takes it out after
    // Black's.
    std::uint64_t key = without_en_passant_ ^ table.black_to_move;
    key ^= table.castling[before.castling & 15] ^ table.castling[after.castling & 15];
    // Every square the move touched: from, to, and the rook's or the
    // captured pawn's.
    int touched[4] = {move.from, move.to, -1, -1};
    if (move.castling) {
        int rank_base = make_square(0, rank_of(move.from));
        bool short_side = file_of(move.to) == 6;
        touched[2] = rank_base + (short_side ? 7 : 0);
        touched[3] = rank_base + (short_side ? 5 : 3);
    } else if (move.en_passant) {
        // The captured pawn stands beside the start square, not on the target: e5 taking on d6
        // empties d5.
        touched[2] = make_square(file_of(move.to), rank_of(move.from));
    }
    // The squares must differ, as one listed twice would cancel its own change. Reading both
    // boards covers captures and promotions without a special case.
    for (int square : touched)
        if (square >= 0)
            key ^= square_key(before.square[square], square) ^
                   square_key(after.square[square], square);
    without_en_passant_ = key;
    en_passant_ = en_passant_part(after);
}
