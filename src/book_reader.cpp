#include "book_reader.h"

#include <cstring>
#include <new>
#include <sys/stat.h>

std::int16_t square_table[8][8];
const side_t next_side[3] = {side_black, side_white, side_neutral};

namespace {

// For the shortcut through common tokens: the square_table entry of a
// file character c0 and a rank character c1 at index c0 | c1 << 8, or
// not_square for any other pair; and 0 for the two delimiters, not_square
// for any other byte.
constexpr unsigned not_square = 0x80;
unsigned char square_of_pair[256 * 256];
unsigned char delimiter_code[256];

inline unsigned pair_at(const unsigned char *p)
{
    return static_cast<unsigned>(p[0] | p[1] << 8);
}

} // namespace

std::unique_ptr<OpeningNode> opening_list;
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

    std::memset(square_of_pair, not_square, sizeof square_of_pair);
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            square_of_pair[('a' + file) | ('1' + rank) << 8] =
                static_cast<unsigned char>(square_table[rank][file]);
    std::memset(delimiter_code, not_square, sizeof delimiter_code);
    delimiter_code[0x20] = delimiter_code[0x0A] = 0; // space, line feed
}

// ---------------------------------------------------------------------------
// Byte source

namespace {

constexpr int carriage_return = 0x0D;
constexpr int ctrl_z = 0x1A;
constexpr unsigned char byte_order_mark[3] = {0xEF, 0xBB, 0xBF};

// After this the stream delivers nothing more: a Ctrl-Z ends the data for
// good, even where the file goes on.
void end_stream(BookStream &stream)
{
    stream.file = nullptr;
    stream.next = stream.end = nullptr;
}

bool refill(BookStream &stream)
{
    if (stream.file == nullptr)
        return false;
    std::size_t got = std::fread(stream.buffer, 1, sizeof stream.buffer, stream.file);
    if (got == 0) {
        if (std::ferror(stream.file))
            stream.read_failed = true;
        end_stream(stream);
        return false;
    }
    stream.next = stream.buffer;
    stream.end = stream.buffer + got;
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
}

} // namespace

void open_book_memory(BookStream &stream, const unsigned char *data, std::size_t size)
{
    stream.file = nullptr;
    stream.next = data;
    stream.end = data + size;
    stream.read_failed = false;
    skip_byte_order_mark(stream);
}

void open_book_file(BookStream &stream, std::FILE *file)
{
    stream.file = file;
    stream.next = stream.end = stream.buffer;
    stream.read_failed = false;
    // fread fills the whole buffer unless the file is shorter, so the
    // first three bytes are all there when the file has them.
    refill(stream);
    skip_byte_order_mark(stream);
}

int next_book_byte(BookStream &stream)
{
    int byte = next_raw_byte(stream);
    // A carriage return is dropped and the byte after it stands in its
    // place unexamined: CR CR LF gives CR LF.
    if (byte == carriage_return)
        byte = next_raw_byte(stream);
    if (byte == ctrl_z || byte == book_end) {
        end_stream(stream);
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
    return index < length && index < token_head_size ? head[index] : 0;
}

// The strict reading of a move token. False when it needs a square off
// the board.
bool strict_move_word(const unsigned char *head, std::size_t length, side_t side, move_word *word)
{
    // Position 4 first: that is what makes o-o-o long castling.
    if (token_char(head, length, 4) == 'o') {
        *word = side == side_black ? long_castling_black : long_castling_white;
        return true;
    }
    if (token_char(head, length, 0) == 'o') {
        *word = side == side_black ? short_castling_black : short_castling_white;
        return true;
    }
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

} // namespace

std::size_t fold_lenient(const unsigned char *head, std::size_t length, unsigned char *folded)
{
    std::size_t out = 0;
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < length && i < token_head_size; ++i) {
        int c = fold_lenient_char(head[i]);
        if (i == 2 && (c == '-' || c == 'x')) {
            dropped = 1;
            continue;
        }
        folded[out++] = static_cast<unsigned char>(c);
    }
    return length - dropped;
}

move_word token_move_word(const unsigned char *head, std::size_t length, side_t side,
                          move_reading *reading)
{
    move_word word = 0;
    move_reading how = reading_strict;
    if (!strict_move_word(head, length, side, &word)) {
        unsigned char folded[token_head_size] = {};
        std::size_t folded_length = fold_lenient(head, length, folded);
        how = strict_move_word(folded, folded_length, side, &word) ? reading_lenient : reading_none;
    }
    if (reading != nullptr)
        *reading = how;
    return how == reading_none ? 0 : word;
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

void skip_rest_of_line(BookStream &stream)
{
    int byte;
    do
        byte = next_book_byte(stream);
    while (byte != '\n' && byte != book_end);
}

} // namespace

std::size_t read_plain_moves(BookStream &stream, move_word *words, std::size_t room)
{
    const unsigned char *p = stream.next;
    std::size_t available = static_cast<std::size_t>(stream.end - p) / plain_move_size;
    std::size_t limit = available < room ? available : room;
    std::size_t count = 0;
    for (; count < limit; ++count, p += plain_move_size) {
        unsigned from = square_of_pair[pair_at(p)];
        unsigned to = square_of_pair[pair_at(p + 2)];
        if (((from | to | delimiter_code[p[4]]) & not_square) != 0)
            break;
        words[count] = make_move_word(from, to);
    }
    stream.next = p;
    return count;
}

int read_book_token(BookStream &stream, move_word *word, side_t side)
{
    if (read_plain_moves(stream, word, 1) == 1)
        return 1;
    return read_book_token_general(stream, word, side);
}

int read_book_token_general(BookStream &stream, move_word *word, side_t side, TokenInfo *info)
{
    int byte;
    do
        byte = next_book_byte(stream);
    while (byte == ' ');
    const unsigned char *start = byte == book_end ? nullptr : stream.next - 1;

    // Only the first characters matter; the length stops counting once
    // it is past them.
    unsigned char head[token_head_size] = {};
    std::size_t length = 0;
    while (byte != '\n' && byte != ' ' && byte != book_end) {
        if (length < token_head_size)
            head[length] = static_cast<unsigned char>(byte);
        if (length <= token_head_size)
            ++length;
        byte = next_book_byte(stream);
    }

    if (info != nullptr) {
        info->start = start;
        info->length = length;
        std::memcpy(info->head, head, sizeof head);
        info->delimiter = byte;
        info->reading = reading_strict;
    }

    // The end of data is tested first: a last line "!" with no line feed
    // after it closes nothing.
    if (byte == book_end)
        return -1;
    if (length < 2 || head[0] == '!') {
        if (byte != '\n')
            skip_rest_of_line(stream);
        return 0;
    }
    *word = token_move_word(head, length, side, info != nullptr ? &info->reading : nullptr);
    return 1;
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
    node->next = std::move(opening_list);
    opening_list = std::move(node);
    ++opening_count;
    return read_ok;
}

} // namespace

read_status read_book_stream(BookStream &stream)
{
    opening_list.reset();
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
        int result = read_book_token_general(stream, &word, side);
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

// A directory opens for reading on some systems; it is no book.
bool is_not_directory(std::FILE *file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

read_status read_book()
{
    // Opened binary: the text rules are applied by the byte source, the
    // same on every system.
    unique_file file(std::fopen(book_file_name, "rb"));
    if (!file || !is_not_directory(file.get()))
        return read_cannot_open;
    std::unique_ptr<BookStream> stream(new (std::nothrow) BookStream);
    if (!stream)
        return read_out_of_memory;
    open_book_file(*stream, file.get());
    return read_book_stream(*stream);
}
