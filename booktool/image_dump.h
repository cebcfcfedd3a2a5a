// Reading a book image back: checking it and turning it into a text book
// that converts to the same image.
#ifndef BOOKTOOL_IMAGE_DUMP_H
#define BOOKTOOL_IMAGE_DUMP_H

#include <cstddef>
#include <string>
#include <vector>

#include "book_types.h"

// One opening's run: its move words before the 0 word.
using image_run = std::vector<move_word>;

enum image_status : int {
    image_ok,      // the runs are in *runs, in image order (newest first)
    image_no_book, // the image FF FF: the converter found no book
    image_bad,     // malformed; *fault says where and what
};

struct ImageFault {
    std::size_t offset = 0;
    std::string text;
};

image_status parse_book_image(const unsigned char *data, std::size_t size,
                              std::vector<image_run> *runs, ImageFault *fault);

// A move word in the book's notation: from-square then to-square, in
// lower case (e2e4; white's short castling is e1g1).
std::string move_text(move_word move);

// The text book of the runs: in book order (the reverse of image order),
// moves as from-square and to-square, ten a line, each opening followed
// by a line "!". An empty run is written a1a1, which reads as the word 0.
std::string book_text_of_runs(const std::vector<image_run> &runs);

#endif
