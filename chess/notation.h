// The small pieces of chess notation that every way of writing moves
// shares: square, piece and side names, piece letters, move numbers, the
// coordinate form of a move, and move keys.
#ifndef CHESS_NOTATION_H
#define CHESS_NOTATION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/board.h"

// Square names, a file letter a-h and a rank digit 1-8: the file (or
// rank) a character names, or -1; the square the two characters at
// `text` name ("e4": 28), or -1. Inline: every reader of moves asks.
constexpr int file_named(char c)
{
    return c >= 'a' && c <= 'h' ? c - 'a' : -1;
}
constexpr int rank_named(char c)
{
    return c >= '1' && c <= '8' ? c - '1' : -1;
}
constexpr int square_named(const char *text)
{
    return file_named(text[0]) >= 0 && rank_named(text[1]) >= 0
               ? make_square(file_named(text[0]), rank_named(text[1]))
               : -1;
}

// "e4" for square 28; appended to *text, for writers of many moves.
std::string square_name(int square);
inline void append_square_name(std::string *text, int square)
{
    *text += static_cast<char>('a' + file_of(square));
    *text += static_cast<char>('1' + rank_of(square));
}
// "knight"; "nothing" for no_piece.
const char *piece_name(piece_type type);
// "white" or "black".
const char *color_name(color side);

// The letter SAN gives a piece (N, B, R, Q, K; P for a pawn), and the
// piece of a SAN piece letter (upper case only; no_piece for any other).
// Inline: SAN readers ask for every move they read.
constexpr char san_letter(piece_type type)
{
    return "?PNBRQK"[type];
}
constexpr piece_type piece_of_san_letter(char letter)
{
    switch (letter) {
    case 'N': return knight;
    case 'B': return bishop;
    case 'R': return rook;
    case 'Q': return queen;
    case 'K': return king;
    default: return no_piece;
    }
}

// Promotion letters, as SAN writes them after '=' (upper case) and the
// coordinate form after the squares (lower case): q, r, b, n. The piece
// of a letter in either case, or no_piece; the lower-case letter of a
// piece, or 0 for no_piece, a pawn or a king.
constexpr piece_type promotion_piece(char letter)
{
    switch (letter) {
    case 'N':
    case 'n': return knight;
    case 'B':
    case 'b': return bishop;
    case 'R':
    case 'r': return rook;
    case 'Q':
    case 'q': return queen;
    default: return no_piece;
    }
}
constexpr char promotion_letter(piece_type type)
{
    return type >= knight && type <= queen ? "??nbrq"[type] : '\0';
}

// The move number written before the move of `ply` (from 0): "1." before
// white's moves; before black's, "1..." where `black_number` asks for it
// (at the start of a line or a variation) and "" elsewhere.
std::string move_number(std::size_t ply, bool black_number);
// The length of the move number that opens `text` ("12." or "3..."):
// digits and then one or more dots; 0 where none does.
inline std::size_t move_number_size(const char *text, std::size_t length)
{
    std::size_t at = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9')
        ++at;
    std::size_t digits = at;
    while (at < length && text[at] == '.')
        ++at;
    return digits > 0 && at > digits ? at : 0;
}

// The coordinate form: from-square, to-square, and a promotion letter in
// lower case (e2e4, e7e8q; castling as the king's move, e1g1). Into
// `text`, for writers of many moves, which has room for the longest:
// its length, 4 or 5.
using CoordinateChars = std::array<char, 5>;
inline std::size_t coordinate_chars(int from, int to, piece_type promotion, CoordinateChars *text)
{
    CoordinateChars &chars = *text;
    chars[0] = static_cast<char>('a' + file_of(from));
    chars[1] = static_cast<char>('1' + rank_of(from));
    chars[2] = static_cast<char>('a' + file_of(to));
    chars[3] = static_cast<char>('1' + rank_of(to));
    chars[4] = promotion_letter(promotion);
    return chars[4] != 0 ? 5 : 4;
}
std::string coordinate_text(int from, int to, piece_type promotion = no_piece);
std::string coordinate_text(const ChessMove &move);

// The coordinate form read: two square names at `text` (its first four
// characters: e2e4), and where `length` is 5 a promotion letter of
// either case (e7e8q, e7e8Q). False, with *move untouched, for any other
// text.
struct CoordinateMove {
    int from = -1;
    int to = -1;
    piece_type promotion = no_piece;
};
inline bool squares_named(const char *text, CoordinateMove *move)
{
    int from = square_named(text);
    int to = square_named(text + 2);
    if (from < 0 || to < 0)
        return false;
    move->from = from;
    move->to = to;
    return true;
}
inline bool read_coordinate_move(const char *text, std::size_t length, CoordinateMove *move)
{
    if (length != 4 && (length != 5 || promotion_piece(text[4]) == no_piece))
        return false;
    CoordinateMove read;
    if (!squares_named(text, &read))
        return false;
    read.promotion = length == 5 ? promotion_piece(text[4]) : no_piece;
    *move = read;
    return true;
}

// A move in 16 bits, for tables and trees of moves:
//
//   bit 15 . 12  11 ...... 6  5 ...... 0
//     promotion   from-square  to-square
//
// A move that promotes to no piece (or is keyed without its piece) has 0
// in the top bits.
using move_key = std::uint16_t;

constexpr move_key make_move_key(int from, int to, piece_type promotion = no_piece)
{
    return static_cast<move_key>((static_cast<unsigned>(promotion) << 12) |
                                 (static_cast<unsigned>(from) << 6) | static_cast<unsigned>(to));
}
constexpr int key_from(move_key key)
{
    return (key >> 6) & 63;
}
constexpr int key_to(move_key key)
{
    return key & 63;
}
constexpr piece_type key_promotion(move_key key)
{
    return static_cast<piece_type>(key >> 12);
}
constexpr move_key key_of(const ChessMove &move)
{
    return make_move_key(move.from, move.to, move.promotion);
}

#endif
