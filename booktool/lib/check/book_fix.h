// Mending a hand-typed book where check names a single reading of what
// its author meant, through the book editor, so that every other byte
// stays as it was. What has more than one reading (an illegal move, a
// single character in mid-line, an underpromotion, a token that names no
// squares and no legal move in SAN, a repeated opening) is left as
// written.
#ifndef BOOKTOOL_BOOK_FIX_H
#define BOOKTOOL_BOOK_FIX_H

#include <cstddef>
#include <string>
#include <vector>

#include "booktool/lib/check/book_check.h"
#include "booktool/lib/book/book_edits.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/check/finding_batch.h"
#include "src/book_types.h"

struct FixOptions {
    // Only the fixes that leave the image byte for byte as it was: lenient
    // notation written strictly, a promotion letter written as it is read.
    bool keep_image = false;
};

struct BookFix {
    BookEdits edits;                 // over the book's bytes as they were
    std::vector<Diagnostic> changes; // one note each, "'E2-E4' -> 'e2e4'", in order
    std::string fixed;               // the book with the edits made
    // The openings the fixed book holds, as the converter stores them, in
    // book order: what the fixes promise its image to be.
    std::vector<std::vector<move_word>> openings;
};

// The fixes of the book `original`, and what the book becomes with them.
BookFix fix_book(const std::string &original, const FixOptions &options);

// What check still finds in the fixed book, at its places there (what
// check says of the book once it is fixed); *summary gets check's counts
// of the fixed book.
std::vector<Diagnostic> findings_left(const BookFix &fix, CheckSummary *summary);

// Places of the bytes of a book, as the reader counts them (lines and
// columns from 1, carriage returns and a leading byte-order mark not
// counted), looked up in the book's line feeds and carriage returns.
class BookPlaces {
  public:
    explicit BookPlaces(const std::string &book);
    Place at(std::size_t offset) const;

  private:
    std::size_t first_line_ = 0; // where the first line begins
    std::vector<std::size_t> line_feeds_;
    std::vector<std::size_t> carriage_returns_;
};

#endif
