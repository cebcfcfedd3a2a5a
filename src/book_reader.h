// The text book reader: turns "kelvaran.book" into opening_list and
// opening_count.
//
// Text book format, in short: tokens are separated by spaces and line
// feeds only. A token of two or more characters that does not start with
// '!' is a move; anything else ends the opening being read and drops the
// rest of its line. The file is read by the DOS text rules: every carriage
// return is dropped (the byte after it is taken as it is) and a Ctrl-Z ends
// the data.
#ifndef BOOKCONV_BOOK_READER_H
#define BOOKCONV_BOOK_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "book_types.h"

constexpr const char *book_file_name = "kelvaran.book";

// square_table[rank][file] is the square index 8 * rank + file.
extern std::int16_t square_table[8][8];
// The side to move after a move by the side used as index.
extern const side_t next_side[3];

void init_square_table();

// What read_book and read_book_stream report.
enum read_status : int {
    read_ok = 0,
    read_cannot_open,   // the book is missing, unreadable or not a file
    read_cannot_read,   // a read failed part way; the list is incomplete
    read_too_many,      // the book holds more than 32,767 openings
    read_out_of_memory, // an opening could not be stored
};

// Byte source over the book with the DOS text rules applied. It reads
// either a stdio stream (not owned) through its own buffer, or a block of
// memory in place.
constexpr std::size_t book_buffer_size = std::size_t{64} * 1024;
struct BookStream {
    std::FILE *file = nullptr;           // refills the buffer; none once ended
    const unsigned char *next = nullptr; // next unread raw byte
    const unsigned char *end = nullptr;
    bool read_failed = false; // a read failed (not end of file)
    unsigned char buffer[book_buffer_size];
};

// Both skip a UTF-8 byte-order mark that opens the data.
void open_book_memory(BookStream &stream, const unsigned char *data, std::size_t size);
void open_book_file(BookStream &stream, std::FILE *file);

// The next byte after the text rules, or book_end. Once book_end has been
// returned, every later call returns it too.
constexpr int book_end = -1;
int next_book_byte(BookStream &stream);

// Reads common tokens (four square characters and a space or a line
// feed) straight from the buffer, at most `room`, storing their words;
// stops at the first other token, which it leaves unread. None of those
// bytes is a carriage return or a Ctrl-Z, so the text rules do not touch
// them. Returns how many it read.
constexpr std::size_t plain_move_size = 5;
std::size_t read_plain_moves(BookStream &stream, move_word *words, std::size_t room);
inline std::size_t plain_moves_buffered(const BookStream &stream)
{
    return static_cast<std::size_t>(stream.end - stream.next) / plain_move_size;
}

// How a move token was read.
enum move_reading : int {
    reading_strict,  // by the book format's own rules
    reading_lenient, // only after folding case, 0 to o, and dropping a - or x
    reading_none,    // names no two squares even then: the word 0
};

// What the general tokenizer saw of a token, for tools that report on a
// book. `start` points at the token's first byte where the stream holds
// it (in the memory given to open_book_memory), or is null when the token
// is empty and the data ended.
constexpr std::size_t token_head_size = 6;
struct TokenInfo {
    const unsigned char *start = nullptr;
    std::size_t length = 0; // stops counting past token_head_size + 1
    unsigned char head[token_head_size] = {};
    int delimiter = 0; // ' ', '\n' or book_end
    move_reading reading = reading_strict;
};

// Reads one token. Returns -1 at the end of data, 0 when the token ended
// the opening (the rest of its line has been read away), 1 when it was a
// move, whose word is then stored in *word.
int read_book_token(BookStream &stream, move_word *word, side_t side);
// The same without the shortcut for the common token: every byte through
// the text rules. Both must always agree. Fills *info when given.
int read_book_token_general(BookStream &stream, move_word *word, side_t side,
                            TokenInfo *info = nullptr);

// The word for a move token: `head` holds its first characters, `length`
// is its full length (any value from 2 up; only the first six characters
// are looked at). Tokens naming no two squares give 0. Says how it was
// read through *reading when given.
move_word token_move_word(const unsigned char *head, std::size_t length, side_t side,
                          move_reading *reading = nullptr);

// The token as the lenient notation reads it into `folded` (room for
// token_head_size characters): letters folded to lower case, 0 read as o,
// a '-' or 'x' standing third dropped. Returns its length.
std::size_t fold_lenient(const unsigned char *head, std::size_t length, unsigned char *folded);

// Reads the whole stream into opening_list and opening_count (set to an
// empty list and 0 first). On a failure the list holds what was stored.
read_status read_book_stream(BookStream &stream);

// Opens the book in the current directory and reads it. On
// read_cannot_open neither global is touched.
read_status read_book();

#endif
