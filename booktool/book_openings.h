// The openings of a text book or of an image, as the converter stores
// them and the engine reads them, with where each comes from.
#ifndef BOOKTOOL_BOOK_OPENINGS_H
#define BOOKTOOL_BOOK_OPENINGS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "book_types.h"
#include "opening_tree.h"

struct StoredOpening {
    std::size_t line = 0; // of its first move in a book; 0 for an image
    std::size_t column = 0;
    std::vector<move_word> words;
    std::string promotions; // for each move the letter its token names, or 0
};

// Adds the openings of a text book, in book order, to *openings; false
// when the book cannot be read.
bool read_book_openings(std::FILE *file, std::vector<StoredOpening> *openings);

// The image's run of an opening as tree keys: its words up to the first 0
// word, which is all that the engine sees of it.
std::vector<move_key> run_keys(const std::vector<move_word> &words);

#endif
