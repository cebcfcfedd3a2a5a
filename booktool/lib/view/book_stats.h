// The figures of a book's shape that stats prints: each opening's length,
// which side ends it, its first move, where it ends, and what check
// counts (repeats, contained openings, transpositions, illegal ones).
#ifndef BOOKTOOL_BOOK_STATS_H
#define BOOKTOOL_BOOK_STATS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "booktool/lib/check/book_check.h"
#include "booktool/lib/book/image.h"
#include "src/book_types.h"

struct BookFigures {
    CheckSummary summary;    // transpositions looked for
    std::vector<long> plies; // of each opening
    long white_to_move = 0, black_to_move = 0;
    std::vector<std::pair<move_word, long>> first_moves; // in order of first appearance
    std::unordered_set<std::uint64_t> final_positions;
    long illegal = 0;
};

// The figures of the text book in `data`.
BookFigures book_figures(const unsigned char *data, std::size_t size);

// The figures of an image's runs, as the engine holds them: an empty run
// is an opening of no moves, which ends at the start with white to move.
BookFigures image_figures(const std::vector<image_run> &runs);

// The book's first moves, most played first, each named in SAN where it
// is legal from the start (in coordinates where not), and how many
// openings begin with a word stored as 0, which is no move at all.
struct NamedFirstMoves {
    std::vector<std::pair<std::string, long>> moves;
    long stored_as_0 = 0;
};
NamedFirstMoves named_first_moves(const BookFigures &figures);

// stats' report of the figures, headed by the book's name; with the
// image's size where `image_size` is not negative.
std::string stats_report(const std::string &name, const BookFigures &figures, long image_size);

#endif
