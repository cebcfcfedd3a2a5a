#include "book_check.h"

#include <algorithm>
#include <cstdlib>

#include "board.h"
#include "image_dump.h"

namespace {

constexpr std::size_t classic_move_limit = 99;

// How much of a token a message shows before "...".
constexpr std::size_t shown_token_size = 10;

std::string printable(const unsigned char *bytes, std::size_t size, bool more)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return more ? out + "..." : out;
}

std::string printable_token(const TokenInfo &token)
{
    std::size_t shown = std::min(token.length, shown_token_size);
    return printable(token.head, shown, token.length > shown);
}

std::string plural(long n, const char *word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool is_suffix_char(int c)
{
    // Check, mate and annotation marks: +, #, !, ?, and tabs at the end.
    return c == '+' || c == '#' || c == '!' || c == '?' || c == '\t';
}

// The characters of a move token that decide its reading: as written, or
// as folded where the lenient notation read it.
struct MoveText {
    const unsigned char *chars = nullptr;
    std::size_t known = 0;  // how many of them the token info holds
    std::size_t length = 0; // of the whole token
};

MoveText move_text_of(const TokenInfo &token)
{
    bool lenient = token.reading == reading_lenient;
    MoveText text;
    text.chars = lenient ? token.folded : token.head;
    text.length = lenient ? token.folded_length : token.length;
    // The folded head lost the character that folding dropped.
    text.known = std::min(token.length, token_head_size) - (token.length - text.length);
    return text;
}

bool only_suffix(const MoveText &text, std::size_t from)
{
    if (text.length > text.known)
        return false;
    for (std::size_t i = from; i < text.known; ++i)
        if (!is_suffix_char(text.chars[i]))
            return false;
    return true;
}

// What stands after a move's two squares: a promotion piece (5th
// character q r b n in either case, or '=' and one of them), a letter
// where a promotion piece would be that names none, and what the
// converter drops beyond check, mate and annotation marks.
struct MoveTail {
    piece_type promotion = no_piece;
    int bad_promotion = 0;
    std::string dropped; // printable
};

piece_type promotion_piece(int c)
{
    switch (lower(c)) {
    case 'q': return queen;
    case 'r': return rook;
    case 'b': return bishop;
    case 'n': return knight;
    default: return no_piece;
    }
}

MoveTail tail_of(const MoveText &text)
{
    MoveTail tail;
    std::size_t at = 4;
    if (only_suffix(text, at))
        return tail;
    // A letter counts as the promotion piece only where nothing but marks
    // follows it; otherwise the whole rest is what gets dropped.
    std::size_t letter = at < text.known && text.chars[at] == '=' ? at + 1 : at;
    if (letter < text.known && only_suffix(text, letter + 1)) {
        int c = text.chars[letter];
        if (promotion_piece(c) != no_piece) {
            tail.promotion = promotion_piece(c);
            return tail;
        }
        if (lower(c) == 'k' || lower(c) == 'p' || letter != at) {
            tail.bad_promotion = c;
            return tail;
        }
    }
    std::size_t shown = std::min(text.known - at, shown_token_size);
    tail.dropped = printable(text.chars + at, shown, text.length > at + shown);
    return tail;
}

enum castling_kind : int { castling_none, castling_short, castling_long };

// The castling a move token reads as by the format's o rules.
castling_kind castling_read(const MoveText &text)
{
    if (text.known > 4 && text.chars[4] == 'o')
        return castling_long;
    if (text.known > 0 && text.chars[0] == 'o')
        return castling_short;
    return castling_none;
}

// The castling a token is written as: o-o or o-o-o in any case, with o or
// 0, and check or annotation marks after it.
castling_kind castling_written(const TokenInfo &token)
{
    std::string folded;
    std::size_t known = std::min(token.length, token_head_size);
    if (token.length > known)
        return castling_none;
    for (std::size_t i = 0; i < known; ++i) {
        int c = lower(token.head[i]);
        folded += static_cast<char>(c == '0' ? 'o' : c);
    }
    while (!folded.empty() && is_suffix_char(folded.back()))
        folded.pop_back();
    if (folded == "o-o")
        return castling_short;
    if (folded == "o-o-o")
        return castling_long;
    return castling_none;
}

const char *castling_name(castling_kind kind)
{
    return kind == castling_long ? "long castling" : "short castling";
}

std::string side_name(side_t side)
{
    return side == side_white ? "white" : "black";
}

} // namespace

namespace {

std::string illegal_reason(const Board &board, move_problem problem, int from, int to,
                           const std::string &lost_right)
{
    std::string side = side_name(board.side);
    std::string piece = piece_name(static_cast<piece_type>(std::abs(board.square[from])));
    switch (problem) {
    case move_no_piece: return "no " + side + " piece on " + square_name(from);
    case move_cannot_move_so:
        return "the " + piece + " on " + square_name(from) + " cannot move to " + square_name(to);
    case move_castling_no_right: return "castling without the right: " + lost_right;
    case move_castling_blocked: return "castling with a piece between king and rook";
    case move_castling_out_of_check: return "castling out of check";
    case move_castling_through_check: return "castling through check";
    case move_leaves_king_in_check: return "it leaves the " + side + " king in check";
    case move_legal: break;
    }
    return "legal";
}

// A place in the book, where a diagnostic points.
struct Place {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;
};

Place place_of(const TokenInfo &token)
{
    return {token.offset, token.line, token.column};
}

// Findings about a move that are reported once per opening, with a count.
enum repeated_finding : int {
    finding_no_squares,
    finding_zero_word,
    finding_lenient,
    finding_tab,
    finding_carriage_return,
    finding_dropped_rest,
    finding_read_as_castling,
    finding_bad_promotion,
    finding_kinds,
};

// Walks the book token by token as the converter does, keeping what the
// diagnostics need to know.
class BookChecker {
  public:
    BookChecker(std::size_t size, const std::function<void(const Diagnostic &)> &report,
                CheckSummary *summary)
        : size_(size), report_(report), summary_(summary)
    {
        std::fill(std::begin(first_), std::end(first_), none);
        start_opening();
    }

    void run(BookStream &stream)
    {
        init_square_table();
        for (;;) {
            move_word word = 0;
            int result = read_book_token(stream, &word, side_, &token_);
            if (result == 1) {
                on_move(token_, word);
            } else if (result == 0) {
                on_closing_token(token_);
            } else {
                on_end(token_);
                break;
            }
        }
        flush();
    }

  private:
    void add(const Place &place, diagnostic_kind kind, std::string text)
    {
        pending_.push_back({place.offset, place.line, place.column, kind, std::move(text)});
        if (kind == diagnostic_warning)
            ++summary_->warnings;
        else if (kind == diagnostic_illegal_move)
            ++summary_->illegal_moves;
    }

    // Adds a finding unless the opening has one of its kind already; then
    // it only counts.
    void add_once(repeated_finding finding, const Place &place, diagnostic_kind kind,
                  std::string text)
    {
        if (first_[finding] != none) {
            ++repeats_[finding];
            return;
        }
        first_[finding] = pending_.size();
        add(place, kind, std::move(text));
    }

    // Hands out what has been found so far, in the order of places.
    void flush()
    {
        for (int finding = 0; finding < finding_kinds; ++finding)
            if (repeats_[finding] != 0)
                pending_[first_[finding]].text +=
                    " (and " + std::to_string(repeats_[finding]) + " more like it in this opening)";
        std::stable_sort(
            pending_.begin(), pending_.end(),
            [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
        for (const Diagnostic &diagnostic : pending_)
            report_(diagnostic);
        pending_.clear();
        std::fill(std::begin(first_), std::end(first_), none);
        std::fill(std::begin(repeats_), std::end(repeats_), 0);
    }

    void start_opening()
    {
        moves_ = 0;
        side_ = side_white;
        replaying_ = false;
        for (LostRight &lost : lost_rights_)
            lost = LostRight{};
    }

    void on_move(const TokenInfo &token, move_word word)
    {
        Place place = place_of(token);
        if (split_pending_) {
            add(split_.place, diagnostic_warning, split_.text);
            split_pending_ = false;
        }
        if (moves_ == 0)
            opening_place_ = place;
        ++moves_;
        if (moves_ == classic_move_limit + 1)
            long_place_ = place;

        MoveText text = move_text_of(token);
        castling_kind read = token.reading == reading_none ? castling_none : castling_read(text);
        // Most moves are neither castling nor lenient: spare them the look.
        castling_kind written = read != castling_none || token.reading == reading_lenient
                                    ? castling_written(token)
                                    : castling_none;
        MoveTail tail;
        if (token.reading == reading_none)
            add_once(finding_no_squares, place, diagnostic_warning,
                     "'" + printable_token(token) +
                         "' names no two squares: stored as 0, which ends this opening's "
                         "run; the moves after it are lost");
        else if (word == 0)
            add_once(finding_zero_word, place, diagnostic_warning,
                     "a1a1 is the word 0: it ends this opening's run; the moves after it are "
                     "lost");
        else if (token.reading == reading_lenient && read == written)
            add_once(finding_lenient, place, diagnostic_note,
                     "'" + printable_token(token) + "' read as " + move_text(word) +
                         " (lenient notation)");
        bool misread_castling = read != castling_none && read != written;
        if (misread_castling)
            add_once(finding_read_as_castling, place, diagnostic_warning,
                     "'" + printable_token(token) + "' is read as " + castling_name(read) + " (" +
                         move_text(word) + "): " + castling_rule(read, token));
        if (read == castling_none && token.reading != reading_none && word != 0)
            tail = tail_of(text);
        report_tail(token, word, tail, place);
        if (token.reading == reading_none && token.tab_inside)
            add_tab(token, place);
        replay(token, word, place, tail.promotion, misread_castling);
        side_ = next_side[side_];
    }

    static std::string castling_rule(castling_kind read, const TokenInfo &token)
    {
        if (read == castling_long)
            return "an 'o' as fifth character makes any token long castling";
        if (castling_written(token) == castling_long)
            return "only a lower-case 'o' as fifth character makes long castling";
        return "any token that starts with 'o' is short castling";
    }

    void add_tab(const TokenInfo &token, const Place &place)
    {
        add_once(finding_tab, place, diagnostic_warning,
                 "tab inside the token '" + printable_token(token) +
                     "': only spaces and line feeds separate moves, so this reads as one move");
    }

    // What the converter drops after the move's squares.
    void report_tail(const TokenInfo &token, move_word word, const MoveTail &tail,
                     const Place &place)
    {
        if (tail.bad_promotion != 0) {
            unsigned char letter = static_cast<unsigned char>(tail.bad_promotion);
            add_once(finding_bad_promotion, place, diagnostic_warning,
                     "'" + printable_token(token) + "': '" + printable(&letter, 1, false) +
                         "' names no promotion piece (q, r, b or n); it is replayed as a queen");
        }
        if (tail.dropped.empty())
            return;
        if (token.tab_inside) {
            add_tab(token, place);
        } else if (token.carriage_return_inside) {
            if (!carriage_return_reported_)
                add_once(finding_carriage_return, place, diagnostic_warning,
                         "carriage return inside '" + printable_token(token) +
                             "': the converter drops every carriage return, so '" + tail.dropped +
                             "' runs into this move and is lost; a book whose lines end in a "
                             "lone carriage return (old Mac files) reads as one line: save it "
                             "with LF or CR LF line ends");
            carriage_return_reported_ = true;
        } else {
            add_once(finding_dropped_rest, place, diagnostic_warning,
                     "'" + printable_token(token) + "' reads as " + move_text(word) +
                         " and drops the rest, '" + tail.dropped +
                         "': only spaces and line feeds separate moves");
        }
    }

    // Plays the move on the opening's board; the first illegal one is
    // reported and ends the replay of that opening. A 0 word ends its run
    // in the image, so nothing after it is played either.
    void replay(const TokenInfo &token, move_word word, const Place &place, piece_type promotion,
                bool misread_castling)
    {
        if (moves_ == 1) {
            set_start_position(&board_);
            replaying_ = true;
        }
        if (!replaying_)
            return;
        if (word == 0) {
            replaying_ = false;
            return;
        }
        int from = word >> 8;
        int to = word & 0xFF;
        ChessMove move{};
        move_problem problem = check_move(board_, from, to, promotion, &move);
        if (problem == move_legal) {
            unsigned before = board_.castling;
            piece_type moved = static_cast<piece_type>(std::abs(board_.square[from]));
            make_move(&board_, move);
            if (board_.castling != before)
                note_lost_rights(before, move, moved);
            return;
        }
        std::string reason =
            misread_castling
                ? "'" + printable_token(token) + "' was read as castling, which is not legal here"
                : illegal_reason(board_, problem, from, to, lost_right(from, to));
        add(place, diagnostic_illegal_move,
            "illegal move " + move_text(word) + " (ply " + std::to_string(moves_) + ", " +
                side_name(board_.side) + " to move): " + reason);
        replaying_ = false;
    }

    // Remembers, for each castling right the move took away, why. A right
    // of the side that moved goes with its king's or its rook's move; one of
    // the other side's goes with the capture of a rook on its square.
    void note_lost_rights(unsigned before, const ChessMove &move, piece_type moved)
    {
        unsigned movers =
            board_.side == side_black ? white_short | white_long : black_short | black_long;
        for (unsigned bit = 0; bit < 4; ++bit) {
            unsigned right = 1u << bit;
            if ((before & right) == 0 || (board_.castling & right) != 0)
                continue;
            LostRight &lost = lost_rights_[bit];
            if ((right & movers) == 0)
                lost = {moves_, lost_by_capture, move.to};
            else if (moved == king)
                lost = {moves_, lost_by_king_move, move.from};
            else
                lost = {moves_, lost_by_rook_move, move.from};
        }
    }

    std::string lost_right(int from, int to) const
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

    void on_closing_token(const TokenInfo &token)
    {
        Place place = place_of(token);
        split_pending_ = false;
        bool bang = token.length >= 1 && token.head[0] == '!';
        if (token.length == 0 && token.delimiter == '\n' && !token.first_on_line && moves_ > 0) {
            // Harmless unless moves follow: then they start a new opening.
            split_ = {{token.offset, token.line, token.column - token.spaces_before},
                      "line ends with a space, which ends the opening here; the next line "
                      "starts a new one"};
            split_pending_ = true;
        } else if (bang && !token.first_on_line && (token.length > 1 || token.rest_dropped)) {
            add(place, diagnostic_warning,
                "'!' after moves ends the opening and drops the rest of the line");
        } else if (token.length == 1 && !bang && token.rest_dropped) {
            add(place, diagnostic_warning,
                "single character '" + printable_token(token) +
                    "' ends the opening and drops the rest of the line");
        } else if (token.length == 1 && !bang && !token.first_on_line) {
            split_ = {place, "single character '" + printable_token(token) +
                                 "' ends the opening here; the next line starts a new one"};
            split_pending_ = true;
        }
        if (moves_ > 0)
            store_opening();
    }

    void on_end(const TokenInfo &token)
    {
        bool last_is_move = token.length >= 2 && token.head[0] != '!';
        long dropped = moves_ + (last_is_move ? 1 : 0);
        if (dropped != 0) {
            std::string why =
                carriage_return_reported_
                    ? "the book's lines end in lone carriage returns, which the converter drops, "
                      "so no line feed closes them"
                : token.length >= 1 && token.head[0] == '!'
                    ? "the last '!' line has no line feed after it"
                    : "nothing closes them (end the opening with a '!' line)";
            add(moves_ > 0 ? opening_place_ : place_of(token), diagnostic_warning,
                plural(dropped, "move") + " after the last stored opening " +
                    (dropped == 1 ? "is" : "are") + " dropped: " + why);
        }
        if (token.ended_by_ctrl_z && token.delimiter_offset + 1 < size_) {
            long after = static_cast<long>(size_ - token.delimiter_offset - 1);
            add({token.delimiter_offset, token.line, token.delimiter_column}, diagnostic_warning,
                "Ctrl-Z ends the book here: the " + plural(after, "byte") + " after it " +
                    (after == 1 ? "is" : "are") + " ignored");
        }
    }

    void store_opening()
    {
        if (summary_->openings == opening_count_max)
            add(opening_place_, diagnostic_warning,
                "opening " + std::to_string(opening_count_max + 1) + ": the book holds more than " +
                    std::to_string(opening_count_max) +
                    " openings, so bookconv refuses the whole book and leaves the image as it "
                    "was");
        ++summary_->openings;
        summary_->moves += moves_;
        if (moves_ > static_cast<long>(classic_move_limit))
            add(long_place_, diagnostic_note,
                "opening of " + std::to_string(moves_) +
                    " moves: a consumer built for the classic limit of 99 may not hold it");
        flush();
        start_opening();
    }

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    struct PendingSplit {
        Place place;
        std::string text;
    };

    std::size_t size_;
    const std::function<void(const Diagnostic &)> &report_;
    CheckSummary *summary_;
    TokenInfo token_;
    std::vector<Diagnostic> pending_;
    std::size_t first_[finding_kinds] = {};
    long repeats_[finding_kinds] = {};
    long moves_ = 0;
    side_t side_ = side_white;
    Board board_;
    bool replaying_ = false;
    // How the opening lost each castling right, by the bit's place.
    enum lost_how : int { lost_not, lost_by_king_move, lost_by_rook_move, lost_by_capture };
    struct LostRight {
        long ply = 0;
        lost_how how = lost_not;
        int square = 0; // of the king or rook that moved, or of the capture
    };
    LostRight lost_rights_[4];
    Place opening_place_;
    Place long_place_;
    PendingSplit split_;
    bool split_pending_ = false;
    bool carriage_return_reported_ = false;
};

} // namespace

void check_book(BookStream &stream, std::size_t size,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary)
{
    BookChecker checker(size, report, summary);
    checker.run(stream);
}

void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary)
{
    BookStream stream;
    open_book_memory(stream, data, size);
    check_book(
        stream, size, [out](const Diagnostic &diagnostic) { out->push_back(diagnostic); }, summary);
}

std::string format_summary(const std::string &file, const CheckSummary &summary)
{
    return file + ": " + plural(summary.openings, "opening") + ", " +
           plural(summary.moves, "move") + ", " + plural(summary.warnings, "warning") + ", " +
           plural(summary.illegal_moves, "illegal move") + "\n";
}
