#include "book_check.h"

#include <algorithm>
#include <cstdlib>

#include "board.h"
#include "book_reader.h"
#include "image_dump.h"

namespace {

constexpr std::size_t classic_move_limit = 99;

// How much of a token a message shows before "...".
constexpr std::size_t shown_token_size = 6;

std::string printable_token(const TokenInfo &token)
{
    std::string out;
    std::size_t shown = std::min(token.length, shown_token_size);
    for (std::size_t i = 0; i < shown; ++i) {
        unsigned char c = token.head[i];
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (token.length > shown_token_size)
        out += "...";
    return out;
}

// The piece a promotion token names in its fifth character (q r b n in
// either case), read as the converter read the token; none means a queen.
piece_type promotion_of(const TokenInfo &token)
{
    bool lenient = token.reading == reading_lenient;
    const unsigned char *read = lenient ? token.folded : token.head;
    std::size_t length = lenient ? token.folded_length : token.length;
    if (length < 5)
        return no_piece;
    switch (read[4] | 0x20) {
    case 'q': return queen;
    case 'r': return rook;
    case 'b': return bishop;
    case 'n': return knight;
    default: return no_piece;
    }
}

std::string illegal_reason(const Board &board, move_problem problem, int from, int to)
{
    std::string side = board.side == side_white ? "white" : "black";
    std::string piece = piece_name(static_cast<piece_type>(std::abs(board.square[from])));
    switch (problem) {
    case move_no_piece: return "no " + side + " piece on " + square_name(from);
    case move_cannot_move_so:
        return "the " + piece + " on " + square_name(from) + " cannot move to " + square_name(to);
    case move_castling_no_right:
        return "castling without the right: the king or that rook has moved";
    case move_castling_blocked: return "castling with a piece between king and rook";
    case move_castling_out_of_check: return "castling out of check";
    case move_castling_through_check: return "castling through check";
    case move_leaves_king_in_check: return "it leaves the " + side + " king in check";
    case move_legal: break;
    }
    return "legal";
}

std::string plural(long n, const char *word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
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

// Walks the book token by token as the converter does, keeping what the
// diagnostics need to know.
class BookChecker {
  public:
    BookChecker(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary)
        : data_(data), size_(size), out_(out), summary_(summary)
    {
    }

    void run()
    {
        init_square_table();
        BookStream stream;
        open_book_memory(stream, data_, size_);
        for (;;) {
            TokenInfo token;
            move_word word = 0;
            int result = read_book_token(stream, &word, side_, &token);
            if (result == 1) {
                on_move(token, word);
            } else if (result == 0) {
                on_closing_token(token);
            } else {
                on_end(token);
                break;
            }
        }
        std::stable_sort(out_->begin(), out_->end(), [](const Diagnostic &a, const Diagnostic &b) {
            return a.offset < b.offset;
        });
    }

  private:
    void add(const Place &place, diagnostic_kind kind, std::string text)
    {
        out_->push_back({place.offset, place.line, place.column, kind, std::move(text)});
        if (kind == diagnostic_warning)
            ++summary_->warnings;
        else if (kind == diagnostic_illegal_move)
            ++summary_->illegal_moves;
    }

    void on_move(const TokenInfo &token, move_word word)
    {
        Place place = place_of(token);
        if (moves_ == 0)
            opening_place_ = place;
        ++moves_;
        if (moves_ == classic_move_limit + 1)
            long_place_ = place;
        if (token.reading == reading_none)
            add(place, diagnostic_warning,
                "'" + printable_token(token) +
                    "' names no two squares: stored as 0, which ends this opening's "
                    "run; the moves after it are lost");
        else if (word == 0)
            add(place, diagnostic_warning,
                "a1a1 is the word 0: it ends this opening's run; the moves after it are lost");
        else if (token.reading == reading_lenient)
            add(place, diagnostic_note,
                "'" + printable_token(token) + "' read as " + move_text(word) +
                    " (lenient notation)");
        if (token.tab_inside)
            add(place, diagnostic_warning,
                "tab inside the token '" + printable_token(token) +
                    "': only spaces and line feeds separate moves, so this reads as one move");
        replay(token, word, place);
        side_ = next_side[side_];
    }

    // Plays the move on the opening's board; the first illegal one is
    // reported and ends the replay of that opening. A 0 word ends its run
    // in the image, so nothing after it is played either.
    void replay(const TokenInfo &token, move_word word, const Place &place)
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
        move_problem problem = check_move(board_, from, to, promotion_of(token), &move);
        if (problem == move_legal) {
            make_move(&board_, move);
            return;
        }
        add(place, diagnostic_illegal_move,
            "illegal move " + move_text(word) + " (ply " + std::to_string(moves_) + ", " +
                (board_.side == side_white ? "white" : "black") +
                " to move): " + illegal_reason(board_, problem, from, to));
        replaying_ = false;
    }

    void on_closing_token(const TokenInfo &token)
    {
        Place place = place_of(token);
        if (token.length == 0 && token.delimiter == '\n' && !token.first_on_line && moves_ > 0)
            add({token.offset, token.line, token.column - token.spaces_before}, diagnostic_warning,
                "line ends with a space, which ends the opening here; the next line starts a "
                "new one");
        else if (token.length >= 1 && token.head[0] == '!' && !token.first_on_line)
            add(place, diagnostic_warning,
                "'!' after moves ends the opening and drops the rest of the line");
        else if (token.length == 1 && token.head[0] != '!' &&
                 !(token.first_on_line && token.delimiter == '\n'))
            add(place, diagnostic_warning,
                "single character '" + printable_token(token) +
                    "' ends the opening and drops the rest of the line");
        if (moves_ > 0)
            store_opening();
    }

    void on_end(const TokenInfo &token)
    {
        bool last_is_move = token.length >= 2 && token.head[0] != '!';
        long dropped = moves_ + (last_is_move ? 1 : 0);
        if (dropped != 0) {
            std::string why = token.length >= 1 && token.head[0] == '!'
                                  ? "the last '!' line has no line feed after it"
                                  : "nothing closes them (end the opening with a '!' line)";
            add(moves_ > 0 ? opening_place_ : place_of(token), diagnostic_warning,
                plural(dropped, "move") + " after the last stored opening " +
                    (dropped == 1 ? "is" : "are") + " dropped: " + why);
        }
        if (token.ended_by_ctrl_z && token.delimiter_offset + 1 < size_)
            add({token.delimiter_offset, token.line, token.delimiter_column}, diagnostic_warning,
                "Ctrl-Z ends the book here: the " +
                    plural(static_cast<long>(size_ - token.delimiter_offset - 1), "byte") +
                    " after it are ignored");
    }

    void store_opening()
    {
        if (summary_->openings == opening_count_max)
            add(opening_place_, diagnostic_warning,
                "opening " + std::to_string(opening_count_max + 1) + ": a book may hold at most " +
                    std::to_string(opening_count_max) + " openings; bookconv refuses this one");
        ++summary_->openings;
        summary_->moves += moves_;
        if (moves_ > static_cast<long>(classic_move_limit))
            add(long_place_, diagnostic_note,
                "opening of " + std::to_string(moves_) +
                    " moves: a consumer built for the classic limit of 99 may not hold it");
        moves_ = 0;
        side_ = side_white;
    }

    const unsigned char *data_;
    std::size_t size_;
    std::vector<Diagnostic> *out_;
    CheckSummary *summary_;
    long moves_ = 0;
    side_t side_ = side_white;
    Board board_;
    bool replaying_ = false;
    Place opening_place_;
    Place long_place_;
};

} // namespace

void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary)
{
    BookChecker checker(data, size, out, summary);
    checker.run();
}

std::string format_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics)
{
    std::string out;
    for (const Diagnostic &diagnostic : diagnostics)
        out += file + ":" + std::to_string(diagnostic.line) + ":" +
               std::to_string(diagnostic.column) +
               (diagnostic.kind == diagnostic_note ? ": note: " : ": warning: ") + diagnostic.text +
               "\n";
    return out;
}
