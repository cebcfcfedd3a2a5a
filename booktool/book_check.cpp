#include "book_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "board.h"
#include "position_key.h"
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

// Positions reached by earlier openings, for transpositions: open
// addressing on the position key, which is already well mixed, in slots
// of 16 bytes, sized once for the book's moves.
class PositionTable {
  public:
    struct Entry {
        std::uint32_t path;    // a hash of the moves that led there
        std::uint32_t opening; // the first opening that reached it
        move_word next;        // the move that opening played from it, or 0
    };

    void reserve(std::size_t positions) { slots_.assign(positions + positions / 2 + 16, Slot{}); }

    // Asks the memory for the slot of `key` ahead of find_or_add, which a
    // table this large would otherwise wait for.
    void prefetch(std::uint64_t key) const
    {
#if defined(__GNUC__)
        if (!slots_.empty())
            __builtin_prefetch(&slots_[slot_of(key == 0 ? 1 : key)]);
#else
        (void)key;
#endif
    }

    // The entry of `key` if some opening reached it (true), else a new one
    // is made of `fresh` (false). Openings past the table's room are not
    // entered.
    bool find_or_add(std::uint64_t key, const Entry &fresh, Entry *found)
    {
        if (fresh.opening > opening_max)
            return false;
        if (count_ * 4 >= slots_.size() * 3)
            grow();
        key = key == 0 ? 1 : key; // 0 marks an empty slot
        for (std::size_t slot = slot_of(key);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
            Slot &at = slots_[slot];
            if (at.key == key) {
                *found = Entry{static_cast<std::uint32_t>(at.data >> 32),
                               static_cast<std::uint32_t>((at.data >> 12) & opening_max),
                               static_cast<move_word>(word_of(at.data & 0xFFF))};
                return true;
            }
            if (at.key == 0) {
                at.key = key;
                at.data = (static_cast<std::uint64_t>(fresh.path) << 32) |
                          (static_cast<std::uint64_t>(fresh.opening) << 12) | packed(fresh.next);
                ++count_;
                return false;
            }
        }
    }

  private:
    static constexpr std::uint32_t opening_max = (1u << 20) - 1;
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2 + 16, Slot{});
        old.swap(slots_);
        for (const Slot &slot : old) {
            if (slot.key == 0)
                continue;
            std::size_t at = slot_of(slot.key);
            while (slots_[at].key != 0)
                at = at + 1 == slots_.size() ? 0 : at + 1;
            slots_[at] = slot;
        }
    }
    std::size_t slot_of(std::uint64_t key) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key >> 32) * slots_.size()) >>
                                        32);
    }
    // A move word in 12 bits: its squares are below 64.
    static std::uint64_t packed(move_word word)
    {
        return static_cast<std::uint64_t>(((word >> 8) << 6) | (word & 0x3F));
    }
    static unsigned word_of(std::uint64_t bits)
    {
        return static_cast<unsigned>(((bits >> 6) << 8) | (bits & 0x3F));
    }
    struct Slot {
        std::uint64_t key;
        std::uint64_t data;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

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

// What the openings share: which opening repeats an earlier one, and
// which is the first moves of another. Openings are compared as the image
// holds them: their words up to the first 0 word. Two words a move are
// kept, for the second question can only be answered once every opening
// is known.
class SharedOpenings {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    // Adds an opening as stored; the first opening it repeats, or none.
    std::uint32_t add(const std::vector<move_word> &words, const Place &place)
    {
        auto index = static_cast<std::uint32_t>(places_.size());
        std::size_t start = words_.size();
        std::size_t length = 0;
        while (length < words.size() && words[length] != 0)
            ++length;
        words_.insert(words_.end(), words.begin(),
                      words.begin() + static_cast<std::ptrdiff_t>(length));
        starts_.push_back(start);
        places_.push_back(place);
        if (length == 0)
            return none;
        auto found = first_of_.emplace(hash_of(index, length), index);
        if (found.second || !same_run(found.first->second, index, length))
            return none;
        return found.first->second;
    }

    const Place &place(std::uint32_t index) const { return places_[index]; }

    struct Contained {
        std::uint32_t opening; // the shorter
        std::uint32_t longer;  // the first opening that goes on from it
        std::size_t moves;
    };
    // Every opening that is the first moves of another, in book order.
    std::vector<Contained> contained() const
    {
        std::vector<std::uint32_t> longer(places_.size(), none);
        for (std::uint32_t index = 0; index < places_.size(); ++index) {
            std::uint64_t hash = hash_start;
            for (std::size_t k = 1; k < length(index); ++k) {
                hash = extend(hash, words_[starts_[index] + k - 1]);
                auto found = first_of_.find(hash);
                if (found == first_of_.end())
                    continue;
                std::uint32_t shorter = found->second;
                if (longer[shorter] == none && length(shorter) == k && same_run(shorter, index, k))
                    longer[shorter] = index;
            }
        }
        std::vector<Contained> found;
        for (std::uint32_t index = 0; index < places_.size(); ++index)
            if (longer[index] != none)
                found.push_back({index, longer[index], length(index)});
        return found;
    }

  private:
    static constexpr std::uint64_t hash_start = 0xcbf29ce484222325ULL;
    static std::uint64_t extend(std::uint64_t hash, move_word word)
    {
        hash = (hash ^ word) * 0x100000001b3ULL;
        return hash ^ (hash >> 29);
    }
    std::size_t length(std::uint32_t index) const
    {
        return (index + 1 < starts_.size() ? starts_[index + 1] : words_.size()) - starts_[index];
    }
    std::uint64_t hash_of(std::uint32_t index, std::size_t length) const
    {
        std::uint64_t hash = hash_start;
        for (std::size_t k = 0; k < length; ++k)
            hash = extend(hash, words_[starts_[index] + k]);
        return hash;
    }
    // Whether the first `length` words of two openings agree: a hash is
    // no proof.
    bool same_run(std::uint32_t a, std::uint32_t b, std::size_t length) const
    {
        auto at = [this](std::uint32_t index) {
            return words_.begin() + static_cast<std::ptrdiff_t>(starts_[index]);
        };
        return std::equal(at(a), at(a) + static_cast<std::ptrdiff_t>(length), at(b));
    }

    std::vector<move_word> words_;
    std::vector<std::size_t> starts_;
    std::vector<Place> places_;
    std::unordered_map<std::uint64_t, std::uint32_t> first_of_;
};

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
    finding_underpromotion,
    finding_transposition,
    finding_kinds,
};

// Walks the book token by token as the converter does, keeping what the
// diagnostics need to know.
class BookChecker {
  public:
    BookChecker(std::size_t size, const CheckOptions &options,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary)
        : size_(size), options_(options), report_(report), summary_(summary)
    {
        std::fill(std::begin(first_), std::end(first_), none);
        // Most moves take five bytes of the book (four and a separator);
        // the table grows should there be more.
        if (options_.transpositions)
            positions_.reserve(size / 5);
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
        report_contained();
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
        words_.clear();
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
        words_.push_back(word);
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
            in_check_ = false;
            replaying_ = true;
            if (options_.transpositions)
                start_positions();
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
        move_problem problem = check_move(board_, from, to, promotion, &move, !in_check_);
        if (options_.transpositions && problem == move_legal)
            visit_position(word, place);
        if (problem == move_legal) {
            if (move.promotion != no_piece && move.promotion != queen)
                add_once(finding_underpromotion, place, diagnostic_warning,
                         "'" + printable_token(token) +
                             "' is an underpromotion: the image stores only the two squares, "
                             "so the " +
                             piece_name(move.promotion) + " is lost");
            Board before = board_;
            piece_type moved = static_cast<piece_type>(std::abs(board_.square[from]));
            make_move(&board_, move);
            in_check_ = gives_check(board_, move);
            if (board_.castling != before.castling)
                note_lost_rights(before.castling, move, moved);
            if (options_.transpositions)
                after_move(before, move, word);
            return;
        }
        std::string reason =
            misread_castling
                ? "'" + printable_token(token) + "' was read as castling, which is not legal here"
            : king_takes_rook(from, to)
                ? king_takes_rook_fix(from, to)
                : illegal_reason(board_, problem, from, to, lost_right(from, to));
        add(place, diagnostic_illegal_move,
            "illegal move " + move_text(word) + " (ply " + std::to_string(moves_) + ", " +
                side_name(board_.side) + " to move): " + reason);
        replaying_ = false;
    }

    // Castling written as the king's move onto its own rook (e1h1), as
    // some programs write it: the king on its square, the rook on its
    // corner, and the right to castle that way still there.
    bool king_takes_rook(int from, int to) const
    {
        int rank = board_.side == side_white ? 0 : 7;
        int king_piece = board_.side == side_white ? king : -king;
        if (from != make_square(4, rank) || board_.square[from] != king_piece ||
            rank_of(to) != rank || (file_of(to) != 0 && file_of(to) != 7) ||
            board_.square[to] != (board_.side == side_white ? rook : -rook))
            return false;
        unsigned right = file_of(to) == 7 ? (rank == 0 ? white_short : black_short)
                                          : (rank == 0 ? white_long : black_long);
        return (board_.castling & right) != 0;
    }

    static std::string king_takes_rook_fix(int from, int to)
    {
        bool short_side = file_of(to) == 7;
        return "castling written as king takes rook; write " + square_name(from) +
               square_name(make_square(short_side ? 6 : 2, rank_of(from))) + " or " +
               (short_side ? "o-o" : "o-o-o");
    }

    void start_positions()
    {
        keys_ = PositionKeys(board_);
        path_ = 0;
        plies_ = 0;
        position_pending_ = false;
    }

    // The position after a legal move waits for the move played from it.
    void after_move(const Board &before, const ChessMove &move, move_word word)
    {
        keys_.update(before, move, board_);
        positions_.prefetch(keys_.key());
        path_ = (path_ ^ word) * 0x01000193u;
        ++plies_;
        position_pending_ = true;
    }

    // Enters the position reached so far, with `next` the move played from
    // it (0 when the opening ends there); notes a transposition into an
    // earlier opening's position that went on differently.
    void visit_position(move_word next, const Place &place)
    {
        if (!position_pending_)
            return;
        position_pending_ = false;
        auto opening = static_cast<std::uint32_t>(summary_->openings);
        PositionTable::Entry earlier{};
        if (!positions_.find_or_add(keys_.key(), {path_, opening, next}, &earlier))
            return;
        if (earlier.opening == opening || earlier.path == path_ || earlier.next == 0 || next == 0 ||
            earlier.next == next)
            return;
        ++summary_->transposed;
        add_once(finding_transposition, place, diagnostic_note,
                 "after ply " + std::to_string(plies_) + " reaches the position of line " +
                     std::to_string(shared_.place(earlier.opening).line) +
                     " by another move order; there " + move_text(earlier.next) + ", here " +
                     move_text(next));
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
        if (options_.transpositions)
            visit_position(0, opening_place_);
        note_repeat();
        if (options_.on_opening) {
            OpeningFacts facts;
            facts.moves = moves_;
            facts.legal = replaying_;
            facts.final_key = facts.legal ? position_key(board_) : 0;
            facts.first_move = words_.empty() ? 0 : words_[0];
            options_.on_opening(facts);
        }
        ++summary_->openings;
        summary_->moves += moves_;
        if (moves_ > static_cast<long>(classic_move_limit))
            add(long_place_, diagnostic_note,
                "opening of " + std::to_string(moves_) +
                    " moves: a consumer built for the classic limit of 99 may not hold it");
        flush();
        start_opening();
    }

    // Whether the opening just stored repeats an earlier one.
    void note_repeat()
    {
        std::uint32_t earlier = shared_.add(words_, opening_place_);
        if (earlier == SharedOpenings::none)
            return;
        ++summary_->repeated;
        add(opening_place_, diagnostic_warning,
            "repeats the opening at line " + std::to_string(shared_.place(earlier).line));
    }

    // The openings that are the first moves of others, known only once the
    // whole book is read: reported last, in the order of their places.
    void report_contained()
    {
        for (const SharedOpenings::Contained &found : shared_.contained()) {
            ++summary_->contained;
            const Place &place = shared_.place(found.opening);
            report_({place.offset, place.line, place.column, diagnostic_note,
                     "is the first " + plural(static_cast<long>(found.moves), "move") +
                         " of the opening at line " +
                         std::to_string(shared_.place(found.longer).line)});
        }
    }

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    struct PendingSplit {
        Place place;
        std::string text;
    };

    std::size_t size_;
    const CheckOptions &options_;
    const std::function<void(const Diagnostic &)> &report_;
    CheckSummary *summary_;
    TokenInfo token_;
    std::vector<Diagnostic> pending_;
    std::size_t first_[finding_kinds] = {};
    long repeats_[finding_kinds] = {};
    long moves_ = 0;
    side_t side_ = side_white;
    Board board_;
    bool in_check_ = false; // the side to move on board_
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
    // Transpositions: the keys of the replayed position and the moves that
    // led there, and every position reached so far.
    PositionKeys keys_{Board{}};
    std::uint32_t path_ = 0;
    long plies_ = 0;
    bool position_pending_ = false;
    PositionTable positions_;
    std::vector<move_word> words_; // of the opening being read
    SharedOpenings shared_;
};

} // namespace

bool check_book(BookStream &stream, std::size_t size, const CheckOptions &options,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary)
{
    BookChecker checker(size, options, report, summary);
    checker.run(stream);
    return !stream.read_failed;
}

void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary, const CheckOptions &options)
{
    BookStream stream;
    open_book_memory(stream, data, size);
    check_book(
        stream, size, options, [out](const Diagnostic &diagnostic) { out->push_back(diagnostic); },
        summary);
}

std::string format_summary(const std::string &file, const CheckSummary &summary,
                           const CheckOptions &options)
{
    std::string line = file + ": " + plural(summary.openings, "opening") + ", " +
                       plural(summary.moves, "move") + ", " + plural(summary.warnings, "warning") +
                       ", " + plural(summary.illegal_moves, "illegal move") + ", " +
                       std::to_string(summary.repeated) + " repeated, " +
                       std::to_string(summary.contained) + " contained";
    if (options.transpositions)
        line += ", " + std::to_string(summary.transposed) + " transposed";
    return line + "\n";
}
