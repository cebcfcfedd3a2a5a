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

struct Diagnostic {
    std::size_t offset = 0; // of the byte it is about, in the raw book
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

// "FILE:LINE:COLUMN: warning: TEXT" lines, one per diagnostic, LINE and
// COLUMN counted from 1 as an editor shows them (the column in bytes of
// the line, carriage returns and a leading byte-order mark not counted).
std::string format_diagnostics(const std::string &file, const unsigned char *data, std::size_t size,
                               const std::vector<Diagnostic> &diagnostics);

#endif
