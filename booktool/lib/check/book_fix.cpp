#include "booktool/lib/check/book_fix.h"

#include <algorithm>
#include <utility>

#include "booktool/lib/book/image.h"
#include "booktool/lib/check/opening_replay.h"
#include "booktool/lib/check/token_findings.h"
#include "chess/notation.h"
#include "chess/san.h"
#include "src/book_reader.h"

namespace {

constexpr char carriage_return = '\r';
constexpr char ctrl_z = '\x1a';
constexpr std::size_t byte_order_mark_size = 3;

bool has_byte_order_mark(const std::string &book)
{
    return book.compare(0, byte_order_mark_size, "\xef\xbb\xbf") == 0;
}

// Where the data ends for the reader: at the first Ctrl-Z, if any.
std::size_t data_end(const std::string &book)
{
    std::size_t start = has_byte_order_mark(book) ? byte_order_mark_size : 0;
    std::size_t stop = book.find(ctrl_z, start);
    return stop == std::string::npos ? book.size() : stop;
}

// Bytes as a change shows them: printable ASCII and the space as they
// are, anything else as \xNN.
std::string shown(const std::string &text)
{
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            out += ' ';
        else
            out += printable(&byte, 1, false);
    }
    return out;
}

std::string change_text(const std::string &before, const std::string &after)
{
    return "'" + shown(before) + "' -> '" + shown(after) + "'";
}

// One change note for edits of one kind: the first's place and how many
// more there are.
void note_changes(const std::string &book, std::size_t first, long more, const std::string &text,
                  std::vector<Diagnostic> *changes)
{
    if (first == std::string::npos)
        return;
    Place place = BookPlaces(book).at(first);
    std::string note = text;
    if (more > 0)
        note += " (and " + std::to_string(more) + " more like it)";
    changes->push_back({first, place.line, place.column, diagnostic_fixed, note});
}

// Whether a line end of `run` carriage returns and a line feed at `at`
// keeps the image as CR LF. The converter drops every other one of them
// and reads the rest as bytes of the line's last token: that token stays
// what it is without them where it is a move of two characters or more
// or starts with '!', or where they were its only byte.
bool crlf_keeps_image(const std::string &book, std::size_t at, std::size_t run)
{
    std::size_t first = has_byte_order_mark(book) ? byte_order_mark_size : 0;
    std::size_t start = at <= first ? at : book.find_last_of(" \n", at - 1);
    start = start == std::string::npos || start < first ? first : std::min(start + 1, at);
    std::size_t length = 0; // as the reader reads it, carriage returns dropped
    for (std::size_t i = start; i < at; i += book[i] == carriage_return ? 2 : 1)
        ++length;
    if (length == 0)
        return run / 2 <= 1;
    return length >= 2 || book[start] == '!' ||
           (book[start] == carriage_return && start + 1 < at && book[start + 1] == '!');
}

// A carriage return that no line feed follows ends a line of an old Mac
// file (a run of them, as many lines), and the converter drops it: each
// becomes a line feed, or a carriage return and a line feed where the
// book ends its lines so elsewhere. A run that a line feed follows is a
// line end already: of two or more (CR CR LF, a file converted twice),
// the converter drops only every other one and reads the rest as bytes
// of the line, so it becomes one CR LF (under keep_image, only where the
// image stays as it was). Lone carriage returns are left under
// keep_image.
void fix_line_ends(const std::string &book, bool keep_image, BookEdits *edits)
{
    std::size_t end = data_end(book);
    bool crlf = book.find("\r\n") < end;
    for (std::size_t at = 0; at < end;) {
        if (book[at] != carriage_return) {
            ++at;
            continue;
        }
        std::size_t run_end = std::min(book.find_first_not_of(carriage_return, at), book.size());
        bool line_feed_after = run_end < book.size() && book[run_end] == '\n';
        if (line_feed_after) {
            if (run_end - at >= 2 && (!keep_image || crlf_keeps_image(book, at, run_end - at)))
                edits->erase(at, run_end - at - 1);
            at = run_end;
            continue;
        }
        for (; at < run_end && !keep_image; ++at) {
            if (crlf)
                edits->insert(at + 1, "\n");
            else
                edits->replace(at, 1, "\n");
        }
        at = run_end;
    }
}

// The notes of the fixes of line ends made: one for lone carriage
// returns, one for CR CR LF, each at the first.
void note_line_ends(const std::string &book, const BookEdits &edits,
                    std::vector<Diagnostic> *changes)
{
    std::size_t first_lone = std::string::npos, first_doubled = std::string::npos;
    long more_lone = 0, more_doubled = 0;
    auto count = [](std::size_t at, std::size_t *first, long *more) {
        if (*first == std::string::npos)
            *first = at;
        else
            ++*more;
    };
    for (const BookEdits::Edit &edit : edits.list()) {
        if (edit.text.empty())
            count(edit.offset, &first_doubled, &more_doubled);
        else
            count(edit.length == 0 ? edit.offset - 1 : edit.offset, &first_lone, &more_lone);
    }
    bool crlf = book.find("\r\n") < data_end(book);
    note_changes(book, first_lone, more_lone, change_text("\r", crlf ? "\r\n" : "\n"), changes);
    note_changes(book, first_doubled, more_doubled, change_text("\r\r\n", "\r\n"), changes);
}

// A move token of the book and its bytes.
struct MoveToken {
    TokenInfo info;
    move_word word = 0;
    std::string text;
};

// The move tokens of `text` read as a book's line, white or black to move
// first as `side`; false unless every token is a move.
bool read_moves(const std::string &text, side_t side, std::vector<MoveToken> *moves)
{
    // A space first, so that bytes of a byte-order mark stay the token's.
    std::string line = " " + text + "\n";
    BookStream stream;
    open_book_memory(stream, reinterpret_cast<const unsigned char *>(line.data()), line.size());
    for (;;) {
        MoveToken move;
        int result = read_book_token(stream, &move.word, side, &move.info);
        if (result == -1)
            return true;
        if (result == 0) {
            if (move.info.length == 0 && move.info.delimiter == '\n')
                continue; // the line's end
            return false;
        }
        move.text = line.substr(move.info.offset, move.info.length);
        moves->push_back(move);
        side = next_side[side];
    }
}

bool is_square_pair(const std::string &text, std::size_t at)
{
    CoordinateMove squares;
    return at + 4 <= text.size() && squares_named(text.data() + at, &squares);
}

// Moves of four square characters run together: the moves; empty for
// any other text.
std::vector<std::string> moves_apart(const std::string &text)
{
    std::vector<std::string> moves;
    if (text.size() < 8 || text.size() % 4 != 0)
        return moves;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        if (!is_square_pair(text, at))
            return {};
        moves.push_back(text.substr(at, 4));
    }
    return moves;
}

std::string lower_case(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The pieces of a token that may be moves written together: its bytes
// split at commas and tabs, a move number ("12.", "3...", "...") taken
// off each, moves of square characters run together (in either case) apart.
// The tabs that end the token go to *trailing, as marks of its last move.
std::vector<std::string> token_pieces(const std::string &text, std::string *trailing)
{
    std::size_t end = text.find_last_not_of('\t') + 1; // text is not all tabs
    *trailing = text.substr(end);
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < end;) {
        std::size_t stop = std::min(text.find_first_of(",\t", start), end);
        std::string piece = text.substr(start, stop - start);
        std::size_t number = move_number_size(piece.data(), piece.size());
        piece.erase(0, number > 0 ? number : std::min(piece.find_first_not_of('.'), piece.size()));
        std::vector<std::string> apart = moves_apart(lower_case(piece));
        if (!apart.empty())
            pieces.insert(pieces.end(), apart.begin(), apart.end());
        else if (!piece.empty())
            pieces.push_back(piece);
        start = stop + 1;
    }
    return pieces;
}

bool all_tabs(const TokenInfo &info, const std::string &text)
{
    return info.reading == reading_none && text.find_first_not_of('\t') == std::string::npos;
}

// A move the converter reads whole, as what it is written as: two squares
// (with at most a promotion letter and marks) or castling, and no word 0.
bool reads_cleanly(const MoveToken &move)
{
    const TokenInfo &info = move.info;
    return move.word != 0 && info.reading != reading_none && !info.tab_inside &&
           !info.carriage_return_inside &&
           (info.tail == tail_none || info.tail == tail_promotion) &&
           (info.castling == castling_none || castling_written(info) == info.castling);
}

// The token in the strict notation where only the lenient one read it,
// and its promotion letter as the reader reads it (e7e8=N as e7e8n);
// otherwise as it is. Neither changes the move word.
std::string strict_text(const MoveToken &token)
{
    const TokenInfo &info = token.info;
    if (token.word == 0)
        return token.text;
    if (info.reading == reading_lenient) {
        if (info.castling != castling_none)
            return castling_written(info) == info.castling
                       ? (info.castling == castling_long ? "o-o-o" : "o-o")
                       : token.text;
        if (info.tail == tail_none)
            return move_text(token.word);
        if (info.tail == tail_promotion)
            return move_text(token.word) + info.promotion;
        return token.text;
    }
    if (info.reading != reading_strict || info.castling != castling_none ||
        info.tail != tail_promotion)
        return token.text;
    std::size_t letter = token.text[4] == '=' ? 5 : 4;
    if (letter == 4 && token.text[4] == info.promotion)
        return token.text;
    return token.text.substr(0, 4) + info.promotion + token.text.substr(letter + 1);
}

// Where the opening being read stands: the replay of its moves and the
// side to move. Copied to try what moves would do there.
struct OpeningAt {
    explicit OpeningAt(FindingBatch *batch) : replay(batch) {}
    OpeningReplay replay;
    side_t side = side_white;
    bool illegal = false; // one of its moves was refused
};

// A move the reader reads as it is written, with no fix to make: most
// moves.
bool is_plain(const TokenInfo &info)
{
    return info.reading == reading_strict && info.castling == castling_none &&
           info.tail == tail_none && !info.tab_inside;
}

// A piece of a token as one move: as the reader reads it where it reads
// it whole, else as SAN in the opening's position.
bool read_piece(const std::string &piece, const OpeningAt &at, MoveToken *move)
{
    std::vector<MoveToken> read;
    if (read_moves(piece, at.side, &read) && read.size() == 1 && reads_cleanly(read[0])) {
        *move = read[0];
        return true;
    }
    if (!at.replay.replaying())
        return false;
    ChessMove chess{};
    std::string reason;
    if (read_move_text(at.replay.board(), piece.data(), piece.size(), &chess, &reason) !=
        move_text_ok)
        return false;
    read.clear();
    if (!read_moves(coordinate_text(chess), at.side, &read) || read.size() != 1)
        return false;
    *move = read[0];
    return true;
}

// One pass over the book, as the reader reads it once the fixes before
// this move are made: the side to move and the board follow the fixed
// book, so that a move split off a token or an opening joined across a
// line counts where it will stand.
class FixWalk {
  public:
    FixWalk(const std::string &text, const FixOptions &options, BookFix *fix)
        : text_(text), options_(options), fix_(fix), at_(&scratch_)
    {
        crlf_ = text.find("\r\n") != std::string::npos;
    }

    // The edits, over the walked text, and the changes at its offsets.
    BookEdits edits;
    std::vector<Diagnostic> changes;
    // Whole lines that go, line ends and all (offsets and lengths of the
    // walked text): apart from the edits, as the line ends they hold may
    // be ones the fix of line ends wrote or edited.
    struct LineErased {
        std::size_t offset, length;
        std::size_t note; // its change, in `changes`
    };
    std::vector<LineErased> lines_erased;

    void run()
    {
        open_book_memory(stream_, reinterpret_cast<const unsigned char *>(text_.data()),
                         text_.size());
        TokenInfo token;
        for (;;) {
            move_word word = 0;
            int result = read_token(stream_, 0, &word, at_.side, &token);
            if (result == 1)
                on_move(token, word);
            else if (result == 0)
                on_close(token);
            else
                break;
        }
        on_end(token);
    }

  private:
    // A token of `stream`, whose bytes begin at `base` in the text, with
    // its offsets made offsets of the text.
    static int read_token(BookStream &stream, std::size_t base, move_word *word, side_t side,
                          TokenInfo *info)
    {
        int result = read_book_token(stream, word, side, info);
        info->offset += base;
        info->delimiter_offset += base;
        info->line_end_offset += base;
        return result;
    }

    void change(std::size_t offset, std::size_t length, const std::string &after)
    {
        changes.push_back(
            {offset, 0, 0, diagnostic_fixed, change_text(text_.substr(offset, length), after)});
        edits.replace(offset, length, after);
        edited_to_ = std::max(edited_to_, offset + length);
    }

    void on_move(const TokenInfo &info, move_word word)
    {
        if (info.offset < skip_to_)
            return; // on a line that goes, or the rest of a comment
        if (indented_comment(info))
            return;
        if (options_.keep_image && in_old_mac_comment(info.offset)) {
            record(info, word);
            return;
        }
        if (space_close_pending_) {
            // The line went on with moves: where they go on legally, its
            // spaces go, and the opening with them goes on.
            space_close_pending_ = false;
            if (joins_legally(info, word)) {
                join_lines();
            } else {
                store();
                // Castling by the o rules, read for the side the joined
                // line had to move, is white's in a new opening.
                if (info.castling != castling_none)
                    word = make_move_word(static_cast<unsigned>(make_square(4, 0)),
                                          static_cast<unsigned>(make_square(
                                              info.castling == castling_long ? 2 : 6, 0)));
            }
        }
        if (words_.empty()) {
            at_.replay.start();
            at_.illegal = false;
        }
        if (erase_move_number(info))
            return;
        if (info.carriage_return_inside) {
            // Its bytes do not stand together: left as it is.
            record(info, word);
            return;
        }
        if (is_plain(info)) {
            // Most moves: written as they are read, unless as king takes rook.
            move_word castled = record(info, word);
            if (castled != 0)
                change(info.offset, info.length, move_text(castled));
            return;
        }
        MoveToken token{info, word, text_.substr(info.offset, info.length)};
        if (erase_tabs(token))
            return;
        std::string after;
        for (const MoveToken &move : fixed_moves(token, at_)) {
            std::string written = strict_text(move);
            move_word castled = record(move.info, move.word);
            if (castled != 0)
                written = move_text(castled);
            after += (after.empty() ? "" : " ") + written;
        }
        if (after != token.text)
            change(info.offset, info.length, after);
    }

    // A move number standing alone ("1.", "12...", after tabs that stand
    // where spaces do), which the reader
    // takes for a move of word 0 that cuts the opening's run: it goes,
    // with the spaces that part it from the moves before it, or, standing
    // alone on its line, with the whole line, so that no line is left to
    // close the opening or to end it with a space. Only where the moves
    // after it go on legally.
    bool is_move_number(const TokenInfo &info) const
    {
        if (options_.keep_image || info.reading != reading_none || info.carriage_return_inside ||
            info.length > token_head_size)
            return false;
        const auto *head = reinterpret_cast<const char *>(info.head);
        std::size_t tabs = 0;
        while (tabs < info.length && head[tabs] == '\t')
            ++tabs;
        return tabs < info.length &&
               move_number_size(head + tabs, info.length - tabs) == info.length - tabs;
    }

    // What of the text goes with a move number: its bytes and the spaces
    // that part it from the moves before it, or those after it where it
    // starts its line, or its whole line, line end and all, where only
    // spaces and tabs stand with it there (the last line of the data has
    // no line end; tabs before it go as tabs that stand where spaces do).
    // False where it cannot go so: no space parts it from a move before
    // it.
    struct NumberSpan {
        std::size_t begin = 0, length = 0;
        bool whole_line = false; // with its line end
    };
    bool number_span(const TokenInfo &info, NumberSpan *span) const
    {
        if (!span_bytes(info, span))
            return false;
        // Bytes that would open the text then must not read as a mark.
        std::size_t rest = span->begin + span->length;
        return span->begin != 0 || text_.compare(rest, byte_order_mark_size, "\xef\xbb\xbf") != 0;
    }

    bool span_bytes(const TokenInfo &info, NumberSpan *span) const
    {
        std::size_t begin = info.offset, end = info.offset + info.length;
        while (begin > edited_to_ && text_[begin - 1] == ' ')
            --begin;
        // All of its line before it went with move numbers: it goes as the
        // first of the line does.
        bool cleared = !info.first_on_line && begin == edited_to_ && begin == line_cleared_to_;
        if (!info.first_on_line && !cleared) {
            // Spaces that an edit before took count as gone.
            *span = {begin, end - begin, false};
            return begin != info.offset || begin == edited_to_;
        }
        std::size_t after = end;
        while (after < text_.size() && text_[after] == ' ')
            ++after;
        std::size_t blank_end = after; // spaces and tabs, which go with a line
        while (blank_end < text_.size() && (text_[blank_end] == ' ' || text_[blank_end] == '\t'))
            ++blank_end;
        bool line_ends = blank_end == text_.size() || text_[blank_end] == '\n' ||
                         text_[blank_end] == carriage_return;
        if (!line_ends) {
            *span = {info.offset, after - info.offset, false};
            return true;
        }
        after = blank_end;
        std::size_t first = begin;
        while (first > 0 && text_[first - 1] == '\t')
            --first;
        bool line_start = cleared || first == 0 || text_[first - 1] == '\n' ||
                          (first == byte_order_mark_size && has_byte_order_mark(text_));
        if (!line_start)
            return false;
        if (after == text_.size()) {
            *span = {begin, after - begin, false};
            return true;
        }
        while (after < text_.size() && text_[after] == carriage_return)
            ++after;
        if (after >= text_.size() || text_[after] != '\n')
            return false;
        *span = {begin, after + 1 - begin, true};
        return true;
    }

    bool erase_move_number(const TokenInfo &info)
    {
        NumberSpan span;
        if (!is_move_number(info) || !number_span(info, &span) || !at_.replay.replaying() ||
            !goes_on_legally(info.offset, span.whole_line ? span.begin + span.length : 0))
            return false;
        if (!span.whole_line) {
            change(span.begin, span.length, "");
            if (info.first_on_line || span.begin == line_cleared_to_)
                line_cleared_to_ = span.begin + span.length;
            return true;
        }
        changes.push_back({span.begin, 0, 0, diagnostic_fixed,
                           change_text(text_.substr(span.begin, span.length), "")});
        lines_erased.push_back({span.begin, span.length, changes.size() - 1});
        edited_to_ = skip_to_ = span.begin + span.length;
        return true;
    }

    // Whether the moves after the token just read go on legally from
    // where the opening stands, up to what closes them.
    bool goes_on_legally(std::size_t offset, std::size_t skip_to) const
    {
        // The walk goes the way a look ahead went: what it found holds for
        // the tokens it read (so that a line of many move numbers is read
        // ahead once).
        if (offset > known_.from && offset < known_.to)
            return known_.legal;
        OpeningAt trial = at_;
        Ahead ahead = reading_ahead();
        TokenInfo next;
        move_word word = 0;
        bool legal = read_ahead(ahead, trial.side, &next, &word, &skip_to) != 1 ||
                     plays_on(&trial, ahead, next, word, skip_to, &next.offset);
        known_ = {offset, next.offset, legal};
        return legal;
    }

    // The tokens after the one just read, as the walk will read them: the
    // rest of a line after a tab, then the book after that line.
    struct Ahead {
        BookStream line, book;
        bool in_line = false;
    };
    Ahead reading_ahead() const
    {
        Ahead ahead;
        ahead.line = *reading_;
        ahead.book = stream_;
        ahead.in_line = reading_ != &stream_;
        return ahead;
    }

    // The next token ahead that no erased line of a move number holds
    // (one that ends before `*skip_to`).
    int read_ahead(Ahead &ahead, side_t side, TokenInfo *next, move_word *word,
                   const std::size_t *skip_to) const
    {
        for (;;) {
            *word = 0;
            int result = ahead.in_line ? read_token(ahead.line, base_, word, side, next)
                                       : read_token(ahead.book, 0, word, side, next);
            if (result == -1 && ahead.in_line) {
                ahead.in_line = false;
                continue;
            }
            if (result == -1 || next->offset >= *skip_to)
                return result;
        }
    }

    // Whether the move token `next` and the moves after it in `ahead`,
    // as they will be fixed, play on legally from `trial` up to what
    // closes them.
    bool plays_on(OpeningAt *trial, Ahead &ahead, TokenInfo next, move_word word,
                  std::size_t skip_to, std::size_t *stopped_at = nullptr) const
    {
        bool legal = true;
        for (;;) {
            NumberSpan span;
            if (is_move_number(next) && number_span(next, &span)) {
                if (span.whole_line)
                    skip_to = span.begin + span.length;
            } else if (!advance(trial, next, word)) {
                legal = false;
                break;
            }
            if (read_ahead(ahead, trial->side, &next, &word, &skip_to) != 1)
                break;
        }
        if (stopped_at != nullptr)
            *stopped_at = next.offset;
        return legal;
    }

    // A token of tabs only that is no line of its own stands where a space
    // does: it goes, and where it ends a line that the next goes on from,
    // the spaces before it too.
    bool erase_tabs(const MoveToken &token)
    {
        const TokenInfo &info = token.info;
        if (options_.keep_image || !all_tabs(info, token.text) ||
            (info.first_on_line && blank_after(info.offset + info.length)))
            return false;
        if (info.delimiter == ' ') {
            // The last of its line but for spaces: left, as the line's
            // spaces then end it.
            std::size_t rest =
                std::min(text_.find_first_not_of(" \r", info.offset + info.length), text_.size());
            if (rest == text_.size() || text_[rest] == '\n')
                return false;
            erase_blank(info.offset, info.length);
            return true;
        }
        // Ending its line, where the next line's moves go on legally: the
        // spaces before it go too, and the tabs that went before them, and
        // the spaces before those. Elsewhere the line ends with a space,
        // as check reports, and so the opening.
        if (!goes_on_legally(info.offset, 0)) {
            change(info.offset, info.length, "");
            store();
            return true;
        }
        std::size_t stop = info.offset + info.length, begin = info.offset;
        std::size_t floor = edited_to_;
        for (;;) {
            while (begin > floor && text_[begin - 1] == ' ')
                --begin;
            if (begin < stop)
                change(begin, stop - begin, "");
            if (blanks_erased_.empty() || blanks_erased_.back().end != begin)
                return true;
            begin = stop = blanks_erased_.back().begin;
            floor = blanks_erased_.back().floor;
            blanks_erased_.pop_back();
        }
    }

    // Whether `at` stands on a '!' line that a lone carriage return began
    // (as old Mac files end their lines), which --keep-image leaves so:
    // the converter reads it as moves of the line before, but its author
    // wrote a comment. Read on from where the last call stopped.
    bool in_old_mac_comment(std::size_t at)
    {
        for (; mac_scanned_ < at && mac_scanned_ < text_.size(); ++mac_scanned_) {
            char c = text_[mac_scanned_];
            if (c == '\n') {
                mac_comment_ = false;
            } else if (c == carriage_return) {
                std::size_t next = text_.find_first_not_of(' ', mac_scanned_ + 1);
                mac_comment_ = next < text_.size() && text_[next] == '!';
            }
        }
        return mac_comment_;
    }

    // Whether only spaces and tabs stand before `at` on its line.
    bool blank_before(std::size_t at) const
    {
        std::size_t first = at;
        while (first > 0 && (text_[first - 1] == ' ' || text_[first - 1] == '\t'))
            --first;
        return first == 0 || text_[first - 1] == '\n' ||
               (first == byte_order_mark_size && has_byte_order_mark(text_));
    }

    // Whether only spaces and tabs stand from `at` to the end of its line:
    // a line of them stays as it is.
    bool blank_after(std::size_t at) const
    {
        std::size_t end = std::min(text_.find_first_not_of(" \t\r", at), text_.size());
        return end == text_.size() || text_[end] == '\n';
    }

    // A comment line indented by tabs ("\t! Ruy Lopez"), which the reader
    // takes for a move: the tabs go, and the line closes the opening as
    // a '!' line does, the rest of it read no further.
    bool indented_comment(const TokenInfo &info)
    {
        if (options_.keep_image || info.carriage_return_inside || !blank_before(info.offset))
            return false;
        // Its bytes stand together in the text.
        std::size_t end = info.offset + info.length;
        std::size_t tabs = 0;
        while (info.offset + tabs < end && text_[info.offset + tabs] == '\t')
            ++tabs;
        if (tabs == 0 || info.offset + tabs >= end || text_[info.offset + tabs] != '!')
            return false;
        // Where the data ends after it, the '!' closes nothing.
        bool data_end = end >= text_.size() || text_[end] == ctrl_z;
        if (!data_end && text_[end] != ' ' && text_[end] != '\n' && text_[end] != carriage_return)
            return false;
        change(info.offset, tabs, "");
        std::size_t line_end = text_.find('\n', end);
        skip_to_ = line_end == std::string::npos ? text_.size() : line_end + 1;
        if (data_end)
            return true;
        if (space_close_pending_) {
            space_close_pending_ = false;
            store();
        }
        store();
        return true;
    }

    // Tabs that go as spaces that stand where spaces do, and what was
    // edited before them.
    struct BlankErased {
        std::size_t begin, end, floor;
    };
    void erase_blank(std::size_t offset, std::size_t length)
    {
        std::size_t floor = edited_to_;
        change(offset, length, "");
        blanks_erased_.push_back({offset, offset + length, floor});
    }

    // The moves a token that needs more than a new spelling holds, read
    // where the opening stands `from`: the moves it holds written together
    // (apart at commas, tabs and where square characters run together) or
    // a move in SAN, each as the reader or SAN reads it in its place. The
    // token itself where it has no such single reading, or where one of
    // those moves is illegal in a replay that was legal so far.
    std::vector<MoveToken> fixed_moves(const MoveToken &token, const OpeningAt &from) const
    {
        const TokenInfo &info = token.info;
        bool read_whole =
            info.reading != reading_none &&
            (info.tail == tail_none || info.tail == tail_promotion) &&
            (info.castling == castling_none || castling_written(info) == info.castling);
        if (options_.keep_image || read_whole || all_tabs(info, token.text))
            return {token};
        std::string trailing;
        std::vector<std::string> pieces = token_pieces(token.text, &trailing);
        OpeningAt trial = from;
        std::vector<MoveToken> moves;
        for (const std::string &piece : pieces) {
            MoveToken move;
            if (!read_piece(piece, trial, &move))
                return {token};
            // No move split off makes an opening illegal that was legal
            // as far as the reader reads it.
            play_on(&trial, move.info, move.word, 0);
            if (trial.illegal && !from.illegal && from.replay.replaying())
                return {token};
            moves.push_back(move);
        }
        if (moves.empty())
            return {token};
        moves.back().text += trailing;
        return moves;
    }

    // Adds the move to the opening and replays it. Returns the king's
    // move where the move is castling written as king takes rook and
    // castling is legal there, and plays that; else 0.
    move_word record(const TokenInfo &info, move_word word)
    {
        move_word castled = play_on(&at_, info, word, static_cast<long>(words_.size()) + 1);
        words_.push_back(castled != 0 ? castled : word);
        return castled;
    }

    // Plays the move, the opening's move number `ply`, where the opening
    // stands `at`; returns as record() does.
    move_word play_on(OpeningAt *at, const TokenInfo &info, move_word word, long ply) const
    {
        move_word castled = 0;
        OpeningReplay &replay = at->replay;
        if (replay.replaying() && word == 0)
            replay.stop();
        if (replay.replaying()) {
            piece_type promotion =
                info.tail == tail_promotion ? promotion_piece(info.promotion) : no_piece;
            ChessMove move{};
            if (replay.check(word, promotion, &move) != move_legal) {
                castled = options_.keep_image ? 0 : replay.castling_meant(word);
                if (castled == 0 || replay.check(castled, no_piece, &move) != move_legal) {
                    castled = 0;
                    replay.stop();
                    at->illegal = true;
                }
            }
            if (replay.replaying())
                replay.play(move, info, place_of(info), ply);
        }
        at->side = next_side[at->side];
        return castled;
    }

    // Whether the opening goes on legally with this move and the moves
    // after it, read ahead up to what closes them (a 0 word ends what can
    // be known).
    bool joins_legally(const TokenInfo &info, move_word word) const
    {
        if (!at_.replay.replaying())
            return false;
        OpeningAt trial = at_;
        Ahead ahead = reading_ahead();
        return plays_on(&trial, ahead, info, word, 0);
    }

    // Plays a move token as it will be fixed where the opening stands
    // `at`; false once a move is refused.
    bool advance(OpeningAt *at, const TokenInfo &info, move_word word) const
    {
        NumberSpan span;
        if (is_move_number(info) && number_span(info, &span))
            return true;
        if (info.carriage_return_inside || is_plain(info)) {
            play_on(at, info, word, 0);
            return !at->illegal;
        }
        MoveToken token{info, word, text_.substr(info.offset, info.length)};
        if (!options_.keep_image && all_tabs(info, token.text))
            return true;
        for (const MoveToken &move : fixed_moves(token, *at))
            play_on(at, move.info, move.word, 0);
        return !at->illegal;
    }

    // The spaces (and a tab after them) that ended the line go; carriage
    // returns among them stay.
    void join_lines()
    {
        std::string spaces;
        for (std::size_t at = spaces_begin_; at < spaces_end_;) {
            std::size_t run = at;
            while (run < spaces_end_ && text_[run] != carriage_return)
                ++run;
            if (run > at) {
                // Apart from the carriage returns, which the fix of line
                // ends may edit.
                spaces += text_.substr(at, run - at);
                edits.erase(at, run - at);
            }
            at = run + 1;
        }
        changes.push_back({spaces_begin_, 0, 0, diagnostic_fixed, change_text(spaces, "")});
    }

    void store()
    {
        if (!words_.empty())
            fix_->openings.push_back(words_);
        words_.clear();
        at_.side = side_white;
        at_.replay.stop();
        at_.illegal = false;
        scratch_.flush([](const Diagnostic &) {});
    }

    // A tab alone that more of its line follows, which the reader takes
    // for a single character that ends the opening and drops the rest of
    // the line, though it stands where a space does.
    bool is_tab_before_more(const TokenInfo &info) const
    {
        return !options_.keep_image && info.length == 1 && info.head[0] == '\t' &&
               info.rest_dropped;
    }

    // The tab goes, and the rest of its line is read as the reader will
    // read it then: for each such tab on the line, again after it.
    void read_after_tab(TokenInfo tab)
    {
        const auto *data = reinterpret_cast<const unsigned char *>(text_.data());
        for (bool again = true; again;) {
            erase_blank(tab.offset, 1);
            std::size_t begin = tab.offset + 1;
            std::size_t end = tab.line_end_offset;
            if (end < text_.size() && text_[end] == '\n')
                ++end;
            BookStream rest;
            open_book_memory(rest, data + begin, end - begin);
            reading_ = &rest;
            base_ = begin;
            again = false;
            TokenInfo token;
            for (;;) {
                move_word word = 0;
                int result = read_token(rest, begin, &word, at_.side, &token);
                // The rest of the line is read alone: what stood before
                // the tab still stands before its tokens.
                token.first_on_line = token.first_on_line && tab.first_on_line;
                if (result == 1) {
                    on_move(token, word);
                } else if (result == 0 && token.offset >= skip_to_ && is_tab_before_more(token)) {
                    tab = token;
                    again = true;
                    break;
                } else if (result == 0) {
                    on_close(token);
                } else {
                    // Where the data ends, after the line.
                    if (token.length >= 2 && token.head[0] != '!')
                        take_last_move(token);
                    break;
                }
            }
            reading_ = &stream_;
            base_ = 0;
        }
    }

    void on_close(const TokenInfo &info)
    {
        if (info.offset < skip_to_)
            return;
        if (is_tab_before_more(info)) {
            read_after_tab(info);
            return;
        }
        if (space_close_pending_) {
            space_close_pending_ = false;
            store();
        }
        // A move line that ends with a space (or a tab after one): the
        // opening ends there only if the next line does not go on with it.
        bool line_end = info.delimiter == '\n' && !info.first_on_line && !words_.empty();
        bool tab = info.length == 1 && info.head[0] == '\t' && !info.rest_dropped;
        if (!options_.keep_image && line_end && (info.length == 0 || tab)) {
            spaces_end_ = info.offset + info.length;
            spaces_begin_ = info.offset;
            while (spaces_begin_ > edited_to_ &&
                   (text_[spaces_begin_ - 1] == ' ' || text_[spaces_begin_ - 1] == carriage_return))
                --spaces_begin_;
            space_close_pending_ = true;
            return;
        }
        store();
    }

    // The move where the data ends, which the reader gives no word: read
    // again alone. False, and the opening dropped as the converter drops
    // it, where its bytes do not stand together: they are left as they
    // are, and an opening that a line of spaces closed stays closed.
    bool take_last_move(const TokenInfo &last)
    {
        std::vector<MoveToken> moves;
        if (last.carriage_return_inside ||
            !read_moves(text_.substr(last.offset, last.length), at_.side, &moves) ||
            moves.size() != 1) {
            if (space_close_pending_)
                store();
            space_close_pending_ = false;
            words_.clear();
            return false;
        }
        TokenInfo info = moves[0].info;
        info.offset = last.offset;
        info.line = last.line;
        info.column = last.column;
        info.spaces_before = last.spaces_before;
        info.first_on_line = last.first_on_line;
        on_move(info, moves[0].word);
        return true;
    }

    // Moves that nothing closes at the end of the data get a '!' line.
    void on_end(const TokenInfo &last)
    {
        bool last_is_move = last.length >= 2 && last.head[0] != '!';
        // A move after a line that ended with a space joins the opening.
        if (space_close_pending_ && !last_is_move) {
            space_close_pending_ = false;
            store();
        }
        if (last_is_move && !take_last_move(last))
            return;
        if (words_.empty() || options_.keep_image) {
            words_.clear();
            return;
        }
        std::string line_end = crlf_ ? "\r\n" : "\n";
        std::size_t end = last.delimiter_offset;
        bool at_line_start = end == 0 || text_[end - 1] == '\n';
        std::string close = last.length > 0 && !last_is_move ? line_end
                            : at_line_start                  ? "!" + line_end
                                                             : line_end + "!" + line_end;
        changes.push_back({end, 0, 0, diagnostic_fixed, change_text("", close)});
        edits.insert(end, close);
        store();
    }

    const std::string &text_;
    const FixOptions &options_;
    BookFix *fix_;
    BookStream stream_;
    // The stream read now (a line's rest after a tab, or the book) and
    // where its bytes begin in the text.
    BookStream *reading_ = &stream_;
    std::size_t base_ = 0;
    FindingBatch scratch_; // the replay's findings, which check gives later
    OpeningAt at_;
    bool crlf_ = false;
    std::vector<move_word> words_; // of the opening being read, as fixed
    bool space_close_pending_ = false;
    std::size_t spaces_begin_ = 0, spaces_end_ = 0;
    // Where the last edit of the text ends: no edit reaches back over it.
    std::size_t edited_to_ = 0;
    std::size_t skip_to_ = 0; // the end of the last line erased whole
    // Where move numbers that opened a line and went end.
    std::size_t line_cleared_to_ = 0;
    std::vector<BlankErased> blanks_erased_;
    // What the last look ahead found, from the token after `from` to the
    // token at `to`.
    struct Known {
        std::size_t from = 0, to = 0;
        bool legal = false;
    };
    mutable Known known_;
    std::size_t mac_scanned_ = 0;
    bool mac_comment_ = false;
};

} // namespace

BookPlaces::BookPlaces(const std::string &book)
{
    first_line_ = has_byte_order_mark(book) ? byte_order_mark_size : 0;
    for (std::size_t at = first_line_; at < book.size(); ++at) {
        if (book[at] == '\n')
            line_feeds_.push_back(at);
        else if (book[at] == carriage_return)
            carriage_returns_.push_back(at);
    }
}

Place BookPlaces::at(std::size_t offset) const
{
    auto feeds = static_cast<std::size_t>(
        std::lower_bound(line_feeds_.begin(), line_feeds_.end(), offset) - line_feeds_.begin());
    std::size_t line_start = feeds == 0 ? first_line_ : line_feeds_[feeds - 1] + 1;
    line_start = std::min(line_start, offset);
    auto returns = std::lower_bound(carriage_returns_.begin(), carriage_returns_.end(), offset) -
                   std::lower_bound(carriage_returns_.begin(), carriage_returns_.end(), line_start);
    return {offset, feeds + 1, offset - line_start - static_cast<std::size_t>(returns) + 1};
}

namespace {

// The fixes of line ends that stand outside the whole lines the walk of
// the mended text erases; *spans gets those lines in the book as it was,
// line ends and all.
BookEdits line_ends_kept(const std::string &original, const std::string &mended,
                         const BookEdits &line_ends, const std::vector<FixWalk::LineErased> &lines,
                         std::vector<std::pair<std::size_t, std::size_t>> *spans_out)
{
    std::vector<std::pair<std::size_t, std::size_t>> &spans = *spans_out;
    for (const auto &line : lines) {
        std::size_t end = line.offset + line.length;
        spans.emplace_back(line_ends.source_offset(line.offset),
                           end >= mended.size() ? original.size() : line_ends.source_offset(end));
    }
    // Both in the order of the book.
    BookEdits edits;
    std::size_t next = 0;
    for (const BookEdits::Edit &edit : line_ends.list()) {
        // The carriage return the edit mends: a line feed is inserted
        // after it, other edits start at it.
        std::size_t at = edit.length == 0 && edit.offset > 0 ? edit.offset - 1 : edit.offset;
        while (next < spans.size() && spans[next].second <= at)
            ++next;
        bool inside = next < spans.size() && at >= spans[next].first;
        if (!inside)
            edits.replace(edit.offset, edit.length, edit.text);
    }
    return edits;
}

} // namespace

BookFix fix_book(const std::string &original, const FixOptions &options)
{
    BookFix fix;
    BookEdits line_ends;
    fix_line_ends(original, options.keep_image, &line_ends);
    std::string mended = line_ends.empty() ? std::string() : line_ends.apply(original);
    const std::string &text = line_ends.empty() ? original : mended;
    FixWalk walk(text, options, &fix);
    walk.run();
    // The walk's edits over the text whose line ends were mended, made
    // edits over the book as it was.
    if (line_ends.empty()) {
        fix.edits = std::move(walk.edits);
        for (const FixWalk::LineErased &line : walk.lines_erased)
            fix.edits.erase(line.offset, line.length);
    } else {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        fix.edits = line_ends_kept(original, text, line_ends, walk.lines_erased, &spans);
        note_line_ends(original, fix.edits, &fix.changes);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto &span = spans[i];
            fix.edits.erase(span.first, span.second - span.first);
            // Its note shows the line as it was.
            walk.changes[walk.lines_erased[i].note].text =
                change_text(original.substr(span.first, span.second - span.first), "");
        }
        for (const BookEdits::Edit &edit : walk.edits.list()) {
            // The walk edits only bytes of the book as it was, never the
            // line ends written for it: the end is after its last byte.
            std::size_t begin = line_ends.source_offset(edit.offset);
            std::size_t end = edit.length == 0
                                  ? begin
                                  : line_ends.source_offset(edit.offset + edit.length - 1) + 1;
            fix.edits.replace(begin, end - begin, edit.text);
        }
    }
    BookPlaces places(original);
    for (Diagnostic &change : walk.changes) {
        Place place = places.at(line_ends.source_offset(change.offset));
        change.offset = place.offset;
        change.line = place.line;
        change.column = place.column;
        fix.changes.push_back(std::move(change));
    }
    std::stable_sort(fix.changes.begin(), fix.changes.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
    fix.fixed = fix.edits.apply(original);
    return fix;
}

std::vector<Diagnostic> findings_left(const BookFix &fix, CheckSummary *summary)
{
    std::vector<Diagnostic> found;
    check_book(reinterpret_cast<const unsigned char *>(fix.fixed.data()), fix.fixed.size(), &found,
               summary);
    return found;
}
