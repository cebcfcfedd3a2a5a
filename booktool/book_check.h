// Checking a text book for what the converter will drop or alter without
// a word: every token goes through the converter's own reader.
#ifndef BOOKTOOL_BOOK_CHECK_H
#define BOOKTOOL_BOOK_CHECK_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "book_reader.h"
#include "diagnostics.h"

struct CheckSummary {
    long openings = 0; // stored as the converter stores them
    long moves = 0;    // in the stored openings
    long warnings = 0; // reported, illegal moves not included
    long illegal_moves = 0;
};

// Checks the book read through `stream` (opened at its start; `size` is
// the book's length in bytes, for what a Ctrl-Z hides), and replays every
// opening from the starting position up to its first illegal move.
// Diagnostics are handed to `report` in the order of their places, an
// opening's at the latest when it ends, so memory stays bounded by one
// opening's findings; a kind of finding repeated within an opening is
// reported once, with the count.
void check_book(BookStream &stream, std::size_t size,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary);

// The same for a book in memory, collecting the diagnostics.
void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary);

// "FILE: N openings, M moves, W warnings, I illegal moves", singular
// where a count is one.
std::string format_summary(const std::string &file, const CheckSummary &summary);

#endif
