// Helpers shared by the tests and the fuzzer: books and images as byte
// strings, and a whole conversion in memory.
#ifndef BOOKCONV_BOOK_TEST_SUPPORT_H
#define BOOKCONV_BOOK_TEST_SUPPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "chess/pgn_game.h"
#include "src/book_reader.h"

using bytes = std::vector<unsigned char>;

// Bytes from hex digits; spaces between them are ignored ("00 02 0B1B").
bytes from_hex(const std::string &hex);
// "00 02 0b 1b ..." for failure messages.
std::string to_hex(const bytes &data);
bytes to_bytes(const std::string &text);

// Reads `book` (copied into a block of exactly its size, so a read past
// its end shows under the sanitizers) and writes the image of what was
// read into *image. Returns the reader's status.
read_status convert_in_memory(const bytes &book, bytes *image);

// The runs of the current opening_list, newest first, each cut at its
// first 0 word, as the image must hold them.
std::vector<std::vector<move_word>> stored_runs();

// Checks an image against what the reader stored (opening_count and
// opening_list): the count word, the runs newest first each cut at its
// first 0 word, every square byte 0..63, and nothing after the last run.
// Returns an empty string when all holds, else what broke.
std::string image_fault(const bytes &image);

// Reads `book` twice, from memory, where the reader takes its shortcut
// for common tokens, and through a file buffer of 4 bytes, too small for
// the shortcut ever to fire: token by token with read_book_token and
// TokenInfo, and whole with read_book_stream. Returns an empty string
// when every result, word, fact and stored opening agrees, else where
// the two part.
std::string token_path_difference(const bytes &book);

// The image of `book` built the slow way: every token through
// read_book_token (which never takes the converter's shortcut for common
// tokens), openings assembled and written by the plain rules, nothing
// shared with the reader's and the writer's own loops. *status is
// read_ok, or read_too_many (the image is then empty).
bytes reference_image(const bytes &book, read_status *status);

// n openings of one move each, every one closed by "!"; opening i moves
// from square i % 64 to h8.
std::string many_openings(int n);

// Dumps a converted image as a book and converts that again: an empty
// string when the same image comes back, else what went wrong.
std::string round_trip_fault(const bytes &image);

// The games that booktool's PGN reader reads from `pgn` with `options`,
// as text: each game's number, why it was skipped or its lines in
// coordinate form. Read from memory when `block_size` is 0, else through
// a file read in blocks of that size.
std::string pgn_games_text(const bytes &pgn, const PgnReadOptions &options, std::size_t block_size);

// `pgn` with every line end (line feed, carriage return and line feed,
// or carriage return alone) written as `line_end`.
bytes with_line_ends(const bytes &pgn, const std::string &line_end);

// Reads `pgn` as the import does and checks what must hold for every
// input: each line of every game replays legally, and a book written of
// the lines converts to exactly their moves. Empty when all holds, else
// what failed.
std::string pgn_import_fault(const bytes &pgn, const PgnReadOptions &options);

#endif
