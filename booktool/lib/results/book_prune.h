// Pruning a book by an engine's results: every opening whose line scores
// below a bar over enough of the engine's games goes, with its closing
// line, through the book editor, so that every other byte stays. The
// games are matched to lines by results' own functions.
#ifndef BOOKTOOL_BOOK_PRUNE_H
#define BOOKTOOL_BOOK_PRUNE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "booktool/lib/book/book_edits.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/base/files.h"
#include "booktool/lib/import/import_summary.h"

struct PruneOptions {
    std::string engine;
    long below = 40;     // percent: a line scoring less goes
    long min_games = 10; // over at least this many scored games (unfinished ones not)
};

struct PruneResult {
    BookEdits edits; // over the book's bytes
    // One note for each opening removed, and for each row of a position
    // (games that left the book before any opening ended), which removes
    // nothing; in the order of their places.
    std::vector<Diagnostic> notes;
    // Games of the engine that could not be read, by input: warnings.
    std::vector<std::pair<std::size_t, Diagnostic>> skipped;
    bool engine_seen = false; // the engine played a game of the inputs
    // Where it played none: the players whose names hold its name, as
    // "; did you mean 'A'?", or "".
    std::string resembling;
    LeftOut left_out;       // the engine's games left out on purpose, by reason
    InputWarnings warnings; // of the inputs read whole
    std::size_t failed = 0; // the input that could not be read, on false,
    std::string why;        // and why
};

// Prunes `book` (named `name` in places) by the engine's games in
// `games`. Once openings are gone their games count elsewhere, so it
// goes on until no line left scores below the bar. False when an input
// cannot be read.
bool prune_book(const std::string &book, const std::string &name, const std::vector<Input> &games,
                const PruneOptions &options, PruneResult *result);

#endif
