#include "booktool/lib/check/opening_replay.h"

#include <cstdlib>

#include "booktool/lib/book/image.h"
#include "chess/notation.h"

void OpeningReplay::start()
{
    set_start_position(&board_);
    in_check_ = false;
    replaying_ = true;
    for (LostRight &lost : lost_rights_)
        lost = LostRight{};
}

move_problem OpeningReplay::check(move_word word, piece_type promotion, ChessMove *move) const
{
    return check_move(board_, word_from(word), word_to(word), promotion, move, !in_check_);
}

void OpeningReplay::play(const ChessMove &move, const TokenInfo &token, const Place &place,
                         long ply)
{
    if (move.promotion != no_piece && move.promotion != queen)
        batch_->add_once(finding_underpromotion, place, diagnostic_warning,
                         "'" + printable_token(token) +
                             "' is an underpromotion: the image stores only the two squares, "
                             "so the " +
                             piece_name(move.promotion) + " is lost");
    unsigned rights_before = board_.castling;
    auto moved = static_cast<piece_type>(std::abs(board_.square[move.from]));
    make_move(&board_, move);
    in_check_ = gives_check(board_, move);
    if (board_.castling != rights_before)
        note_lost_rights(rights_before, move, moved, ply);
}

void OpeningReplay::refuse(move_word word, move_problem problem, const TokenInfo &token,
                           const MoveReading &reading, const Place &place, long ply)
{
    int from = word_from(word), to = word_to(word);
    std::string reason =
        reading.misread_castling
            ? "'" + printable_token(token) + "' was read as castling, which is not legal here"
        : king_takes_rook(from, to) ? king_takes_rook_fix(from, to)
                                    : illegal_reason(problem, from, to);
    batch_->add(place, diagnostic_illegal_move,
                "illegal move " + move_text(word) + " (ply " + std::to_string(ply) + ", " +
                    color_name(board_.side) + " to move): " + reason);
    replaying_ = false;
}

move_word OpeningReplay::castling_meant(move_word word) const
{
    int from = word_from(word), to = word_to(word);
    if (!king_takes_rook(from, to))
        return 0;
    int king_file = file_of(to) == 7 ? 6 : 2;
    return make_move_word(static_cast<unsigned>(from),
                          static_cast<unsigned>(make_square(king_file, rank_of(from))));
}

std::string OpeningReplay::illegal_reason(move_problem problem, int from, int to) const
{
    std::string side = color_name(board_.side);
    std::string piece = piece_name(static_cast<piece_type>(std::abs(board_.square[from])));
    switch (problem) {
    case move_no_piece: return "no " + side + " piece on " + square_name(from);
    case move_cannot_move_so:
        return "the " + piece + " on " + square_name(from) + " cannot move to " + square_name(to);
    case move_castling_no_right: return "castling without the right: " + lost_right(from, to);
    case move_castling_blocked: return "castling with a piece between king and rook";
    case move_castling_out_of_check: return "castling out of check";
    case move_castling_through_check: return "castling through check";
    case move_leaves_king_in_check: return "it leaves the " + side + " king in check";
    case move_legal: break;
    }
    return "legal";
}

// The castling a king-takes-rook move stands for, to write instead where
// it is legal; else why it is not.
std::string OpeningReplay::king_takes_rook_fix(int from, int to) const
{
    bool short_side = file_of(to) == 7;
    int king_to = make_square(short_side ? 6 : 2, rank_of(from));
    ChessMove castling{};
    move_problem problem = check_move(board_, from, king_to, no_piece, &castling, !in_check_);
    if (problem != move_legal)
        return "castling written as king takes rook, and " + square_name(from) +
               square_name(king_to) +
               " is not legal either: " + illegal_reason(problem, from, king_to);
    return "castling written as king takes rook; write " + square_name(from) +
           square_name(king_to) + " or " + (short_side ? "o-o" : "o-o-o");
}

// Castling written as the king's move onto its own rook (e1h1), as some
// programs write it: the king on its square, the rook on its corner, and
// the right to castle that way still there.
bool OpeningReplay::king_takes_rook(int from, int to) const
{
    int rank = board_.side == white ? 0 : 7;
    if (from != make_square(4, rank) || board_.square[from] != colored_piece(board_.side, king) ||
        rank_of(to) != rank || (file_of(to) != 0 && file_of(to) != 7) ||
        board_.square[to] != colored_piece(board_.side, rook))
        return false;
    unsigned right = file_of(to) == 7 ? (rank == 0 ? white_short : black_short)
                                      : (rank == 0 ? white_long : black_long);
    return (board_.castling & right) != 0;
}

// Remembers, for each castling right the move took away, why. A right of
// the side that moved goes with its king's or its rook's move; one of the
// other side's goes with the capture of a rook on its square.
void OpeningReplay::note_lost_rights(unsigned before, const ChessMove &move, piece_type moved,
                                     long ply)
{
    unsigned movers = board_.side == black ? white_short | white_long : black_short | black_long;
    for (unsigned bit = 0; bit < 4; ++bit) {
        unsigned right = 1u << bit;
        if ((before & right) == 0 || (board_.castling & right) != 0)
            continue;
        LostRight &lost = lost_rights_[bit];
        if ((right & movers) == 0)
            lost = {ply, lost_by_capture, move.to};
        else if (moved == king)
            lost = {ply, lost_by_king_move, move.from};
        else
            lost = {ply, lost_by_rook_move, move.from};
    }
}

std::string OpeningReplay::lost_right(int from, int to) const
{
    unsigned right = castling_right_used(from, to);
    for (unsigned bit = 0; bit < 4; ++bit) {
        const LostRight &lost = lost_rights_[bit];
        if (right != 1u << bit || lost.how == lost_not)
            continue;
        std::string at = " (ply " + std::to_string(lost.ply) + ")";
        if (lost.how == lost_by_king_move)
            return "the king has moved" + at;
        return "the rook on " + square_name(lost.square) +
               (lost.how == lost_by_capture ? " was captured" : " has moved") + at;
    }
    return "the king or that rook has moved";
}
