#include "chess/san.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "chess/notation.h"

namespace {

bool is_file(char c)
{
    return file_named(c) >= 0;
}

bool is_rank(char c)
{
    return rank_named(c) >= 0;
}

bool reaches_last_rank(const Board &board, int from, int to)
{
    return std::abs(board.square[from]) == pawn && (rank_of(to) == 0 || rank_of(to) == 7);
}

const char *castling_reason(move_problem problem)
{
    switch (problem) {
    case move_castling_no_right: return "the king or that rook has moved, or the rook is gone";
    case move_castling_blocked: return "a piece stands between king and rook";
    case move_castling_out_of_check: return "the king is in check";
    case move_castling_through_check: return "the king would pass an attacked square";
    case move_leaves_king_in_check: return "the king would land in check";
    default: return "the king cannot castle that way";
    }
}

move_text_status read_castling(const Board &board, bool long_side, ChessMove *move,
                               std::string *reason)
{
    int rank = board.side == white ? 0 : 7;
    int from = make_square(4, rank);
    int to = make_square(long_side ? 2 : 6, rank);
    if (board.square[from] != colored_piece(board.side, king)) {
        *reason = std::string("the ") + color_name(board.side) + " king is not on its square";
        return move_text_illegal;
    }
    move_problem problem = check_move(board, from, to, no_piece, move);
    if (problem == move_legal)
        return move_text_ok;
    *reason = castling_reason(problem);
    return move_text_illegal;
}

move_text_status check_promotion(const Board &board, int from, int to, piece_type promotion,
                                 std::string *reason)
{
    bool promotes = reaches_last_rank(board, from, to);
    if (promotes && promotion == no_piece) {
        *reason = "a pawn reaching the last rank needs a promotion piece";
        return move_text_illegal;
    }
    if (!promotes && promotion != no_piece) {
        *reason = "only a pawn reaching the last rank promotes";
        return move_text_illegal;
    }
    return move_text_ok;
}

move_text_status read_coordinates(const Board &board, const CoordinateMove &coordinates,
                                  ChessMove *move, std::string *reason)
{
    int from = coordinates.from;
    int to = coordinates.to;
    piece_type promotion = coordinates.promotion;
    if (board.square[from] == 0 || (board.square[from] > 0) != (board.side == white)) {
        *reason =
            std::string("no ") + color_name(board.side) + " piece stands on " + square_name(from);
        return move_text_illegal;
    }
    if (check_promotion(board, from, to, promotion, reason) != move_text_ok)
        return move_text_illegal;
    move_problem problem = check_move(board, from, to, promotion, move);
    if (problem == move_legal)
        return move_text_ok;
    if (problem == move_leaves_king_in_check)
        *reason = std::string("it leaves the ") + color_name(board.side) + " king in check";
    else if (castling_right_used(from, to) != 0 && std::abs(board.square[from]) == king)
        *reason = castling_reason(problem);
    else
        *reason = std::string("the ") +
                  piece_name(static_cast<piece_type>(std::abs(board.square[from]))) + " on " +
                  square_name(from) + " cannot move to " + square_name(to);
    return move_text_illegal;
}

// What a SAN move says: the piece, what is known of its square, where it
// goes and what it becomes.
struct SanPattern {
    piece_type piece = pawn;
    int from_file = -1;
    int from_rank = -1;
    int to = -1;
    piece_type promotion = no_piece;
};

bool parse_san(const char *text, std::size_t length, SanPattern *pattern)
{
    std::size_t begin = 0;
    std::size_t end = length;
    if (end > 0 && piece_of_san_letter(text[0]) != no_piece) {
        pattern->piece = piece_of_san_letter(text[0]);
        begin = 1;
    }
    if (end - begin >= 3 && text[end - 2] == '=' && promotion_piece(text[end - 1]) != no_piece) {
        pattern->promotion = promotion_piece(text[end - 1]);
        end -= 2;
    } else if (pattern->piece == pawn && end - begin >= 3 && is_rank(text[end - 2]) &&
               piece_of_san_letter(text[end - 1]) != no_piece) {
        pattern->promotion = promotion_piece(text[end - 1]);
        end -= 1;
    }
    if (end - begin < 2 || !is_file(text[end - 2]) || !is_rank(text[end - 1]))
        return false;
    pattern->to = square_named(text + end - 2);
    end -= 2;
    if (end > begin && (text[end - 1] == 'x' || text[end - 1] == ':' || text[end - 1] == '-'))
        --end;
    if (end > begin && is_file(text[begin]))
        pattern->from_file = file_named(text[begin++]);
    if (end > begin && is_rank(text[begin]))
        pattern->from_rank = rank_named(text[begin++]);
    if (begin != end || pattern->promotion == king)
        return false;
    // A pawn's move names its file only when it captures, but a pawn's
    // origin square (e2-e4) is read too.
    return pattern->piece != pawn || pattern->from_rank < 0 || pattern->from_file >= 0;
}

// The squares from which a piece `wanted` of the pattern's kind could
// move to the target by its pattern alone, found by looking back from
// the target: at most one pawn square, the king's, or those of
// pieces_reaching. Up to 8 squares go to `out`; their number.
int candidate_squares(const Board &board, const SanPattern &pattern, int wanted, int out[8])
{
    int to = pattern.to;
    int count = 0;
    auto take = [&](int file, int rank) {
        if (file < 0 || file > 7 || rank < 0 || rank > 7)
            return -1;
        int square = make_square(file, rank);
        if (board.square[square] == wanted)
            out[count++] = square;
        return square;
    };
    int file = file_of(to), rank = rank_of(to);
    switch (pattern.piece) {
    case pawn: {
        int back = board.side == white ? -1 : 1;
        if (pattern.from_file != file) {
            take(pattern.from_file, rank + back);
        } else if (rank + back >= 0 && rank + back <= 7) {
            int one = make_square(file, rank + back);
            bool double_step_rank = rank == (board.side == white ? 3 : 4);
            if (board.square[one] == wanted)
                out[count++] = one;
            else if (board.square[one] == 0 && double_step_rank)
                take(file, rank + 2 * back);
        }
        break;
    }
    case king:
        if (board.king[board.side] >= 0 && board.square[board.king[board.side]] == wanted)
            out[count++] = board.king[board.side];
        break;
    default:
        for (std::uint64_t reaching = pieces_reaching(board, to, wanted); reaching != 0;
             reaching &= reaching - 1)
            out[count++] = lowest_square(reaching);
        break;
    }
    return count;
}

std::string pieces_plural(color side, piece_type type)
{
    return std::string(color_name(side)) + " " + piece_name(type) + "s";
}

// Writes a move that is no castling field by field: a move built in a
// local and then copied whole is read back in one wide load right after
// its fields were stored one by one, which waits for the stores.
void set_move(ChessMove *move, int from, int to, piece_type promotion, bool en_passant)
{
    move->from = from;
    move->to = to;
    move->promotion = promotion;
    move->castling = false;
    move->en_passant = en_passant;
}

// Whether `candidate`, which follows its piece's rules, leaves the king
// in check; the quick answer where the king is known to be safe now.
bool exposes_king(const Board &board, const ChessMove &candidate, bool not_in_check)
{
    if (not_in_check && !may_expose_king(board, candidate))
        return false;
    return leaves_king_in_check(board, candidate);
}

// A pawn's move from `from` to the pattern's target, if its rules allow
// it. The look back from the target found `from` one step behind it (two
// from the pawns' first rank, over an empty square) on the file the
// pattern names.
move_problem pawn_move(const Board &board, int from, const SanPattern &pattern, bool not_in_check,
                       ChessMove *move)
{
    int to = pattern.to;
    ChessMove candidate{};
    candidate.from = from;
    candidate.to = to;
    int target = board.square[to];
    // A pawn moves ahead onto an empty square, or takes one file aside: an
    // enemy piece, or en passant onto the square a pawn passed.
    bool captures = file_of(from) != file_of(to);
    bool allowed = captures ? std::abs(file_of(from) - file_of(to)) == 1 &&
                                  !belongs_to(board, to, board.side) &&
                                  (target != 0 || to == board.en_passant)
                            : target == 0;
    if (!allowed)
        return move_cannot_move_so;
    candidate.en_passant = captures && target == 0;
    if (rank_of(to) == 0 || rank_of(to) == 7)
        candidate.promotion = pattern.promotion == no_piece ? queen : pattern.promotion;
    if (exposes_king(board, candidate, not_in_check))
        return move_leaves_king_in_check;
    set_move(move, from, to, candidate.promotion, candidate.en_passant);
    return move_legal;
}

move_text_status read_san(const Board &board, const char *text, std::size_t length, ChessMove *move,
                          std::string *reason, bool not_in_check)
{
    SanPattern pattern;
    if (!parse_san(text, length, &pattern)) {
        *reason = "it is not a move";
        return move_text_unreadable;
    }
    // A pawn that does not capture stays on its file: d5 is never exd5.
    if (pattern.piece == pawn && pattern.from_file < 0)
        pattern.from_file = file_of(pattern.to);
    int wanted = colored_piece(board.side, pattern.piece);
    int candidates[8];
    int candidate_count = candidate_squares(board, pattern, wanted, candidates);
    int origins[8];
    int origin_count = 0;
    bool pinned = false;
    bool promotion_fault = false;
    for (int c = 0; c < candidate_count; ++c) {
        int from = candidates[c];
        if ((pattern.from_file >= 0 && file_of(from) != pattern.from_file) ||
            (pattern.from_rank >= 0 && rank_of(from) != pattern.from_rank))
            continue;
        ChessMove candidate{};
        move_problem problem = move_legal;
        if (pattern.piece == king) {
            problem = check_move(board, from, pattern.to, pattern.promotion, &candidate);
        } else if (pattern.piece == pawn) {
            problem = pawn_move(board, from, pattern, not_in_check, &candidate);
        } else if (belongs_to(board, pattern.to, board.side)) {
            problem = move_cannot_move_so; // its own piece stands there
        } else {
            // The look back from the target found the way free.
            candidate.from = from;
            candidate.to = pattern.to;
            if (exposes_king(board, candidate, not_in_check))
                problem = move_leaves_king_in_check;
        }
        if (problem == move_leaves_king_in_check)
            pinned = true;
        if (problem != move_legal)
            continue;
        // Only a pawn's move to the last rank, or a move that names a
        // piece, can get the promotion wrong.
        bool may_promote =
            pattern.piece == pawn && (rank_of(pattern.to) == 0 || rank_of(pattern.to) == 7);
        if ((may_promote || pattern.promotion != no_piece) &&
            check_promotion(board, from, pattern.to, pattern.promotion, reason) != move_text_ok) {
            promotion_fault = true;
            continue;
        }
        if (origin_count == 0)
            *move = candidate;
        origins[origin_count++] = from;
    }
    if (origin_count == 1)
        return move_text_ok;
    if (origin_count > 1) {
        // In board order, as a reader scans the board: a1 first.
        for (int i = 1; i < origin_count; ++i)
            for (int j = i; j > 0 && origins[j - 1] > origins[j]; --j)
                std::swap(origins[j - 1], origins[j]);
        *reason = pieces_plural(board.side, pattern.piece) + " on ";
        for (int i = 0; i < origin_count; ++i) {
            if (i > 0)
                *reason += i + 1 == origin_count ? " and " : ", ";
            *reason += square_name(origins[i]);
        }
        *reason += " can all move to " + square_name(pattern.to);
        if (origin_count == 2)
            reason->replace(reason->find(" all "), 5, " both ");
        return move_text_ambiguous;
    }
    if (promotion_fault)
        return move_text_illegal;
    if (pinned)
        *reason = std::string("it leaves the ") + color_name(board.side) + " king in check";
    else
        *reason = std::string("no ") + color_name(board.side) + " " + piece_name(pattern.piece) +
                  " can move to " + square_name(pattern.to);
    return move_text_illegal;
}

bool is_suffix(char c)
{
    return c == '+' || c == '#' || c == '!' || c == '?';
}

// "e4", "exd5", "e8=Q", "exd8=Q" (without suffixes): the pattern read
// straight from the text, then the general reader's look back from the
// target and its pawn rules.
bool read_common_pawn_move(const Board &board, const char *text, std::size_t length,
                           bool not_in_check, ChessMove *move)
{
    SanPattern pattern;
    if (length >= 4 && text[length - 2] == '=') {
        pattern.promotion = promotion_piece(text[length - 1]);
        if (pattern.promotion == no_piece)
            return false;
        length -= 2;
    }
    if (length == 2) {
        pattern.to = square_named(text);
        pattern.from_file = file_of(pattern.to);
    } else if (length == 4 && is_file(text[0]) && text[1] == 'x') {
        pattern.to = square_named(text + 2);
        pattern.from_file = file_named(text[0]);
    } else {
        return false;
    }
    if (pattern.to < 0)
        return false;
    bool last_rank = rank_of(pattern.to) == (board.side == white ? 7 : 0);
    if (last_rank != (pattern.promotion != no_piece))
        return false; // a promotion missing or out of place: said by the general reader
    int from[8];
    return candidate_squares(board, pattern, colored_piece(board.side, pawn), from) == 1 &&
           pawn_move(board, from[0], pattern, not_in_check, move) == move_legal;
}

// "Nf3", "Nxe5", "Nbd7", "R1e2", "Raxe1", "Kf1", "Kxf2" (without suffixes).
bool read_common_piece_move(const Board &board, piece_type type, const char *text,
                            std::size_t length, bool not_in_check, ChessMove *move)
{
    if (length < 3 || length > 5)
        return false;
    int to = square_named(text + length - 2);
    if (to < 0)
        return false;
    std::size_t origin_end = length - 2;
    if (text[origin_end - 1] == 'x')
        --origin_end;
    int from_file = -1, from_rank = -1;
    if (origin_end == 2) {
        if (type == king)
            return false;
        if (is_file(text[1]))
            from_file = file_named(text[1]);
        else if (is_rank(text[1]))
            from_rank = rank_named(text[1]);
        else
            return false;
    } else if (origin_end != 1) {
        return false;
    }
    if (belongs_to(board, to, board.side))
        return false; // its own piece stands there
    int wanted = colored_piece(board.side, type);
    if (type == king) {
        int from = board.king[board.side];
        return from >= 0 && board.square[from] == wanted &&
               check_move(board, from, to, no_piece, move) == move_legal;
    }
    std::uint64_t candidates = pieces_reaching(board, to, wanted);
    if (from_file >= 0)
        candidates &= std::uint64_t{0x0101010101010101} << from_file;
    if (from_rank >= 0)
        candidates &= std::uint64_t{0xFF} << (8 * from_rank);
    ChessMove candidate{};
    candidate.to = to;
    int found = -1;
    for (; candidates != 0; candidates &= candidates - 1) {
        candidate.from = lowest_square(candidates);
        if (exposes_king(board, candidate, not_in_check))
            continue;
        if (found >= 0)
            return false; // ambiguous: said by the general reader
        found = candidate.from;
    }
    if (found < 0)
        return false;
    set_move(move, found, to, no_piece, false);
    return true;
}

// The forms nearly every move of a database takes, read straight from
// the text: a pawn's push or capture, a piece's move with an origin file
// or rank or none. True with *move where the text names exactly one legal
// move, the move the general reader gives; false for any other text and
// wherever there is doubt, for the general reader to read and, where it
// fails, to say why.
bool read_common_san(const Board &board, const char *text, std::size_t length, bool not_in_check,
                     ChessMove *move)
{
    if (length < 2)
        return false;
    piece_type type = piece_of_san_letter(text[0]);
    if (type == no_piece)
        return is_file(text[0]) && read_common_pawn_move(board, text, length, not_in_check, move);
    return read_common_piece_move(board, type, text, length, not_in_check, move);
}

// Any move text, its suffixes taken off.
move_text_status read_move_text_as_written(const Board &board, const char *text, std::size_t length,
                                           ChessMove *move, std::string *reason, bool not_in_check)
{
    if (length > 0 && (text[0] == 'O' || text[0] == '0' || text[0] == 'o')) {
        auto is = [&](const char *form) {
            return length == std::strlen(form) && std::memcmp(text, form, length) == 0;
        };
        if (is("O-O") || is("0-0") || is("o-o"))
            return read_castling(board, false, move, reason);
        if (is("O-O-O") || is("0-0-0") || is("o-o-o"))
            return read_castling(board, true, move, reason);
    }
    CoordinateMove coordinates;
    if (read_coordinate_move(text, length, &coordinates))
        return read_coordinates(board, coordinates, move, reason);
    return read_san(board, text, length, move, reason, not_in_check);
}

} // namespace

move_text_status read_move_text(const Board &board, const char *text, std::size_t length,
                                ChessMove *move, std::string *reason, bool not_in_check)
{
    while (length > 0 && is_suffix(text[length - 1]))
        --length;
    if (read_common_san(board, text, length, not_in_check, move))
        return move_text_ok;
    return read_move_text_as_written(board, text, length, move, reason, not_in_check);
}

move_text_status read_move_text_in_full(const Board &board, const char *text, std::size_t length,
                                        ChessMove *move, std::string *reason, bool not_in_check)
{
    while (length > 0 && is_suffix(text[length - 1]))
        --length;
    return read_move_text_as_written(board, text, length, move, reason, not_in_check);
}

namespace {

// What SAN must add to tell the move from others of the same piece to
// the same square, into `text`: nothing, the file, the rank, or both.
void add_disambiguation(const Board &board, const ChessMove &move, std::string *text)
{
    // Only pieces of the same kind that could move to the square, found
    // by looking back from it, need the full test. Kings and pawns never
    // need telling apart this way.
    auto type = static_cast<piece_type>(std::abs(board.square[move.from]));
    SanPattern pattern;
    pattern.piece = type;
    pattern.to = move.to;
    int rivals[8];
    int count = candidate_squares(board, pattern, board.square[move.from], rivals);
    bool other = false, same_file = false, same_rank = false;
    for (int i = 0; i < count; ++i) {
        int from = rivals[i];
        ChessMove candidate{};
        if (from == move.from ||
            check_move(board, from, move.to, move.promotion, &candidate) != move_legal)
            continue;
        other = true;
        same_file = same_file || file_of(from) == file_of(move.from);
        same_rank = same_rank || rank_of(from) == rank_of(move.from);
    }
    if (!other)
        return;
    if (!same_file || same_rank)
        *text += static_cast<char>('a' + file_of(move.from));
    if (same_file)
        *text += static_cast<char>('1' + rank_of(move.from));
}

} // namespace

std::string san_text(const Board &board, const ChessMove &move)
{
    Board next = board;
    make_move(&next, move);
    return san_text(board, move, gives_check(next, move));
}

std::string san_text(const Board &board, const ChessMove &move, bool checks)
{
    std::string text;
    auto type = static_cast<piece_type>(std::abs(board.square[move.from]));
    bool capture = board.square[move.to] != 0 || move.en_passant;
    if (move.castling) {
        text = file_of(move.to) == 6 ? "O-O" : "O-O-O";
    } else if (type == pawn) {
        if (capture) {
            text += static_cast<char>('a' + file_of(move.from));
            text += 'x';
        }
        append_square_name(&text, move.to);
        if (move.promotion != no_piece) {
            text += '=';
            text += san_letter(move.promotion);
        }
    } else {
        text += san_letter(type);
        add_disambiguation(board, move, &text);
        if (capture)
            text += 'x';
        append_square_name(&text, move.to);
    }
    if (checks) {
        Board next = board;
        make_move(&next, move);
        text += has_legal_move(next) ? '+' : '#';
    }
    return text;
}

std::string numbered_san(const std::vector<ChessMove> &moves, std::size_t shown)
{
    Board board;
    set_start_position(&board);
    std::string text;
    for (std::size_t ply = 0; ply < moves.size(); ++ply) {
        if (ply == shown) {
            text += " ...";
            break;
        }
        if (!text.empty())
            text += ' ';
        text += move_number(ply, false);
        text += san_text(board, moves[ply]);
        make_move(&board, moves[ply]);
    }
    return text;
}

std::string numbered_san(const Board &start, std::size_t first_ply,
                         const std::vector<ChessMove> &moves)
{
    Board board = start;
    std::string text;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i != 0)
            text += ' ';
        text += move_number(first_ply + i, i == 0);
        text += san_text(board, moves[i]);
        make_move(&board, moves[i]);
    }
    return text;
}
