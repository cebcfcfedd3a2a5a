/*
 * Writes squares, pieces, sides, move numbers and moves as text, the coordinate form by way of the
 * header's coordinate_chars.
 */
#include "chess/notation.h"

std::string square_name(int square)
{
    return {static_cast<char>('a' + file_of(square)), static_cast<char>('1' + rank_of(square))};
}

const char *piece_name(piece_type type)
{
    // Indexed by the enum's value, so the order here must follow piece_type.
    static const char *const names[] = {"nothing", "pawn",  "knight", "bishop",
                                        "rook",    "queen", "king"};
    return names[type];
}

const char *color_name(color side)
{
    return side == white ? "white" : "black";
}

std::string move_number(std::size_t ply, bool black_number)
{
    if (ply % 2 == 0)
        return std::to_string(ply / 2 + 1) + ".";
    return black_number ? std::to_string(ply / 2 + 1) + "..." : "";
}

std::string coordinate_text(int from, int to, piece_type promotion)
{
    // The length returned, 4 or 5, keeps a zero last byte out of the string.
    CoordinateChars text{};
    return std::string(text.data(), coordinate_chars(from, to, promotion, &text));
}

std::string coordinate_text(const ChessMove &move)
{
    return coordinate_text(move.from, move.to, move.promotion);
}
