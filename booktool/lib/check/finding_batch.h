// The findings of one opening of a book, gathered while it is read and
// handed out in the order of their places once it ends. A kind of
// finding about its moves that recurs in the opening is given once, with
// a count of the others.
#ifndef BOOKTOOL_FINDING_BATCH_H
#define BOOKTOOL_FINDING_BATCH_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "booktool/lib/base/diagnostics.h"

// A place in the book, where a finding points.
struct Place {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;
};

// Findings about a move that are given once per opening, with a count.
enum repeated_finding : int {
    finding_no_squares,
    finding_zero_word,
    finding_lenient,
    finding_tab,
    finding_carriage_return,
    finding_dropped_rest,
    finding_read_as_castling,
    finding_bad_promotion,
    finding_underpromotion,
    finding_transposition,
    finding_kinds,
};

class FindingBatch {
  public:
    FindingBatch();

    void add(const Place &place, diagnostic_kind kind, std::string text);
    // Adds a finding unless the opening has one of its kind already; then
    // it only counts.
    void add_once(repeated_finding finding, const Place &place, diagnostic_kind kind,
                  std::string text);
    // Hands out what has been found so far, in the order of places, and
    // starts afresh.
    void flush(const std::function<void(const Diagnostic &)> &report);

    // Of all the findings given so far: warnings (illegal moves apart)
    // and illegal moves.
    long warnings() const { return warnings_; }
    long illegal_moves() const { return illegal_moves_; }

  private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<Diagnostic> pending_;
    std::size_t first_[finding_kinds];
    long repeats_[finding_kinds] = {};
    long warnings_ = 0;
    long illegal_moves_ = 0;
};

#endif
