#include "chess/pgn_lexer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The longest result, 1/2-1/2, and one byte more.
constexpr std::size_t lookback = 8;

// Bytes that end a movetext word: blanks, control bytes and the bytes
// that open or close something.
struct WordBytes {
    bool in_word[256];
    constexpr WordBytes() : in_word()
    {
        for (int c = '!'; c < 256; ++c)
            in_word[c] = true;
        for (char c : "{}()[];\"")
            in_word[static_cast<unsigned char>(c)] = false;
    }
};
constexpr WordBytes word_bytes;

// The bytes that the pass over unwanted moves stops at: line ends, what
// opens or closes something, the bytes of results, and where a byte-order
// mark may start.
struct StructureBytes {
    bool stops[256];
    constexpr StructureBytes() : stops()
    {
        for (char c : "\n\r{}()[;%-/*")
            stops[static_cast<unsigned char>(c)] = true;
        stops[0] = false;
        stops[0xEF] = true; // a byte-order mark's first byte
    }
};
constexpr StructureBytes structure_bytes;

// The bytes a comment in braces ends or has a line end at.
struct CommentBytes {
    bool stops[256];
    constexpr CommentBytes() : stops()
    {
        stops[static_cast<unsigned char>('}')] = true;
        stops[static_cast<unsigned char>('\n')] = true;
        stops[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr CommentBytes comment_bytes;

// The first byte in [at, end) that `stops` marks, or end: four bytes a
// test, as most stretches between stops are long.
inline const unsigned char *first_stop(const unsigned char *at, const unsigned char *end,
                                       const bool *stops)
{
    while (end - at >= 4 && !(stops[at[0]] | stops[at[1]] | stops[at[2]] | stops[at[3]]))
        at += 4;
    while (at != end && !stops[*at])
        ++at;
    return at;
}

const unsigned char *word_end(const unsigned char *at, const unsigned char *end)
{
    while (at != end && word_bytes.in_word[*at])
        ++at;
    return at;
}

bool is_result(std::string_view word)
{
    switch (word[0]) {
    case '*': return word.size() == 1;
    case '1': return word == "1-0" || word == "1/2-1/2";
    case '0': return word == "0-1";
    default: return false;
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A move number at `begin` ("12." or "12...", or no digits or no dots):
// where its digits end and where its dots end.
struct MoveNumber {
    const unsigned char *begin;
    const unsigned char *digits_end;
    const unsigned char *end;
    // White's first move ("1."), not Black's ("1..."), begins a game.
    bool numbers_whites_first_move() const
    {
        return digits_end - begin == 1 && *begin == '1' && end - digits_end == 1;
    }
};

inline MoveNumber move_number_at(const unsigned char *begin, const unsigned char *end)
{
    MoveNumber number{begin, begin, begin};
    while (number.digits_end != end && is_digit(static_cast<char>(*number.digits_end)))
        ++number.digits_end;
    number.end = number.digits_end;
    while (number.end != end && *number.end == '.')
        ++number.end;
    return number;
}

// What may stand in a tag pair: the bytes of a name (letters, digits and
// '_' as the standard has them, and what readers accept beyond them, as
// in [Black-Team "..."]), and the bytes that end a plain value.
struct TagBytes {
    bool in_name[256];
    bool ends_plain_value[256];
    constexpr TagBytes() : in_name(), ends_plain_value()
    {
        for (int c = 0; c < 256; ++c)
            in_name[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '#' ||
                         c == '=' || c == ':';
        for (char c : "\"\\\r\n")
            ends_plain_value[static_cast<unsigned char>(c)] = true;
        ends_plain_value[0] = false;
    }
};
constexpr TagBytes tag_bytes;

bool is_tag_name_byte(int c)
{
    return c >= 0 && c < 256 && tag_bytes.in_name[c];
}

// A comment follows nearly every move of an online game ("{ [%clk
// 0:04:59] }"): its bytes are tested sixteen at a time where the
// processor can.
inline const unsigned char *find_comment_stop(const unsigned char *at, const unsigned char *end)
{
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8('}');
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    for (; end - at >= 16; at += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i stops = _mm_or_si128(
            _mm_cmpeq_epi8(bytes, close),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, carriage_return)));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (found != 0)
            return at + __builtin_ctz(found);
    }
#endif
    return first_stop(at, end, comment_bytes.stops);
}

// Sixteen bytes a test where the processor can: most of a database's
// movetext is passed over when only its first moves are kept.
inline const unsigned char *find_structure_stop(const unsigned char *at, const unsigned char *end)
{
#if defined(__SSE2__)
    auto equal = [](__m128i bytes, char c) {
        return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
    };
    for (; end - at >= 16; at += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i ends = _mm_or_si128(equal(bytes, '\n'), equal(bytes, '\r'));
        __m128i opens = _mm_or_si128(_mm_or_si128(equal(bytes, '{'), equal(bytes, '}')),
                                     _mm_or_si128(equal(bytes, '('), equal(bytes, ')')));
        __m128i escapes = _mm_or_si128(_mm_or_si128(equal(bytes, '['), equal(bytes, ';')),
                                       _mm_or_si128(equal(bytes, '%'), equal(bytes, '\xEF')));
        __m128i results =
            _mm_or_si128(equal(bytes, '-'), _mm_or_si128(equal(bytes, '/'), equal(bytes, '*')));
        __m128i stops = _mm_or_si128(_mm_or_si128(ends, opens), _mm_or_si128(escapes, results));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (found != 0)
            return at + __builtin_ctz(found);
    }
#endif
    return first_stop(at, end, structure_bytes.stops);
}

} // namespace

const unsigned char *comment_stop(const unsigned char *at, const unsigned char *end)
{
    return find_comment_stop(at, end);
}

const unsigned char *structure_stop(const unsigned char *at, const unsigned char *end)
{
    return find_structure_stop(at, end);
}

PgnLexer::PgnLexer(std::FILE *file, std::size_t block_size)
    : own_source_(std::make_unique<FileByteSource>(file)), source_(own_source_.get()),
      block_size_(std::max(block_size, 4 * lookback))
{
    start_reading();
}

PgnLexer::PgnLexer(ByteSource &source, std::size_t block_size)
    : source_(&source), block_size_(std::max(block_size, 4 * lookback))
{
    start_reading();
}

void PgnLexer::start_reading()
{
    block_.reset(new unsigned char[block_size_]);
    if (refill())
        skip_byte_order_mark();
}

PgnLexer::PgnLexer(const unsigned char *data, std::size_t size)
    : start_(data), next_(data), end_(data + size)
{
    skip_byte_order_mark();
}

// A UTF-8 byte-order mark opens some files, and so stands where files
// were joined; it is passed over, not counted in columns. Whether one
// stands at the cursor.
bool PgnLexer::skip_byte_order_mark()
{
    if (end_ - next_ < 3)
        refill();
    if (end_ - next_ < 3 || std::memcmp(next_, "\xEF\xBB\xBF", 3) != 0)
        return false;
    next_ += 3;
    line_start_ += 3;
    return true;
}

// Reads more of the file after the bytes not yet read, keeping the few
// bytes before the cursor that a look back at a result needs.
bool PgnLexer::refill()
{
    if (source_ == nullptr || read_failed_)
        return false;
    std::size_t before = std::min(lookback, static_cast<std::size_t>(next_ - start_));
    const unsigned char *keep = next_ - before;
    // Whether the current line is blank so far is kept for the bytes that
    // leave the block, so that a blank line is told whatever the blocks.
    bool prefix_blank = line_start_ < base_ ? blank_prefix_ : true;
    const unsigned char *line_begin =
        line_start_ < base_
            ? start_
            : start_ + std::min(line_start_ - base_, static_cast<std::size_t>(keep - start_));
    blank_prefix_ =
        prefix_blank && std::all_of(line_begin, keep, [](unsigned char c) { return c <= ' '; });
    auto kept = static_cast<std::size_t>(end_ - keep);
    if (kept > 0)
        std::memmove(block_.get(), keep, kept);
    base_ += static_cast<std::size_t>(keep - start_);
    start_ = block_.get();
    next_ = start_ + before;
    end_ = start_ + kept;
    std::size_t got = source_->read(block_.get() + kept, block_size_ - kept);
    if (got == 0) {
        read_failed_ = !source_->fault().empty();
        source_ = nullptr;
        return false;
    }
    end_ += got;
    return true;
}

// The line ends in [from, to), for the places after them.
void PgnLexer::count_lines(const unsigned char *from, const unsigned char *to)
{
    auto find = [&to](const unsigned char *at, int byte) {
        return static_cast<const unsigned char *>(
            std::memchr(at, byte, static_cast<std::size_t>(to - at)));
    };
    const unsigned char *line_feed = find(from, '\n');
    const unsigned char *carriage_return = find(from, '\r');
    while (line_feed != nullptr || carriage_return != nullptr) {
        bool feed_first =
            carriage_return == nullptr || (line_feed != nullptr && line_feed < carriage_return);
        const unsigned char *at = feed_first ? line_feed : carriage_return;
        line_break(at);
        if (feed_first)
            line_feed = find(at + 1, '\n');
        else
            carriage_return = find(at + 1, '\r');
    }
}

std::size_t line_start_offset(const unsigned char *bytes, std::size_t size, std::size_t line)
{
    std::size_t at = 0;
    for (std::size_t passed = 1; passed < line; ++passed) {
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r')
            ++at;
        if (at == size)
            return size;
        at += bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n' ? 2 : 1;
    }
    return at;
}

std::size_t line_end_count(const unsigned char *bytes, std::size_t size)
{
    // Every line feed ends a line, and so does a carriage return that no
    // line feed follows (the pair is one end, counted at its line feed).
    // Both are counted 255 bytes at a time into a byte, which the compiler
    // turns into byte-wide vector compares: several times std::count's
    // speed, and the thread that cuts the input into pieces counts every
    // byte. Only where there are carriage returns are they looked at again.
    std::size_t feeds = 0, returns = 0;
    for (std::size_t at = 0; at < size;) {
        std::size_t block = std::min(size - at, std::size_t{255});
        std::uint8_t block_feeds = 0, block_returns = 0;
        for (std::size_t k = 0; k < block; ++k) {
            block_feeds = static_cast<std::uint8_t>(block_feeds + (bytes[at + k] == '\n'));
            block_returns = static_cast<std::uint8_t>(block_returns + (bytes[at + k] == '\r'));
        }
        feeds += block_feeds;
        returns += block_returns;
        at += block;
    }
    if (returns == 0)
        return feeds;
    const unsigned char *end = bytes + size;
    for (const auto *at = static_cast<const unsigned char *>(std::memchr(bytes, '\r', size));
         at != nullptr; at = static_cast<const unsigned char *>(
                            std::memchr(at + 1, '\r', static_cast<std::size_t>(end - at - 1))))
        if (at + 1 == end || at[1] != '\n')
            ++feeds;
    return feeds;
}

// A line ends at a line feed, a carriage return and line feed, or a
// carriage return alone (as old Mac files have it): the line feed of a
// pair only moves the line's start past itself.
bool PgnLexer::line_break(const unsigned char *at)
{
    std::size_t at_offset = base_ + static_cast<std::size_t>(at - start_);
    line_start_ = at_offset + 1;
    if (*at == '\n' && at_offset == after_carriage_return_)
        return false;
    if (*at == '\r')
        after_carriage_return_ = at_offset + 1;
    ++line_;
    return true;
}

int PgnLexer::peek()
{
    if (next_ == end_ && !refill())
        return -1;
    return *next_;
}

int PgnLexer::get()
{
    int c = peek();
    if (c < 0)
        return c;
    if (c == '\n' || c == '\r')
        line_break(next_);
    ++next_;
    return c;
}

// Passes over blanks and control bytes; false at the end.
inline bool PgnLexer::skip_blanks()
{
    // Most often one space stands between two words: passed over here,
    // where the call is made, with no loop.
    if (end_ - next_ >= 2 && next_[0] == ' ' && next_[1] > ' ') {
        ++next_;
        return true;
    }
    return skip_blank_run();
}

bool PgnLexer::skip_blank_run()
{
    for (;;) {
        if (next_ == end_ && !refill())
            return false;
        const unsigned char *at = next_;
        const unsigned char *end = end_;
        while (at != end && *at <= ' ') {
            if ((*at == '\n' || *at == '\r') && line_break(at))
                ++blank_run_breaks_;
            ++at;
        }
        next_ = at;
        if (at != end)
            return true;
    }
}

// Up to the line end (a line feed or a carriage return), which stays to
// be read.
void PgnLexer::skip_line()
{
    for (;;) {
        if (next_ == end_ && !refill())
            return;
        next_ = std::find_if(next_, end_, [](unsigned char c) { return c == '\n' || c == '\r'; });
        if (next_ != end_)
            return;
    }
}

void PgnLexer::next(PgnToken *token)
{
    next_token(token);
    finish_token(token);
}

void PgnLexer::finish_token(PgnToken *token)
{
    token->starts_game = token->kind == pgn_word && blank_line_ && numbered_one_;
    blank_line_ = false;
    numbered_one_ = false;
    if (token->kind != pgn_end)
        token_end_ = offset();
}

// Whether the line that ends at `at` holds only blanks.
bool PgnLexer::blank_line_ends(const unsigned char *at) const
{
    bool blank_before = line_start_ < base_ ? blank_prefix_ : true;
    const unsigned char *from = line_start_ < base_ ? start_ : start_ + (line_start_ - base_);
    return blank_before && std::all_of(from, at, [](unsigned char c) { return c <= ' '; });
}

// A move number standing alone ("12." or "12..."), as read_word would
// pass over it, passed over without making a word of it: there is one
// before every move or two. False, the cursor unmoved, for any other word
// and for one the block may cut, which read_word then reads.
inline bool PgnLexer::skip_move_number()
{
    MoveNumber number = move_number_at(next_, end_);
    if (number.end == number.digits_end || number.end == end_ || word_bytes.in_word[*number.end])
        return false;
    numbered_one_ = number.numbers_whites_first_move();
    next_ = number.end;
    return true;
}

void PgnLexer::next_token(PgnToken *token)
{
    // Where the token starts, set only for what is returned: most of what
    // is passed over on the way (move numbers, comments) needs none.
    auto place = [this, token] {
        token->line = line_;
        token->column = column();
        token->text = {};
        token->value = {};
    };
    for (;;) {
        bool more = skip_blanks();
        if (blank_run_breaks_ >= 2)
            blank_line_ = true;
        if (!more) {
            place();
            token->kind = pgn_end;
            return;
        }
        if (*next_ == 0xEF && skip_byte_order_mark())
            continue; // files joined into one have it at their starts
        blank_run_breaks_ = 0;
        switch (*next_) {
        case '%':
            if (column() == 1) {
                skip_line();
                continue;
            }
            break;
        case ';': skip_line(); continue;
        case '{':
            place(); // an unclosed comment is a fault where it opens
            ++next_;
            skip_comment(token);
            if (token->kind == pgn_fault)
                return;
            continue;
        case '}':
            place();
            ++next_;
            token->kind = pgn_fault;
            token->text = "'}' closes no comment";
            return;
        case '[':
            place();
            ++next_;
            read_tag(token);
            return;
        case '(':
            place();
            ++next_;
            token->kind = pgn_open;
            return;
        case ')':
            place();
            ++next_;
            token->kind = pgn_close;
            return;
        case '$':
            // A NAG: the dollar and its digits.
            ++next_;
            while (peek() >= '0' && peek() <= '9')
                ++next_;
            continue;
        default: break;
        }
        if (is_digit(static_cast<char>(*next_)) && skip_move_number())
            continue;
        place();
        if (read_word(token))
            return;
    }
}

void PgnLexer::next_structure(PgnToken *token)
{
    structure_token(token);
    finish_token(token);
}

void PgnLexer::structure_token(PgnToken *token)
{
    token->text = {};
    token->value = {};
    for (;;) {
        // Words are looked at whole only where a result may be: some
        // bytes always stay ahead of the cursor until the input ends.
        if (source_ != nullptr && end_ - next_ <= static_cast<std::ptrdiff_t>(lookback) && refill())
            continue;
        const unsigned char *at = next_;
        const unsigned char *end = end_;
        const unsigned char *limit =
            source_ != nullptr && end - at >= static_cast<std::ptrdiff_t>(lookback) ? end - lookback
                                                                                    : end;
        at = find_structure_stop(at, limit);
        next_ = at;
        if (at == limit && (source_ != nullptr || at == end)) {
            if (at == end && !refill()) {
                token->line = line_;
                token->column = column();
                token->kind = pgn_end;
                return;
            }
            continue;
        }
        switch (*at) {
        case '\n':
        case '\r': {
            // A blank line may end a game without tag pairs: what follows
            // is read whole.
            bool blank = blank_line_ends(at);
            ++next_;
            if (line_break(at) && blank) {
                blank_line_ = true;
                next_token(token);
                return;
            }
            continue;
        }
        case '%':
            if (column() == 1)
                skip_line();
            else
                ++next_;
            continue;
        case ';': skip_line(); continue;
        case 0xEF:
            // A mark where a token could begin, as next_token reads one;
            // inside a word its bytes are the word's, however the blocks
            // fall.
            if ((at != start_ && word_bytes.in_word[at[-1]]) || !skip_byte_order_mark())
                ++next_;
            continue;
        case '-':
        case '/':
        case '*':
            if (take_result(token, at))
                return;
            continue;
        case '{':
            token->line = line_;
            token->column = column();
            ++next_;
            skip_comment(token);
            if (token->kind == pgn_fault)
                return;
            continue;
        default:
            // A brace that closes nothing, a variation or a tag pair: one
            // token, read as ever.
            next_token(token);
            return;
        }
    }
}

// Whether the word around `at` is a result; if so it is the token. The
// cursor goes past the word either way.
bool PgnLexer::take_result(PgnToken *token, const unsigned char *at)
{
    const unsigned char *begin = at;
    const unsigned char *earliest =
        next_ - std::min(lookback, static_cast<std::size_t>(next_ - start_));
    while (begin != earliest && word_bytes.in_word[begin[-1]])
        --begin;
    const unsigned char *end = word_end(at, end_);
    std::size_t column_of_begin = column() - static_cast<std::size_t>(at - begin);
    next_ = end;
    bool whole = begin == start_ || !word_bytes.in_word[begin[-1]];
    std::string_view word(reinterpret_cast<const char *>(begin),
                          static_cast<std::size_t>(end - begin));
    if (!whole || word.size() >= lookback || !is_result(word))
        return false;
    token->kind = pgn_result;
    token->text = word;
    token->line = line_;
    token->column = column_of_begin;
    return true;
}

void PgnLexer::skip_comment(PgnToken *token)
{
    token->kind = pgn_word;
    for (;;) {
        if (next_ == end_ && !refill()) {
            token->kind = pgn_fault;
            token->text = "the comment opened here is not closed";
            return;
        }
        // Most comments are short ("{ [%clk 0:04:59] }" after every move):
        // their first bytes are tested here, which is quicker than a search
        // for the brace and then for line ends; the rest of a long one is
        // searched.
        const unsigned char *near = end_ - next_ > 64 ? next_ + 64 : end_;
        const unsigned char *at = find_comment_stop(next_, near);
        if (at != near) {
            next_ = at + 1;
            if (*at == '}')
                return;
            line_break(at);
            continue;
        }
        if (at == end_) {
            next_ = at;
            continue;
        }
        const auto *close = static_cast<const unsigned char *>(
            std::memchr(at, '}', static_cast<std::size_t>(end_ - at)));
        const unsigned char *stop = close != nullptr ? close : end_;
        count_lines(at, stop);
        next_ = stop;
        if (close != nullptr) {
            ++next_;
            return;
        }
    }
}

// Reads a word from the cursor; false when it is no token (a move
// number alone, an annotation alone).
bool PgnLexer::read_word(PgnToken *token)
{
    // Locals, not members, in the loops: the compiler then keeps the
    // cursor in a register.
    const unsigned char *begin = next_;
    const unsigned char *at = word_end(begin, end_);
    bool stray = at == begin;
    if (stray)
        ++at; // a stray ']' or '"': a word of its own, which is no move
    next_ = at;
    std::string_view word(reinterpret_cast<const char *>(begin),
                          std::min(pgn_kept_text, static_cast<std::size_t>(at - begin)));
    if (next_ == end_ && !stray) {
        // The block ends inside the word, or the input does.
        word_.assign(word);
        while (next_ == end_ && refill()) {
            begin = next_;
            next_ = word_end(begin, end_);
            std::size_t room = pgn_kept_text - std::min(word_.size(), pgn_kept_text);
            word_.append(reinterpret_cast<const char *>(begin),
                         std::min(room, static_cast<std::size_t>(next_ - begin)));
        }
        word = word_;
    }
    token->text = word;
    token->kind = pgn_word;
    // Moves start with a letter; only other words may be results, move
    // numbers or annotations.
    auto first = static_cast<unsigned char>(word[0]);
    if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))
        return true;
    if (is_result(word)) {
        token->kind = pgn_result;
        token->text = word;
        return true;
    }
    // A move number (12. or 12...) before the move, or alone; dots alone.
    const auto *bytes = reinterpret_cast<const unsigned char *>(word.data());
    MoveNumber number = move_number_at(bytes, bytes + word.size());
    // Digits alone are a move number without its dots, but for 0000, the
    // null move of the coordinate notation.
    if (number.digits_end == bytes + word.size())
        return word == "0000";
    std::size_t skip = 0; // 0-0 castling, or a word that is no move, keeps its digits
    if (number.end != number.digits_end) {
        skip = static_cast<std::size_t>(number.end - bytes);
        numbered_one_ = number.numbers_whites_first_move();
    }
    std::size_t annotation = skip;
    while (annotation < word.size() && (word[annotation] == '!' || word[annotation] == '?'))
        ++annotation;
    if (annotation == word.size())
        return false;
    word.remove_prefix(skip);
    token->column += skip;
    token->text = word;
    token->kind = pgn_word;
    return true;
}

// A tag pair that lies whole on a line at hand, with no escapes or
// carriage returns in it, read straight from the block: most tag pairs.
// The line's end is looked for only so far: a file of games on one long
// line would have it looked for over the whole line at each tag pair.
bool PgnLexer::read_plain_tag(PgnToken *token)
{
    constexpr std::size_t plain_tag_reach = 1024;
    const auto *line_feed = static_cast<const unsigned char *>(std::memchr(
        next_, '\n', std::min(plain_tag_reach, static_cast<std::size_t>(end_ - next_))));
    if (line_feed == nullptr)
        return false;
    const unsigned char *at = next_;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    // The line feed ends every loop below: it is no byte of a name or a
    // plain value, nor a blank.
    const unsigned char *name = at;
    while (tag_bytes.in_name[*at])
        ++at;
    const unsigned char *name_end = at;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    if (name == name_end || at == line_feed || *at != '"')
        return false;
    const unsigned char *value = ++at;
    while (!tag_bytes.ends_plain_value[*at])
        ++at;
    if (*at != '"')
        return false;
    const unsigned char *value_end = at++;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    if (at == line_feed || *at != ']')
        return false;
    next_ = at + 1;
    token->kind = pgn_tag;
    token->text =
        std::string_view(reinterpret_cast<const char *>(name),
                         std::min(pgn_kept_text, static_cast<std::size_t>(name_end - name)));
    token->value =
        std::string_view(reinterpret_cast<const char *>(value),
                         std::min(pgn_kept_text, static_cast<std::size_t>(value_end - value)));
    return true;
}

void PgnLexer::read_tag(PgnToken *token)
{
    if (read_plain_tag(token))
        return;
    token->kind = pgn_fault;
    name_.clear();
    value_.clear();
    auto fail = [&](const char *why) {
        fault_ = std::string("the tag pair cannot be read: ") + why;
        token->text = fault_;
        skip_line();
    };
    while (peek() == ' ' || peek() == '\t')
        get();
    // A name is kept to its first pgn_kept_text bytes, as read_plain_tag
    // keeps it, and read to its end.
    while (is_tag_name_byte(peek())) {
        int c = get();
        if (name_.size() < pgn_kept_text)
            name_.push_back(static_cast<char>(c));
    }
    if (name_.empty())
        return fail("no tag name after '['");
    while (peek() == ' ' || peek() == '\t')
        get();
    if (peek() != '"')
        return fail("no quoted value after the tag name");
    get();
    for (;;) {
        int c = peek();
        if (c < 0 || c == '\n' || c == '\r')
            return fail("the value is not closed on its line");
        get();
        if (c == '"')
            break;
        if (c == '\\' && (peek() == '"' || peek() == '\\'))
            c = get();
        if (value_.size() < pgn_kept_text)
            value_.push_back(static_cast<char>(c));
    }
    while (peek() == ' ' || peek() == '\t')
        get();
    if (peek() != ']')
        return fail("no ']' after the value");
    get();
    token->kind = pgn_tag;
    token->text = name_;
    token->value = value_;
}
