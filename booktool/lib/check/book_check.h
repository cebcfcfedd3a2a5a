// Checking a text book for what the converter will drop or alter without
// a word: every token goes through the converter's own reader.
#ifndef BOOKTOOL_BOOK_CHECK_H
#define BOOKTOOL_BOOK_CHECK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "booktool/lib/base/diagnostics.h"
#include "src/book_reader.h"

struct CheckSummary {
    long openings = 0; // stored as the converter stores them
    long moves = 0;    // in the stored openings
    long warnings = 0; // reported, illegal moves not included
    long illegal_moves = 0;
    long repeated = 0;   // openings that repeat an earlier one
    long contained = 0;  // openings that are the first moves of another
    long transposed = 0; // transposition notes, when looked for
};

// What the check learned of one stored opening, for tools that sum it up.
struct OpeningFacts {
    long moves = 0;              // as stored
    bool legal = false;          // every move replayed legally
    std::uint64_t final_key = 0; // the position it ends in, when legal
    move_word first_move = 0;
};

struct CheckOptions {
    // Also look for openings that reach one position by two move orders
    // and go on differently from it. Memory then grows with the moves.
    bool transpositions = false;
    // Look for openings that repeat earlier ones or are the first moves
    // of others: off, only what each opening holds is told.
    bool between_openings = true;
    // Told of every stored opening, in book order, when set.
    std::function<void(const OpeningFacts &)> on_opening;
};

// Checks the book read through `stream` (opened at its start; `size` is
// the book's length in bytes, for what a Ctrl-Z hides), and replays every
// opening from the starting position up to its first illegal move.
// Diagnostics are handed to `report` in the order of their places, an
// opening's at the latest when it ends; a kind of finding repeated within
// an opening is reported once, with the count. Only the notes of openings
// that are the first moves of others wait for the whole book and come
// last, in the order of their places. Memory grows by two words a move
// (four times that with transpositions). False when a read failed.
bool check_book(BookStream &stream, std::size_t size, const CheckOptions &options,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary);

// The same for a book in memory, collecting the diagnostics.
void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary, const CheckOptions &options = CheckOptions{});

// "FILE: N openings, M moves, W warnings, I illegal moves, R repeated,
// C contained" (and ", T transposed" when transpositions were looked
// for), singular where a count is one.
std::string format_summary(const std::string &file, const CheckSummary &summary,
                           const CheckOptions &options = CheckOptions{});

#endif
