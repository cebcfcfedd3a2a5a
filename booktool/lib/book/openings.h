// The openings of a text book or of an image, as the converter stores
// them and the engine reads them, each with where it comes from.
#ifndef BOOKTOOL_OPENINGS_H
#define BOOKTOOL_OPENINGS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "booktool/lib/book/image.h"
#include "chess/board.h"
#include "src/book_types.h"

struct Opening {
    // FILE:LINE of its first move in a book, FILE#N (the Nth opening in
    // book order) in an image.
    std::string place;
    std::size_t line = 0; // of its first move in a book; 0 in an image
    std::size_t column = 0;
    std::vector<move_word> words; // as stored, a 0 word and what follows it too
    // For each move, the promotion letter its token names (q, r, b, n), or
    // 0; an image keeps none.
    std::string promotions;
    // In a book, the line that closed it, from its closing token to the
    // end of the line as the reader reads it (carriage returns dropped, no
    // line feed): "! Ruy Lopez, closed", "!", "" for an empty line. An
    // image keeps none.
    std::string closing;
};

// The name an opening's closing line gives it: the text after its "!",
// without the spaces around it ("Ruy Lopez, closed"); "" when the line
// says nothing more, or does not begin with "!".
std::string opening_name(const Opening &opening);

// Where an opening stands in the book's bytes: the offsets of its first
// move, of the token that closed it, and of the end of that token's line
// (its line feed, or the end of the data).
struct OpeningBytes {
    std::size_t first_move = 0;
    std::size_t close = 0;
    std::size_t line_end = 0;
};
// The bytes of a book's data[begin, end) as the reader reads them: a
// carriage return dropped, the byte after it taken as it is. An opening
// as its author wrote it, from its first move to its closing line's end.
std::string text_between(const unsigned char *data, std::size_t begin, std::size_t end);

// Adds the openings of a text book in memory, in book order, to
// *openings; `name` goes into their places. Where each opening stands
// goes to *bytes when given, and the place of each of its moves,
// "FILE:LINE:COLUMN", to *move_places.
void read_book_openings(const unsigned char *data, std::size_t size, const std::string &name,
                        std::vector<Opening> *openings, std::vector<OpeningBytes> *bytes = nullptr,
                        std::vector<std::vector<std::string>> *move_places = nullptr);
// The same for a text book read whole from `file`. False when a read
// failed.
bool read_book_openings(std::FILE *file, const std::string &name, std::vector<Opening> *openings);

// Adds the runs of an image, in book order, to *openings.
void add_image_openings(const std::vector<image_run> &runs, const std::string &name,
                        std::vector<Opening> *openings);

// The openings of an input's bytes, read as a text book or, with
// `image`, as an image (which must parse: see input_kind_of).
void read_openings(const unsigned char *data, std::size_t size, bool image, const std::string &name,
                   std::vector<Opening> *openings);

// The piece a promotion letter of an opening names: a queen's letter, or
// none, leaves no_piece, which check_move takes for a queen.
piece_type promotion_of(char letter);

// An opening replayed from the starting position, at most its first
// `max_plies` moves and up to its first illegal one: the moves (a
// promotion as its letter names it, a queen when none) and the board
// after them. A 0 word counts as illegal: the image ends the opening
// there.
struct Replayed {
    std::vector<ChessMove> moves;
    Board board;
    bool legal = true;           // every move replayed was legal
    std::size_t illegal_ply = 0; // else the first that was not, from 0
};
constexpr std::size_t all_plies = static_cast<std::size_t>(-1);
Replayed replay_opening(const Opening &opening, std::size_t max_plies = all_plies);

#endif
