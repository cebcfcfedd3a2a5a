#include "chess/fen.h"

#include <cstdlib>
#include <vector>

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

namespace {

// The text's fields, parted by runs of spaces and tabs.
std::vector<std::string> fields_of(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = text.size();
        fields.push_back(text.substr(start, end - start));
        at = end;
    }
    return fields;
}

// A whole number of at most nine digits, so that it fits any long.
bool short_number(const std::string &text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool castling_field_well_formed(const std::string &field)
{
    if (field == "-")
        return true;
    if (field.empty() || field.size() > 4)
        return false;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (std::string("KQkq").find(field[i]) == std::string::npos ||
            field.find(field[i], i + 1) != std::string::npos)
            return false;
    return true;
}

// The four fields' form, before the board is set from them.
bool fields_well_formed(const std::vector<std::string> &fields, std::string *reason)
{
    if (fields.size() < 4) {
        *reason = "a position needs four fields: the pieces, the side to move, the castling "
                  "rights and the en passant square";
        return false;
    }
    if (fields[1] != "w" && fields[1] != "b") {
        *reason = "the side to move is '" + fields[1] + "', not w or b";
        return false;
    }
    if (!castling_field_well_formed(fields[2])) {
        *reason = "the castling rights are '" + fields[2] + "', not - or some of KQkq, each once";
        return false;
    }
    const std::string &square = fields[3];
    if (square != "-" && (square.size() != 2 || square[0] < 'a' || square[0] > 'h' ||
                          (square[1] != '3' && square[1] != '6'))) {
        *reason = "the en passant square is '" + square +
                  "', not - or a square of the third or sixth rank";
        return false;
    }
    return true;
}

// Each side's king, pawns and pieces as a game can have them.
bool material_possible(const Board &board, color side, std::string *reason)
{
    int count[7] = {};
    for (int square = 0; square < 64; ++square) {
        int piece = board.square[square];
        if (piece == 0 || (piece > 0) != (side == white))
            continue;
        ++count[std::abs(piece)];
        if (std::abs(piece) == pawn && (rank_of(square) == 0 || rank_of(square) == 7)) {
            *reason = std::string("a ") + color_name(side) + " pawn stands on " +
                      square_name(square) + ", on the first or last rank";
            return false;
        }
    }
    std::string name = color_name(side);
    if (count[king] != 1) {
        *reason = name + " has " + std::to_string(count[king]) + " kings, not one";
        return false;
    }
    int promoted = 0;
    for (int type : {knight, bishop, rook})
        promoted += count[type] > 2 ? count[type] - 2 : 0;
    promoted += count[queen] > 1 ? count[queen] - 1 : 0;
    if (count[pawn] > 8 || promoted > 8 - count[pawn]) {
        *reason = name + " has more pawns and pieces than a game can give it";
        return false;
    }
    return true;
}

// Castling rights where the king and that rook stand on their squares.
bool castling_possible(const Board &board, std::string *reason)
{
    struct Right {
        unsigned bit;
        char letter;
        color side;
        int king_square;
        int rook_square;
    };
    const Right rights[] = {{white_short, 'K', white, 4, 7},
                            {white_long, 'Q', white, 4, 0},
                            {black_short, 'k', black, 60, 63},
                            {black_long, 'q', black, 60, 56}};
    for (const Right &right : rights) {
        if ((board.castling & right.bit) == 0 ||
            (board.square[right.king_square] == colored_piece(right.side, king) &&
             board.square[right.rook_square] == colored_piece(right.side, rook)))
            continue;
        *reason = std::string("castling right ") + right.letter + " needs the " +
                  color_name(right.side) + " king on " + square_name(right.king_square) +
                  " and a rook on " + square_name(right.rook_square);
        return false;
    }
    return true;
}

// An en passant square behind a pawn that has just moved two squares:
// on the rank behind it, with the square it came from empty.
bool en_passant_possible(const Board &board, std::string *reason)
{
    int passed = board.en_passant;
    if (passed < 0)
        return true;
    color mover = opponent(board.side);
    int step = mover == white ? 8 : -8;
    int expected_rank = mover == white ? 2 : 5;
    if (rank_of(passed) == expected_rank && board.square[passed] == 0 &&
        board.square[passed - step] == 0 &&
        board.square[passed + step] == colored_piece(mover, pawn))
        return true;
    *reason = "the en passant square is " + square_name(passed) + ", but no " + color_name(mover) +
              " pawn has just moved past it (" + color_name(board.side) + " is to move)";
    return false;
}

// What follows the four fields: FEN's two counters, or EPD's operations.
bool tail_well_formed(const std::vector<std::string> &fields, const std::string &text,
                      PositionText *position, std::string *reason)
{
    std::size_t side = position->board.side == white ? 0 : 1;
    position->ply = side;
    if (fields.size() == 4)
        return true;
    if (short_number(fields[4])) {
        if (fields.size() == 6 && short_number(fields[5]) && std::atol(fields[5].c_str()) > 0) {
            position->ply = static_cast<std::size_t>(std::atol(fields[5].c_str()) - 1) * 2 + side;
            return true;
        }
    } else if (text.find_last_not_of(" \t") == text.rfind(';')) {
        return true;
    }
    *reason = "after the four fields comes FEN's halfmove clock and move number (from 1), or "
              "EPD's operations, each ended by ';'";
    return false;
}

} // namespace

bool read_position_text(const std::string &text, PositionText *position, std::string *reason)
{
    std::vector<std::string> fields = fields_of(text);
    if (!fields_well_formed(fields, reason))
        return false;
    PositionText read;
    if (!set_from_fen(&read.board,
                      fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3])) {
        *reason = "the pieces '" + fields[0] +
                  "' are not eight ranks of eight squares, each a piece letter (PNBRQK, pnbrqk) "
                  "or a number of empty squares";
        return false;
    }
    const Board &board = read.board;
    if (!material_possible(board, white, reason) || !material_possible(board, black, reason) ||
        !castling_possible(board, reason) || !en_passant_possible(board, reason) ||
        !tail_well_formed(fields, text, &read, reason))
        return false;
    if (in_check(board, opponent(board.side))) {
        *reason = std::string("the side not to move, ") + color_name(opponent(board.side)) +
                  ", is in check";
        return false;
    }
    *position = read;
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
    // The square is written only when a legal capture exists, so a text read in with an idle en
    // passant square comes back with "-".
    text += en_passant_capture_legal(board) ? square_name(board.en_passant) : "-";
    return text;
}
