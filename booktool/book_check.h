// Checking a text book for what the converter will drop or alter without
// a word: every token goes through the converter's own reader.
#ifndef BOOKTOOL_BOOK_CHECK_H
#define BOOKTOOL_BOOK_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

enum diagnostic_kind : int {
    diagnostic_warning,
    diagnostic_illegal_move, // a warning, counted apart
    diagnostic_note,
};

// A finding at a place of the book, counted as an editor shows it (lines
// and columns from 1, the column in bytes, carriage returns and a leading
// byte-order mark not counted).
struct Diagnostic {
    std::size_t offset = 0; // of the byte it is about, in the raw book: the order
    std::size_t line = 1;
    std::size_t column = 1;
    diagnostic_kind kind = diagnostic_warning;
    std::string text;
};

struct CheckSummary {
    long openings = 0; // stored as the converter stores them
    long moves = 0;    // in the stored openings
    long warnings = 0; // illegal moves not included
    long illegal_moves = 0;
};

// Checks the whole book held in `data`, and replays every opening from
// the starting position up to its first illegal move; diagnostics come in
// the order of their offsets.
void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary);

// "FILE:LINE:COLUMN: warning: TEXT" lines, one per diagnostic.
std::string format_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics);

#endif
