#include "chess/fen.h"

#include <cstdlib>

#include "chess/notation.h"

bool set_from_fen(Board *board, const std::string &fen)
{
    Board result;
    std::size_t at = 0;
    int rank = 7;
    int file = 0;
    for (; at < fen.size() && fen[at] != ' '; ++at) {
        char c = fen[at];
        if (c == '/') {
            if (file != 8 || rank == 0)
                return false;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            static const std::string letters = "pnbrqk";
            std::size_t type = letters.find(static_cast<char>(c | 0x20));
            if (type == std::string::npos || file > 7)
                return false;
            int piece = static_cast<int>(type) + 1;
            result.square[make_square(file, rank)] =
                static_cast<std::int8_t>(c >= 'a' ? -piece : piece);
            if (piece == king)
                result.king[c >= 'a' ? black : white] = make_square(file, rank);
            ++file;
        }
        if (file > 8)
            return false;
    }
    if (rank != 0 || file != 8 || at + 2 >= fen.size())
        return false;
    result.side = fen[at + 1] == 'b' ? black : white;
    for (at += 3; at < fen.size() && fen[at] != ' '; ++at) {
        switch (fen[at]) {
        case 'K': result.castling |= white_short; break;
        case 'Q': result.castling |= white_long; break;
        case 'k': result.castling |= black_short; break;
        case 'q': result.castling |= black_long; break;
        case '-': break;
        default: return false;
        }
    }
    if (at + 2 < fen.size() && fen[at + 1] != '-') {
        int square = square_named(fen.data() + at + 1);
        if (square < 0)
            return false;
        result.en_passant = square;
    }
    place_piece_bits(&result);
    *board = result;
    return true;
}

std::string epd_position(const Board &board)
{
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            int piece = board.square[make_square(file, rank)];
            if (piece == 0) {
                ++empty;
                continue;
            }
            if (empty > 0)
                text += static_cast<char>('0' + empty);
            empty = 0;
            char letter = " pnbrqk"[std::abs(piece)];
            text += piece > 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        if (empty > 0)
            text += static_cast<char>('0' + empty);
        if (rank > 0)
            text += '/';
    }
    text += board.side == white ? " w " : " b ";
    std::string castling;
    if ((board.castling & white_short) != 0)
        castling += 'K';
    if ((board.castling & white_long) != 0)
        castling += 'Q';
    if ((board.castling & black_short) != 0)
        castling += 'k';
    if ((board.castling & black_long) != 0)
        castling += 'q';
    text += castling.empty() ? "-" : castling;
    text += ' ';
    text += en_passant_capture_legal(board) ? square_name(board.en_passant) : "-";
    return text;
}
