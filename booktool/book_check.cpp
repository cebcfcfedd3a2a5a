#include "book_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board.h"
#include "book_reader.h"
#include "image_dump.h"

namespace {

constexpr std::size_t classic_move_limit = 99;

std::string printable_token(const TokenInfo &token)
{
    std::string out;
    std::size_t shown = std::min(token.length, token_head_size);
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
    if (token.length > token_head_size)
        out += "...";
    return out;
}

// The piece a promotion token names in its fifth character (q r b n in
// either case), read as the converter read the token; none means a queen.
piece_type promotion_of(const TokenInfo &token)
{
    unsigned char folded[token_head_size] = {};
    const unsigned char *read = token.head;
    std::size_t length = token.length;
    if (token.reading == reading_lenient) {
        length = fold_lenient(token.head, token.length, folded);
        read = folded;
    }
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
    std::string side = board.side == white ? "white" : "black";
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
        // Not make_unique: that would clear the 64 KiB buffer, which a
        // stream over memory never uses.
        std::unique_ptr<BookStream> stream(new BookStream);
        open_book_memory(*stream, data_, size_);
        for (;;) {
            read_plain_run(*stream);
            TokenInfo token;
            move_word word = 0;
            int result = read_book_token_general(*stream, &word, side_, &token);
            std::size_t offset =
                token.start ? static_cast<std::size_t>(token.start - data_) : size_;
            if (result == 1)
                on_move(token, word, offset, stream->next);
            else if (result == 0)
                on_closing_token(token, offset);
            else {
                on_end(token, offset);
                break;
            }
        }
        check_ctrl_z();
        std::stable_sort(out_->begin(), out_->end(), [](const Diagnostic &a, const Diagnostic &b) {
            return a.offset < b.offset;
        });
    }

  private:
    // Common tokens straight from the buffer, as the converter takes them,
    // each seen as the general tokenizer would have seen it.
    void read_plain_run(BookStream &stream)
    {
        constexpr std::size_t room = 1024;
        move_word words[room];
        for (;;) {
            const unsigned char *at = stream.next;
            std::size_t count = read_plain_moves(stream, words, room);
            for (std::size_t i = 0; i < count; ++i, at += plain_move_size) {
                TokenInfo token;
                token.start = at;
                token.length = 4;
                std::memcpy(token.head, at, 4);
                token.delimiter = at[4];
                on_move(token, words[i], static_cast<std::size_t>(at - data_),
                        at + plain_move_size);
            }
            if (count < room)
                return;
        }
    }

    void add(std::size_t offset, diagnostic_kind kind, std::string text)
    {
        out_->push_back({offset, kind, std::move(text)});
        if (kind == diagnostic_warning)
            ++summary_->warnings;
        else if (kind == diagnostic_illegal_move)
            ++summary_->illegal_moves;
    }

    void on_move(const TokenInfo &token, move_word word, std::size_t offset,
                 const unsigned char *after)
    {
        if (moves_ == 0)
            opening_offset_ = offset;
        ++moves_;
        if (moves_ == classic_move_limit + 1)
            long_offset_ = offset;
        if (token.reading == reading_none)
            add(offset, diagnostic_warning,
                "'" + printable_token(token) +
                    "' names no two squares: stored as 0, which ends this opening's "
                    "run; the moves after it are lost");
        else if (word == 0)
            add(offset, diagnostic_warning,
                "a1a1 is the word 0: it ends this opening's run; the moves after it are lost");
        else if (token.reading == reading_lenient)
            add(offset, diagnostic_note,
                "'" + printable_token(token) + "' read as " + move_text(word) +
                    " (lenient notation)");
        // The token's raw bytes run up to its delimiter, the byte before
        // `after`.
        if (after != nullptr && token.start != nullptr && after > token.start &&
            std::memchr(token.start, '\t', static_cast<std::size_t>(after - 1 - token.start)))
            add(offset, diagnostic_warning,
                "tab inside the token '" + printable_token(token) +
                    "': only spaces and line feeds separate moves, so this reads as one move");
        replay(token, word, offset);
        side_ = next_side[side_];
        previous_was_move_on_line_ = token.delimiter == ' ';
        first_on_line_ = token.delimiter == '\n';
    }

    // Plays the move on the opening's board; the first illegal one is
    // reported and ends the replay of that opening. A 0 word ends its run
    // in the image, so nothing after it is played either.
    void replay(const TokenInfo &token, move_word word, std::size_t offset)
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
        add(offset, diagnostic_illegal_move,
            "illegal move " + move_text(word) + " (ply " + std::to_string(moves_) + ", " +
                (board_.side == white ? "white" : "black") +
                " to move): " + illegal_reason(board_, problem, from, to));
        replaying_ = false;
    }

    void on_closing_token(const TokenInfo &token, std::size_t offset)
    {
        if (token.length == 0 && token.delimiter == '\n' && previous_was_move_on_line_ &&
            moves_ > 0)
            add(trailing_space_offset(offset), diagnostic_warning,
                "line ends with a space, which ends the opening here; the next line starts a "
                "new one");
        else if (token.length >= 1 && token.head[0] == '!' && !first_on_line_)
            add(offset, diagnostic_warning,
                "'!' after moves ends the opening and drops the rest of the line");
        else if (token.length == 1 && token.head[0] != '!' &&
                 !(first_on_line_ && token.delimiter == '\n'))
            add(offset, diagnostic_warning,
                "single character '" + printable_token(token) +
                    "' ends the opening and drops the rest of the line");
        if (moves_ > 0)
            store_opening();
        previous_was_move_on_line_ = false;
        first_on_line_ = true;
    }

    void on_end(const TokenInfo &token, std::size_t offset)
    {
        bool last_is_move = token.length >= 2 && token.head[0] != '!';
        long dropped = moves_ + (last_is_move ? 1 : 0);
        if (dropped == 0)
            return;
        std::string why = token.length >= 1 && token.head[0] == '!'
                              ? "the last '!' line has no line feed after it"
                              : "nothing closes them (end the opening with a '!' line)";
        add(moves_ > 0 ? opening_offset_ : offset, diagnostic_warning,
            plural(dropped, "move") + " after the last stored opening " +
                (dropped == 1 ? "is" : "are") + " dropped: " + why);
    }

    void store_opening()
    {
        if (summary_->openings == 32767)
            add(opening_offset_, diagnostic_warning,
                "opening 32768: a book may hold at most 32767 openings; bookconv refuses "
                "this one");
        ++summary_->openings;
        summary_->moves += moves_;
        if (moves_ > static_cast<long>(classic_move_limit))
            add(long_offset_, diagnostic_note,
                "opening of " + std::to_string(moves_) +
                    " moves: a consumer built for the classic limit of 99 may not hold it");
        moves_ = 0;
        side_ = side_white;
    }

    // The first of the spaces that end the line whose line feed is at
    // `line_feed`, carriage returns passed over.
    std::size_t trailing_space_offset(std::size_t line_feed) const
    {
        std::size_t at = line_feed;
        while (at > 0 && (data_[at - 1] == ' ' || data_[at - 1] == '\r'))
            --at;
        while (at < line_feed && data_[at] != ' ')
            ++at;
        return at;
    }

    void check_ctrl_z()
    {
        const void *found = std::memchr(data_, 0x1A, size_);
        if (found == nullptr)
            return;
        std::size_t offset =
            static_cast<std::size_t>(static_cast<const unsigned char *>(found) - data_);
        if (offset + 1 < size_)
            add(offset, diagnostic_warning,
                "Ctrl-Z ends the book here: the " +
                    plural(static_cast<long>(size_ - offset - 1), "byte") +
                    " after it are ignored");
    }

    const unsigned char *data_;
    std::size_t size_;
    std::vector<Diagnostic> *out_;
    CheckSummary *summary_;
    long moves_ = 0;
    side_t side_ = side_white;
    Board board_;
    bool replaying_ = false;
    std::size_t opening_offset_ = 0;
    std::size_t long_offset_ = 0;
    bool first_on_line_ = true;
    bool previous_was_move_on_line_ = false;
};

} // namespace

void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary)
{
    BookChecker checker(data, size, out, summary);
    checker.run();
}

namespace {

// A line and column as format_diagnostics counts them.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

std::size_t text_start(const unsigned char *data, std::size_t size)
{
    bool marked = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    return marked ? 3 : 0;
}

void advance_place(const unsigned char *data, std::size_t from, std::size_t to, TextPlace *place)
{
    for (std::size_t i = from; i < to; ++i) {
        if (data[i] == '\n') {
            ++place->line;
            place->column = 1;
        } else if (data[i] != '\r') {
            ++place->column;
        }
    }
}

} // namespace

std::string format_diagnostics(const std::string &file, const unsigned char *data, std::size_t size,
                               const std::vector<Diagnostic> &diagnostics)
{
    // The diagnostics come sorted, so one pass over the book places them all.
    std::string out;
    TextPlace place;
    std::size_t placed = text_start(data, size);
    for (const Diagnostic &diagnostic : diagnostics) {
        std::size_t to = std::min(diagnostic.offset, size);
        if (to > placed) {
            advance_place(data, placed, to, &place);
            placed = to;
        }
        out += file + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
               (diagnostic.kind == diagnostic_note ? ": note: " : ": warning: ") + diagnostic.text +
               "\n";
    }
    return out;
}
