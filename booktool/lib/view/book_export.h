// The book as export writes it: PGN, one game an opening or the whole
// book as one game with variations, a tree of moves, EPD of each last
// position, or the page to explore in a browser.
#ifndef BOOKTOOL_BOOK_EXPORT_H
#define BOOKTOOL_BOOK_EXPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "booktool/lib/base/output.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/view/html_page.h"

enum class export_format { pgn, tree, epd, html };

struct ExportOptions {
    export_format format = export_format::pgn;
    std::size_t max_plies = all_plies;
    bool variations = false; // PGN: the whole book as one game
    bool unique = false;     // EPD: each position once
    PageEvaluator evaluate;  // the page: what is known of each position
};

// Told of each opening an illegal move stopped, and that move's ply (from
// 0), as it is found: the export goes up to the move before it.
using StoppedAt = std::function<void(const Opening &opening, std::size_t ply)>;

// PGN, the tree or EPD of `openings`, written as it is made (the PGN of a
// large book runs to tens of MB); `name` is the book's, the Event of the
// one game with variations.
void export_openings(const ExportOptions &options, const std::string &name,
                     const std::vector<Opening> &openings, OutputWriter *writer,
                     const StoppedAt &stopped);

// The page of `openings`, with check's findings and stats' figures of the
// book whose bytes are `data` (of an image, when `image`, the figures of
// its openings as a book), which the caller knows is whole.
void export_page(const ExportOptions &options, const std::string &name,
                 std::vector<unsigned char> data, bool image, const std::vector<Opening> &openings,
                 OutputWriter *writer, const StoppedAt &stopped);

#endif
