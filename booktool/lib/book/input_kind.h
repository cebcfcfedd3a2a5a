// What an input is, decided once, from its bytes: a text book, an image
// (whole or damaged), PGN games, or other data. Every command asks this
// of its books and images before it reads them.
#ifndef BOOKTOOL_INPUT_KIND_H
#define BOOKTOOL_INPUT_KIND_H

#include <cstddef>
#include <string>

#include "booktool/lib/book/image.h"

enum input_kind : int {
    kind_book,          // text: no 0 byte in its head, and not PGN
    kind_pgn,           // text whose first character but spaces is a tag's '['
    kind_image,         // the count word and its runs end exactly at the file's end
    kind_damaged_image, // an image's count word and first run, then a fault
    kind_binary,        // a 0 byte in its head, and no image
};

// The bytes that decide whether an input is text: a text book or PGN has
// no 0 byte among them, every image but FF FF has one in its first run.
constexpr std::size_t input_head_size = std::size_t{64} * 1024;

struct InputKind {
    input_kind kind = kind_book;
    // For a damaged image, where and what its fault is; for other binary
    // data, the offset of its first 0 byte.
    ImageFault fault;
};

// What `head`, an input's first bytes (all of them, or at least
// input_head_size), says of it: kind_book or kind_pgn, or kind_binary
// where only all of its bytes can tell (an image, damaged or not, or
// other data). `whole` tells whether the head is the whole input.
input_kind text_kind_of(const unsigned char *head, std::size_t size, bool whole);

// What the whole input is.
InputKind input_kind_of(const unsigned char *data, std::size_t size);

// "a text book", "an image", "a damaged image", "PGN games", "binary
// data": what a message calls it.
std::string kind_name(input_kind kind);

#endif
