// The book image writer.
//
// Image format: a flat file of 16-bit words, high byte first.
//
//   offset 0   count word: the number of openings, signed; FF FF when no
//              book could be read
//   offset 2   the runs, newest opening first: each opening's move words
//              up to its first 0 word, then a 0 word
//
// Nothing else: no header beyond the count, no padding, no trailer.
#ifndef BOOKCONV_BOOK_WRITER_H
#define BOOKCONV_BOOK_WRITER_H

#include <cstdint>
#include <cstdio>

#include "book_types.h"

constexpr const char *image_file_name = "RevaZora.hex";

// Writes the count word and every run of `list` to `image`, which the
// caller opened for binary writing and closes. Returns 0, or -1 when a
// write failed.
int write_book_image(std::FILE *image, std::int16_t count, const OpeningNode *list);

// Flushes and closes the image; returns 0, or -1 when either failed.
int close_book_image(std::FILE *image);

#endif
