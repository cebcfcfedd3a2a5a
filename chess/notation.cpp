#include "chess/notation.h"

namespace {

// Indexed by piece_type.
constexpr char san_letters[] = "?PNBRQK";
constexpr char promotion_letters[] = "\0\0nbrq\0";

} // namespace

std::string square_name(int square)
{
    const char name[2] = {static_cast<char>('a' + file_of(square)),
                          static_cast<char>('1' + rank_of(square))};
    return std::string(name, 2);
}

const char *piece_name(piece_type type)
{
    static const char *const names[] = {"nothing", "pawn",  "knight", "bishop",
                                        "rook",    "queen", "king"};
    return names[type];
}

const char *color_name(color side)
{
    return side == white ? "white" : "black";
}

char san_letter(piece_type type)
{
    return san_letters[type];
}

piece_type piece_of_san_letter(char letter)
{
    for (int type = knight; type <= king; ++type)
        if (san_letters[type] == letter)
            return static_cast<piece_type>(type);
    return no_piece;
}

piece_type promotion_piece(char letter)
{
    char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    for (int type = knight; type <= queen; ++type)
        if (promotion_letters[type] == lower)
            return static_cast<piece_type>(type);
    return no_piece;
}

char promotion_letter(piece_type type)
{
    return promotion_letters[type];
}

std::string move_number(std::size_t ply, bool black_number)
{
    if (ply % 2 == 0)
        return std::to_string(ply / 2 + 1) + ".";
    return black_number ? std::to_string(ply / 2 + 1) + "..." : "";
}

std::string coordinate_text(int from, int to, piece_type promotion)
{
    std::string text = square_name(from) + square_name(to);
    if (char letter = promotion_letter(promotion))
        text += letter;
    return text;
}

std::string coordinate_text(const ChessMove &move)
{
    return coordinate_text(move.from, move.to, move.promotion);
}
