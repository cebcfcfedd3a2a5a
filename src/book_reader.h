// The text book reader: turns "kelvaran.book" into opening_list and
// opening_count, and tells tools what it saw of every token.
//
// Text book format, in short: tokens are separated by spaces and line
// feeds only. A token of two or more characters that does not start with
// '!' is a move; anything else ends the opening being read and drops the
// rest of its line. The file is read by the DOS text rules: every carriage
// return is dropped (the byte after it is taken as it is) and a Ctrl-Z ends
// the data. A UTF-8 byte-order mark that opens the file is skipped.
#ifndef BOOKCONV_BOOK_READER_H
#define BOOKCONV_BOOK_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "book_types.h"

constexpr const char *book_file_name = "kelvaran.book";

// square_table[rank][file] is the square index 8 * rank + file. It holds
// its values from the start; init_square_table sets them again.
extern std::int16_t square_table[8][8];
// The side to move after a move by the side used as index.
extern const side_t next_side[3];

void init_square_table();

// What read_book and read_book_stream report.
enum read_status : int {
    read_ok = 0,
    read_cannot_open,   // the book is missing, unreadable or not a file
    read_cannot_read,   // a read failed part way; the list is incomplete
    read_too_many,      // the book holds more than opening_count_max openings
    read_out_of_memory, // an opening could not be stored
};

// A cursor over the book's bytes with the text rules applied. It reads a
// block of memory in place, or a stdio stream (not owned) through a
// buffer that the caller owns. Its fields are the reader's own: a tool
// learns what it needs through TokenInfo.
constexpr std::size_t book_buffer_size = std::size_t{64} * 1024;
struct BookStream {
    std::FILE *file = nullptr;            // refills the buffer; none once ended
    unsigned char *buffer = nullptr;      // for refills from `file`,
    std::size_t buffer_size = 0;          // of this many bytes
    const unsigned char *start = nullptr; // the bytes held now begin here,
    std::size_t start_offset = 0;         // at this offset in the raw data
    const unsigned char *next = nullptr;  // next unread raw byte
    const unsigned char *end = nullptr;
    // Where the current line begins, for line and column numbers.
    std::size_t line = 1;
    std::size_t line_offset = 0;           // raw offset of its first byte
    std::size_t line_carriage_returns = 0; // carriage returns read on it
    bool token_on_line = false;            // a token of this line was read
    bool after_space = false;              // and the last byte read ended it
    std::size_t end_offset = 0;            // where the data ended, once it has
    bool ended_by_ctrl_z = false;
    bool read_failed = false; // a read failed (not end of file),
    int read_error = 0;       // with this system error number (errno)
};

// Both skip a UTF-8 byte-order mark that opens the data. `buffer` must
// outlive the stream's use.
void open_book_memory(BookStream &stream, const unsigned char *data, std::size_t size);
void open_book_file(BookStream &stream, std::FILE *file, unsigned char *buffer,
                    std::size_t buffer_size);

// The next byte after the text rules, or book_end. Once book_end has been
// returned, every later call returns it too.
constexpr int book_end = -1;
int next_book_byte(BookStream &stream);

// How a move token was read.
enum move_reading : int {
    reading_strict,  // by the book format's own rules
    reading_lenient, // only after folding case, 0 to o, and dropping a - or x
    reading_none,    // names no two squares even then: the word 0
};

// The castling word a move token was read as, by the o rules: an 'o' as
// its fifth character makes long castling, an 'o' as its first short.
enum castling_reading : int {
    castling_none,
    castling_short,
    castling_long,
};

// What stands after a move's two squares (characters the converter
// ignores), read from the token as written or, where the lenient
// notation read it, as folded.
enum move_tail : int {
    tail_none,       // nothing, or only check and annotation marks: + # ! ? and tabs
    tail_promotion,  // a promotion piece, q r b or n in either case, fifth or after
                     // '=' sixth, and at most such marks after it
    tail_bad_letter, // in that place k or p, or after '=' any other character: no
                     // piece to promote to
    tail_other,      // anything else
};

// Everything a tool learns of a token. Places are counted as an editor
// shows them: lines and columns from 1, the column in bytes, carriage
// returns and the byte-order mark not counted.
constexpr std::size_t token_head_size = 16;
struct TokenInfo {
    std::size_t offset = 0; // of its first byte in the raw data; of the
                            // delimiter for an empty token
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t spaces_before = 0;            // spaces right before it on its line
    bool first_on_line = true;                // no token stands before it on its line
    std::size_t length = 0;                   // in bytes as read, carriage returns dropped
    unsigned char head[token_head_size] = {}; // its first bytes as read
    // The first bytes as the lenient notation reads them: letters folded
    // to lower case, 0 read as o, a '-' or 'x' standing third dropped.
    unsigned char folded[token_head_size] = {};
    std::size_t folded_length = 0;             // of the whole folded token
    move_reading reading = reading_strict;     // for a move
    castling_reading castling = castling_none; // for a move
    // For a move that names two squares (castling aside): what follows
    // them, and the letter there for a promotion (in lower case) or a bad
    // letter (as written); 0 otherwise.
    move_tail tail = tail_none;
    char promotion = 0;
    bool tab_inside = false;             // a tab between two of its bytes
    bool carriage_return_inside = false; // one dropped between two of its bytes
    int delimiter = book_end;            // ' ', '\n' or book_end
    bool rest_dropped = false;        // ending the opening: more than spaces followed on its line
    std::size_t delimiter_offset = 0; // at book_end: where the data ended
    std::size_t delimiter_column = 1; // on the token's line
    bool ended_by_ctrl_z = false;     // at book_end: a Ctrl-Z ended it
    // For a token that ended the opening: the raw offset where its line
    // ends, at the line feed or where the data ended.
    std::size_t line_end_offset = 0;
};

// Reads one token. Returns -1 at the end of data, 0 when the token ended
// the opening (the rest of its line has been read away), 1 when it was a
// move, whose word is then stored in *word (and only then). Fills *info
// when given. Without *info it never takes the converter's shortcut for
// common tokens; with it, it takes it where the buffer holds one whole,
// and tells the same as the general path would.
int read_book_token(BookStream &stream, move_word *word, side_t side, TokenInfo *info = nullptr);

// Reads the whole stream into opening_list and opening_count (set to an
// empty list and 0 first). On a failure the list holds what was stored.
read_status read_book_stream(BookStream &stream);

// Opens the book in the current directory and reads it. On
// read_cannot_open neither global is touched.
read_status read_book();

#endif
