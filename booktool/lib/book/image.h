// The book image as booktool reads it back: its runs, checked word by
// word, the text of a move word, and the key by which an image word is
// compared (the image keeps a move's two squares and nothing else).
#ifndef BOOKTOOL_IMAGE_H
#define BOOKTOOL_IMAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "chess/notation.h"
#include "src/book_types.h"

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

// The squares of a move word (below 64 in every word the reader makes).
constexpr int word_from(move_word word)
{
    return word >> 8;
}
constexpr int word_to(move_word word)
{
    return word & 0xFF;
}
// An image word as a move key: its two squares, no promotion piece.
constexpr move_key image_key(move_word word)
{
    return make_move_key(word_from(word) & 63, word_to(word) & 63);
}

// How many words of an opening the image keeps: those before the first
// 0 word.
std::size_t run_length(const std::vector<move_word> &words);

// The text book of the runs: in book order (the reverse of image order),
// moves as from-square and to-square, ten a line, each opening followed
// by a line "!". An empty run is written a1a1, which reads as the word 0.
std::string book_text_of_runs(const std::vector<image_run> &runs);

#endif
