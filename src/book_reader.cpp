#include "book_reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

// Filled by the compiler as well as by init_square_table, so that a tool
// reading books through this reader finds it right without being told.
std::int16_t square_table[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7},         {8, 9, 10, 11, 12, 13, 14, 15},
    {16, 17, 18, 19, 20, 21, 22, 23}, {24, 25, 26, 27, 28, 29, 30, 31},
    {32, 33, 34, 35, 36, 37, 38, 39}, {40, 41, 42, 43, 44, 45, 46, 47},
    {48, 49, 50, 51, 52, 53, 54, 55}, {56, 57, 58, 59, 60, 61, 62, 63},
};
const side_t next_side[3] = {side_black, side_white, side_neutral};

namespace {

// The shortcut through common tokens (four square characters and a space
// or a line feed) looks the bytes up two at a time. Each table gives, for
// the two bytes p[0] | p[1] << 8 at one place of a token, its share of the
// move word, or a value with a miss bit set when the bytes cannot stand
// there. A move word of two squares never sets a miss bit (both its bytes
// are below 64), so one test tells whether every lookup of a token hit.
constexpr unsigned plain_miss = 0xC0C0;
constexpr std::size_t pair_count = std::size_t{256} * 256;

// Which two bytes a table reads: a token's squares, or, for the second
// token of two read together, the bytes across its own two squares and the
// delimiters on either side: "e2e4 d7d5 " is read as e2, e4, " d", 7d, "5 ".
enum pair_kind : int {
    from_square,    // file, rank of the from-square: square << 8
    to_square,      // file, rank of the to-square: square
    delimiter_file, // delimiter, file of the from-square: file << 8
    rank_file,      // rank of the from-square, file of the to-square
    rank_delimiter, // rank of the to-square, delimiter: 8 * rank
    pair_kinds,
};

// One object, so that the loop reaches all five through one address.
struct PlainTables {
    std::uint16_t share[pair_kinds][pair_count];
};

constexpr std::uint16_t share_of(unsigned value)
{
    return static_cast<std::uint16_t>(value);
}

constexpr PlainTables make_plain_tables()
{
    // The fill is most of what the compiler evaluates here: kept to a bare
    // store, it stays well inside clang's default evaluation limit.
    constexpr std::uint16_t miss = plain_miss;
    PlainTables tables{};
    for (auto &table : tables.share)
        for (std::uint16_t &share : table)
            share = miss;
    for (unsigned rank = 0; rank < 8; ++rank) {
        for (unsigned file = 0; file < 8; ++file) {
            unsigned file_char = 'a' + file;
            unsigned rank_char = '1' + rank;
            unsigned square = 8 * rank + file;
            tables.share[from_square][file_char | rank_char << 8] = share_of(square << 8);
            tables.share[to_square][file_char | rank_char << 8] = share_of(square);
            tables.share[rank_file][rank_char | file_char << 8] = share_of(8 * rank << 8 | file);
        }
    }
    constexpr unsigned delimiters[2] = {' ', '\n'};
    for (unsigned delimiter : delimiters) {
        for (unsigned i = 0; i < 8; ++i) {
            tables.share[delimiter_file][delimiter | ('a' + i) << 8] = share_of(i << 8);
            tables.share[rank_delimiter][('1' + i) | delimiter << 8] = share_of(8 * i);
        }
    }
    return tables;
}

// Built by the compiler: the tables cost the run nothing to set up, and
// only the pages that a book's bytes reach are ever loaded.
constexpr PlainTables plain_tables = make_plain_tables();

static_assert(plain_tables.share[from_square]['e' | '2' << 8] == 0x0C00, "e2 is square 12");
static_assert(plain_tables.share[to_square]['h' | '8' << 8] == 63, "h8 is square 63");
static_assert(plain_tables.share[rank_file]['7' | 'd' << 8] == (48 << 8 | 3), "rank 7, file d");
static_assert(plain_tables.share[to_square]['i' | '1' << 8] == plain_miss, "i is no file");

inline unsigned pair_at(const unsigned char *p)
{
    return static_cast<unsigned>(p[0] | p[1] << 8);
}

// The word of the common token at p, or a value with a miss bit set. The
// rank and delimiter lookup checks the delimiter; the rank it gives is
// already part of the to-square.
inline unsigned plain_token_word(const unsigned char *p)
{
    const auto &t = plain_tables.share;
    return t[from_square][pair_at(p)] | t[to_square][pair_at(p + 2)] |
           t[rank_delimiter][pair_at(p + 3)];
}

// The words of two common tokens at p, stored whatever they are, and their
// miss bits: ten bytes in five lookups.
inline unsigned plain_token_pair(const unsigned char *p, move_word *words)
{
    const auto &t = plain_tables.share;
    unsigned first = t[from_square][pair_at(p)] | t[to_square][pair_at(p + 2)];
    unsigned second = t[delimiter_file][pair_at(p + 4)] | t[rank_file][pair_at(p + 6)] |
                      t[rank_delimiter][pair_at(p + 8)];
    words[0] = static_cast<move_word>(first);
    words[1] = static_cast<move_word>(second);
    return first | second;
}

} // namespace

OpeningNode *opening_list = nullptr;
std::int16_t opening_count = -1;

OpeningNode::~OpeningNode()
{
    std::unique_ptr<OpeningNode> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}

void init_square_table()
{
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            square_table[rank][file] = static_cast<std::int16_t>(8 * rank + file);
}

// ---------------------------------------------------------------------------
// Byte source

namespace {

constexpr int carriage_return = 0x0D;
constexpr int ctrl_z = 0x1A;
constexpr unsigned char byte_order_mark[3] = {0xEF, 0xBB, 0xBF};

// The raw offset of the next unread byte.
inline std::size_t raw_offset(const BookStream &stream)
{
    return stream.start_offset + static_cast<std::size_t>(stream.next - stream.start);
}

// After this the stream delivers nothing more: a Ctrl-Z ends the data for
// good, even where the file goes on. `at` is the raw offset where it ended.
void end_stream(BookStream &stream, std::size_t at)
{
    stream.end_offset = at;
    stream.file = nullptr;
    stream.start = stream.next = stream.end = nullptr;
    stream.start_offset = at;
}

bool refill(BookStream &stream)
{
    if (stream.file == nullptr)
        return false;
    std::size_t at = raw_offset(stream);
    errno = 0;
    std::size_t got = std::fread(stream.buffer, 1, stream.buffer_size, stream.file);
    if (got == 0) {
        if (std::ferror(stream.file)) {
            stream.read_failed = true;
            stream.read_error = errno;
        }
        end_stream(stream, at);
        return false;
    }
    stream.start = stream.next = stream.buffer;
    stream.end = stream.buffer + got;
    stream.start_offset = at;
    return true;
}

inline int next_raw_byte(BookStream &stream)
{
    if (stream.next == stream.end && !refill(stream))
        return book_end;
    return *stream.next++;
}

void skip_byte_order_mark(BookStream &stream)
{
    std::size_t available = static_cast<std::size_t>(stream.end - stream.next);
    if (available >= sizeof byte_order_mark &&
        std::memcmp(stream.next, byte_order_mark, sizeof byte_order_mark) == 0)
        stream.next += sizeof byte_order_mark;
    // The mark is not part of the first line's columns.
    stream.line_offset = raw_offset(stream);
}

void reset_cursor(BookStream &stream)
{
    stream.start_offset = 0;
    stream.line = 1;
    stream.line_offset = 0;
    stream.line_carriage_returns = 0;
    stream.token_on_line = false;
    stream.after_space = false;
    stream.end_offset = 0;
    stream.ended_by_ctrl_z = false;
    stream.read_failed = false;
    stream.read_error = 0;
}

// The line feed just read begins a new line.
void begin_line(BookStream &stream)
{
    ++stream.line;
    stream.line_offset = raw_offset(stream);
    stream.line_carriage_returns = 0;
    stream.token_on_line = false;
    stream.after_space = false;
}

} // namespace

void open_book_memory(BookStream &stream, const unsigned char *data, std::size_t size)
{
    reset_cursor(stream);
    stream.file = nullptr;
    stream.buffer = nullptr;
    stream.buffer_size = 0;
    stream.start = stream.next = data;
    stream.end = data + size;
    skip_byte_order_mark(stream);
}

void open_book_file(BookStream &stream, std::FILE *file, unsigned char *buffer,
                    std::size_t buffer_size)
{
    reset_cursor(stream);
    stream.file = file;
    stream.buffer = buffer;
    stream.buffer_size = buffer_size;
    stream.start = stream.next = stream.end = buffer;
    // fread fills the whole buffer unless the file is shorter, so the
    // first three bytes are all there when the file has them.
    refill(stream);
    skip_byte_order_mark(stream);
}

int next_book_byte(BookStream &stream)
{
    int byte = next_raw_byte(stream);
    // A carriage return is dropped and the byte after it stands in its
    // place unexamined: CR CR LF gives CR LF. Neither counts as a column.
    if (byte == carriage_return) {
        ++stream.line_carriage_returns;
        byte = next_raw_byte(stream);
        if (byte == carriage_return)
            ++stream.line_carriage_returns;
    }
    if (byte == ctrl_z || byte == book_end) {
        if (byte == ctrl_z)
            stream.ended_by_ctrl_z = true;
        end_stream(stream, byte == ctrl_z ? raw_offset(stream) - 1 : raw_offset(stream));
        return book_end;
    }
    return byte;
}

// ---------------------------------------------------------------------------
// Move words

namespace {

constexpr move_word long_castling_black = 0x3C3A;  // e8c8
constexpr move_word long_castling_white = 0x0402;  // e1c1
constexpr move_word short_castling_black = 0x3C3E; // e8g8
constexpr move_word short_castling_white = 0x0406; // e1g1

// Only the first characters of a token decide its move word: dropping a
// '-' third can move the sixth character to the fifth place.
constexpr std::size_t token_read_size = 6;
static_assert(token_read_size <= token_head_size, "the tools see at least what the reader reads");

// Looks a square up from its file and rank characters; false when either
// lies off the board. Characters are checked before any arithmetic.
bool square_of(int file_char, int rank_char, unsigned *square)
{
    if (file_char < 'a' || file_char > 'h' || rank_char < '1' || rank_char > '8')
        return false;
    *square = static_cast<unsigned>(square_table[rank_char - '1'][file_char - 'a']);
    return true;
}

// The character at `index` of a token, or 0 past its end, where the buffer
// holds the delimiter or the NUL (neither is 'o' nor names a square).
int token_char(const unsigned char *head, std::size_t length, std::size_t index)
{
    return index < length && index < token_read_size ? head[index] : 0;
}

// The strict reading of a move token. False when it needs a square off
// the board; *castling tells which castling word it gave, if any.
bool strict_move_word(const unsigned char *head, std::size_t length, side_t side, move_word *word,
                      castling_reading *castling)
{
    // Position 4 first: that is what makes o-o-o long castling.
    if (token_char(head, length, 4) == 'o') {
        *word = side == side_black ? long_castling_black : long_castling_white;
        *castling = castling_long;
        return true;
    }
    if (token_char(head, length, 0) == 'o') {
        *word = side == side_black ? short_castling_black : short_castling_white;
        *castling = castling_short;
        return true;
    }
    *castling = castling_none;
    unsigned from = 0;
    unsigned to = 0;
    if (!square_of(token_char(head, length, 0), token_char(head, length, 1), &from) ||
        !square_of(token_char(head, length, 2), token_char(head, length, 3), &to))
        return false;
    *word = make_move_word(from, to);
    return true;
}

int fold_lenient_char(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 'a';
    return c == '0' ? 'o' : c;
}

// The token as the lenient notation reads it into `folded`, at most its
// first `room` characters. Returns the folded token's length.
std::size_t fold_lenient(const unsigned char *head, std::size_t length, unsigned char *folded,
                         std::size_t room)
{
    std::size_t out = 0;
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < length && i < room; ++i) {
        int c = fold_lenient_char(head[i]);
        if (i == 2 && (c == '-' || c == 'x')) {
            dropped = 1;
            continue;
        }
        folded[out++] = static_cast<unsigned char>(c);
    }
    return length - dropped;
}

// The word for a move token: `head` holds its first characters, `length`
// is its length (any value from 2 up). Tokens naming no two squares give 0.
move_word token_move_word(const unsigned char *head, std::size_t length, side_t side,
                          move_reading *reading, castling_reading *castling)
{
    move_word word = 0;
    move_reading how = reading_strict;
    if (!strict_move_word(head, length, side, &word, castling)) {
        unsigned char folded[token_read_size] = {};
        std::size_t folded_length = fold_lenient(head, length, folded, token_read_size);
        how = strict_move_word(folded, folded_length, side, &word, castling) ? reading_lenient
                                                                             : reading_none;
    }
    *reading = how;
    return how == reading_none ? 0 : word;
}

// Check, mate and annotation marks, and tabs, which may follow a move.
bool is_mark(int c)
{
    return c == '+' || c == '#' || c == '!' || c == '?' || c == '\t';
}

int lower_case(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Whether chars[from, known) are marks and the token ends there.
bool only_marks(const unsigned char *chars, std::size_t known, std::size_t length, std::size_t from)
{
    if (length > known)
        return false;
    for (std::size_t i = from; i < known; ++i)
        if (!is_mark(chars[i]))
            return false;
    return true;
}

// What follows a move's two squares, from the `known` first of the
// characters that were read (of `length` in all): a letter counts as the
// promotion piece only where nothing but marks follows it.
void read_tail(const unsigned char *chars, std::size_t known, std::size_t length, TokenInfo *info)
{
    info->tail = tail_none;
    info->promotion = 0;
    constexpr std::size_t squares_end = 4;
    if (only_marks(chars, known, length, squares_end))
        return;
    info->tail = tail_other;
    std::size_t letter =
        squares_end < known && chars[squares_end] == '=' ? squares_end + 1 : squares_end;
    if (letter >= known || !only_marks(chars, known, length, letter + 1))
        return;
    int c = lower_case(chars[letter]);
    if (c == 'q' || c == 'r' || c == 'b' || c == 'n') {
        info->tail = tail_promotion;
        info->promotion = static_cast<char>(c);
    } else if (c == 'k' || c == 'p' || letter != squares_end) {
        info->tail = tail_bad_letter;
        info->promotion = static_cast<char>(chars[letter]);
    }
}

// The tail of a move token that names two squares, from its characters as
// the reading that succeeded saw them.
void read_move_tail(TokenInfo *info)
{
    bool lenient = info->reading == reading_lenient;
    const unsigned char *chars = lenient ? info->folded : info->head;
    std::size_t length = lenient ? info->folded_length : info->length;
    // The folded head lost the character that folding dropped.
    std::size_t known =
        (info->length < token_head_size ? info->length : token_head_size) - (info->length - length);
    read_tail(chars, known, length, info);
}

} // namespace

// ---------------------------------------------------------------------------
// Tokens

namespace {

// Reads the rest of the line away; says whether it held more than spaces.
bool skip_rest_of_line(BookStream &stream, std::size_t *line_end)
{
    stream.after_space = false;
    bool more = false;
    int byte;
    for (;;) {
        byte = next_book_byte(stream);
        if (byte == '\n' || byte == book_end)
            break;
        more = more || byte != ' ';
    }
    *line_end = byte == '\n' ? raw_offset(stream) - 1 : stream.end_offset;
    if (byte == '\n')
        begin_line(stream);
    return more;
}

// Common tokens, four square characters and a space or a line feed, read
// straight from the buffer: at most `room`, their words stored. Stops at
// the first other token, which it leaves unread. None of those bytes is a
// carriage return or a Ctrl-Z, so the text rules do not touch them; the
// line count is not kept (only read_book_stream uses this, and it reports
// no places). Returns how many it read.
constexpr std::size_t plain_move_size = 5;

std::size_t plain_moves_buffered(const BookStream &stream)
{
    return static_cast<std::size_t>(stream.end - stream.next) / plain_move_size;
}

std::size_t read_plain_moves(BookStream &stream, move_word *words, std::size_t room)
{
    const unsigned char *p = stream.next;
    std::size_t available = plain_moves_buffered(stream);
    std::size_t limit = available < room ? available : room;
    move_word *out = words;
    // Eight at a time while all eight are common: most of a book's tokens
    // go this way. In a step that meets another token, the pairs before
    // the first that missed are kept, and the rest is done again one token
    // at a time, which overwrites what the step stored.
    constexpr std::size_t step = 8;
    constexpr std::size_t pair_size = 2 * plain_move_size;
    const unsigned char *steps_end = p + limit / step * step * plain_move_size;
    while (p != steps_end) {
        unsigned pair_misses[4] = {
            plain_token_pair(p, out),
            plain_token_pair(p + pair_size, out + 2),
            plain_token_pair(p + 2 * pair_size, out + 4),
            plain_token_pair(p + 3 * pair_size, out + 6),
        };
        if (((pair_misses[0] | pair_misses[1] | pair_misses[2] | pair_misses[3]) & plain_miss) !=
            0) {
            for (unsigned i = 0; (pair_misses[i] & plain_miss) == 0; ++i) {
                p += pair_size;
                out += 2;
            }
            break;
        }
        p += step * plain_move_size;
        out += step;
    }
    const unsigned char *end = stream.next + limit * plain_move_size;
    for (; p != end; p += plain_move_size, ++out) {
        unsigned word = plain_token_word(p);
        if ((word & plain_miss) != 0)
            break;
        *out = static_cast<move_word>(word);
    }
    stream.next = p;
    return static_cast<std::size_t>(out - words);
}

// A line holding "!" alone, the usual close of an opening, read straight
// from the buffer: the general path would read the same token, take it
// for the end of the opening and begin the next line.
bool read_bare_close(BookStream &stream)
{
    const unsigned char *p = stream.next;
    if (stream.end - p < 2 || p[0] != '!' || p[1] != '\n')
        return false;
    stream.next = p + 2;
    begin_line(stream);
    return true;
}

// What a token's bytes tell beyond its first characters, gathered only
// when a tool asks.
struct TokenWatch {
    std::size_t length = 0;
    std::size_t carriage_returns = 0; // on the line after the last byte
    bool tab_pending = false;         // a tab after the first byte, none since
    bool tab_inside = false;
    bool carriage_return_inside = false;

    void first(const BookStream &stream)
    {
        length = 1;
        carriage_returns = stream.line_carriage_returns;
    }

    void further(const BookStream &stream, int byte, unsigned char *head)
    {
        std::size_t before = carriage_returns + (byte == carriage_return ? 1 : 0);
        if (stream.line_carriage_returns > before)
            carriage_return_inside = true;
        carriage_returns = stream.line_carriage_returns;
        if (byte == '\t') {
            tab_pending = true;
        } else if (tab_pending) {
            tab_inside = true;
            tab_pending = false;
        }
        if (length < token_head_size)
            head[length] = static_cast<unsigned char>(byte);
        ++length;
    }
};

// Fills in the place of a token whose first byte (or delimiter, for an
// empty token) was the one just read.
void note_place(const BookStream &stream, int byte, std::size_t spaces, TokenInfo *info)
{
    info->offset = byte == book_end ? stream.end_offset : raw_offset(stream) - 1;
    std::size_t carriage_returns = stream.line_carriage_returns;
    if (byte == carriage_return)
        --carriage_returns; // the token's own first byte
    info->line = stream.line;
    info->column = info->offset - stream.line_offset - carriage_returns + 1;
    // A token before it on the line ended with a space: that one counts too.
    info->spaces_before = spaces + (stream.after_space ? 1 : 0);
    info->first_on_line = !stream.token_on_line;
}

// The tokenizer. With `tell` it fills *info as well; without, it does no
// more than the converter needs.
template <bool tell>
int read_token(BookStream &stream, move_word *word, side_t side, TokenInfo *info)
{
    int byte;
    std::size_t spaces = 0;
    for (;;) {
        byte = next_book_byte(stream);
        if (byte != ' ')
            break;
        if (tell)
            ++spaces;
    }
    if (tell)
        note_place(stream, byte, spaces, info);

    // Only the first characters matter; the length stops counting once
    // it is past them.
    // A tool's head is filled in place: copying it whole right after its
    // bytes were stored one by one would stall the store buffer.
    unsigned char local_head[token_read_size] = {};
    unsigned char *head = local_head;
    if (tell) {
        std::memset(info->head, 0, sizeof info->head);
        head = info->head;
    }
    std::size_t length = 0;
    TokenWatch watch;
    if (byte != '\n' && byte != ' ' && byte != book_end) {
        head[0] = static_cast<unsigned char>(byte);
        length = 1;
        if (tell)
            watch.first(stream);
        byte = next_book_byte(stream);
    }
    while (byte != '\n' && byte != ' ' && byte != book_end) {
        if (tell) {
            watch.further(stream, byte, head);
        } else {
            if (length < token_read_size)
                head[length] = static_cast<unsigned char>(byte);
            if (length <= token_read_size)
                ++length;
        }
        byte = next_book_byte(stream);
    }
    if (tell)
        length = watch.length;

    if (tell) {
        info->length = length;
        std::memset(info->folded, 0, sizeof info->folded);
        info->folded_length = fold_lenient(head, length, info->folded, token_head_size);
        info->reading = reading_strict;
        info->castling = castling_none;
        info->tail = tail_none;
        info->promotion = 0;
        info->tab_inside = watch.tab_inside;
        info->carriage_return_inside = watch.carriage_return_inside;
        info->delimiter = byte;
        info->rest_dropped = false;
        info->delimiter_offset = byte == book_end ? stream.end_offset : raw_offset(stream) - 1;
        info->delimiter_column =
            info->delimiter_offset - stream.line_offset - stream.line_carriage_returns + 1;
        info->ended_by_ctrl_z = byte == book_end && stream.ended_by_ctrl_z;
    }
    stream.token_on_line = true;
    stream.after_space = byte == ' ';
    if (byte == '\n')
        begin_line(stream);

    // The end of data is tested first: a last line "!" with no line feed
    // after it closes nothing.
    if (byte == book_end)
        return -1;
    if (length < 2 || head[0] == '!') {
        std::size_t line_end = 0;
        if (byte == ' ') {
            bool more = skip_rest_of_line(stream, &line_end);
            if (tell)
                info->rest_dropped = more;
        }
        if (tell)
            info->line_end_offset = byte == ' ' ? line_end : info->delimiter_offset;
        return 0;
    }
    move_reading reading = reading_strict;
    castling_reading castling = castling_none;
    *word = token_move_word(head, length, side, &reading, &castling);
    if (tell) {
        info->reading = reading;
        info->castling = castling;
        info->tail = tail_none;
        info->promotion = 0;
        if (reading != reading_none && castling == castling_none)
            read_move_tail(info);
    }
    return 1;
}

// A common token for a tool, straight from the buffer as read_book_stream
// takes it, with what the general path would have told of it. False, and
// nothing read, when the next bytes are no common token.
bool read_plain_token(BookStream &stream, move_word *word, TokenInfo *info)
{
    if (plain_moves_buffered(stream) == 0)
        return false;
    const unsigned char *p = stream.next;
    unsigned plain_word = plain_token_word(p);
    if ((plain_word & plain_miss) != 0)
        return false;
    stream.next += 1;
    note_place(stream, p[0], 0, info);
    info->length = 4;
    std::memset(info->head, 0, sizeof info->head);
    std::memcpy(info->head, p, 4);
    std::memcpy(info->folded, info->head, sizeof info->folded); // nothing to fold
    info->folded_length = 4;
    info->reading = reading_strict;
    info->castling = castling_none;
    info->tail = tail_none;
    info->promotion = 0;
    info->tab_inside = false;
    info->carriage_return_inside = false;
    info->delimiter = p[4];
    info->rest_dropped = false;
    info->delimiter_offset = info->offset + 4;
    info->delimiter_column = info->column + 4;
    info->ended_by_ctrl_z = false;
    stream.next = p + plain_move_size;
    stream.token_on_line = true;
    stream.after_space = p[4] == ' ';
    if (p[4] == '\n')
        begin_line(stream);
    *word = static_cast<move_word>(plain_word);
    return true;
}

} // namespace

int read_book_token(BookStream &stream, move_word *word, side_t side, TokenInfo *info)
{
    if (info == nullptr)
        return read_token<false>(stream, word, side, nullptr);
    // Most tokens of a book are common ones: a tool reads them as fast as
    // the converter does. A buffer too small to hold one (fewer than 5
    // bytes) never takes this path, which is how the tests compare it
    // with the general one.
    if (read_plain_token(stream, word, info))
        return 1;
    return read_token<true>(stream, word, side, info);
}

// ---------------------------------------------------------------------------
// The book

namespace {

// The moves of the opening being read. Grows as needed: an opening may be
// of any length.
struct MoveBuffer {
    std::unique_ptr<move_word[]> words;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// Makes room for `more` moves after those collected.
bool reserve_moves(MoveBuffer &buffer, std::size_t more)
{
    if (buffer.capacity - buffer.count >= more)
        return true;
    std::size_t capacity = buffer.capacity == 0 ? 256 : buffer.capacity;
    while (capacity - buffer.count < more)
        capacity *= 2;
    std::unique_ptr<move_word[]> words(new (std::nothrow) move_word[capacity]);
    if (!words)
        return false;
    if (buffer.count != 0)
        std::memcpy(words.get(), buffer.words.get(), buffer.count * sizeof(move_word));
    buffer.words = std::move(words);
    buffer.capacity = capacity;
    return true;
}

// Stores the collected moves as a new head of opening_list: the node
// first, then its array of n + 1 words ending in 0.
read_status store_opening(const MoveBuffer &buffer)
{
    if (opening_count == opening_count_max)
        return read_too_many;
    std::unique_ptr<OpeningNode> node(new (std::nothrow) OpeningNode);
    if (!node)
        return read_out_of_memory;
    node->moves.reset(new (std::nothrow) move_word[buffer.count + 1]);
    if (!node->moves)
        return read_out_of_memory;
    std::memcpy(node->moves.get(), buffer.words.get(), buffer.count * sizeof(move_word));
    node->moves[buffer.count] = 0;
    node->next.reset(opening_list);
    opening_list = node.release();
    ++opening_count;
    return read_ok;
}

} // namespace

read_status read_book_stream(BookStream &stream)
{
    // A list from an earlier read (the tests read many books) goes first.
    delete opening_list;
    opening_list = nullptr;
    opening_count = 0;
    MoveBuffer moves;
    side_t side = side_white;
    for (;;) {
        // Runs of common tokens go straight from the buffer; the token
        // that stops such a run goes through the general path.
        std::size_t room = plain_moves_buffered(stream) + 1;
        if (!reserve_moves(moves, room))
            return read_out_of_memory;
        std::size_t plain = read_plain_moves(stream, moves.words.get() + moves.count, room);
        moves.count += plain;
        if (plain % 2 != 0)
            side = next_side[side];

        move_word word = 0;
        int result = read_bare_close(stream) ? 0 : read_token<false>(stream, &word, side, nullptr);
        if (result == 1) {
            moves.words[moves.count++] = word;
            side = next_side[side];
        } else if (result == 0) {
            if (moves.count == 0)
                continue;
            read_status status = store_opening(moves);
            if (status != read_ok)
                return status;
            moves.count = 0;
            side = side_white;
        } else {
            // Moves that no closing line followed are dropped.
            return stream.read_failed ? read_cannot_read : read_ok;
        }
    }
}

namespace {

// A directory opens for reading on some systems; it is no book. Neither is
// a file whose kind cannot be told.
bool is_directory(std::FILE *file)
{
    struct stat info;
    return fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode);
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

read_status read_book()
{
    // Opened binary: the text rules are applied by the byte source, the
    // same on every system.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(book_file_name, "rb"));
    if (!file || is_directory(file.get()))
        return read_cannot_open;
    static unsigned char buffer[book_buffer_size];
    BookStream stream;
    open_book_file(stream, file.get(), buffer, sizeof buffer);
    return read_book_stream(stream);
}
