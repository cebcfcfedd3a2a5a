// The book as one self-contained HTML page to explore on a board: its
// tree of legal moves as compact data that the page's script expands as
// it goes, what probe --by-position counts where openings meet by other
// move orders, check's findings at the openings, and stats' figures.
#ifndef BOOKTOOL_HTML_PAGE_H
#define BOOKTOOL_HTML_PAGE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/view/move_tree.h"
#include "booktool/lib/book/openings.h"

// What an engine said of a position, as the page shows it: its
// evaluation from White's side ("0.36", "#-3"), its move there in SAN
// (empty for none) and the depth of its search.
struct PageEvaluation {
    std::string score;
    std::string best;
    int depth = 0;
};
// The evaluation of a position where one is known (analyse's cache).
using PageEvaluator = std::function<bool(const Board &board, PageEvaluation *evaluation)>;

struct PageBook {
    std::string name; // the file, as places name it
    const std::vector<Opening> *openings = nullptr;
    std::size_t max_plies = all_plies; // every opening cut after so many plies
    const BookFigures *figures = nullptr;
    // check's warnings at places of the book (none for an image).
    const std::vector<Diagnostic> *findings = nullptr;
    // Where given, the evaluation of each position of the tree.
    PageEvaluator evaluate;
};

// The whole page: HTML with its styles, script, piece drawings and data
// inline, asking for nothing outside itself. The openings an illegal
// move stopped go to *stopped.
std::string html_page(const PageBook &book, std::vector<StoppedOpening> *stopped);

#endif
