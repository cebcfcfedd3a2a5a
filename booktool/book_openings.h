// The openings of a text book or of an image, as the converter stores
// them and the engine reads them, with where each comes from.
#ifndef BOOKTOOL_BOOK_OPENINGS_H
#define BOOKTOOL_BOOK_OPENINGS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "board.h"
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

// An opening of a book or an image and its place: FILE:LINE for a book,
// FILE#N (the Nth opening in book order) for an image.
struct PlacedOpening {
    std::string place;
    std::vector<move_word> words;
    std::string promotions; // for each move its promotion letter, or 0
};

// The openings of the book (or, with `image`, the image) at `path`, "-"
// for standard input; false after saying on the error stream why not.
bool load_placed_openings(const std::string &path, bool image, std::vector<PlacedOpening> *openings,
                          std::size_t *size = nullptr);

// The piece the promotion letter of an opening's move names: a queen's
// letter, or none, leaves no_piece, which check_move takes for a queen.
piece_type promotion_of(char letter);

// Replays an opening from the starting position: its moves, up to its
// first illegal one, go to *moves (a promotion as its letter names it, a
// queen when none) and the board to *board. The ply of that illegal move
// (from 0), or the opening's length when every move is legal. A 0 word
// counts as illegal: the image ends the opening there.
std::size_t replay_opening(const PlacedOpening &opening, std::vector<ChessMove> *moves,
                           Board *board);

// The image's run of an opening as tree keys: its words up to the first 0
// word, which is all that the engine sees of it.
std::vector<move_key> run_keys(const std::vector<move_word> &words);

#endif
