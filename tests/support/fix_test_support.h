// What the tests and the book fuzzer check of booktool fix on any book.
#ifndef BOOKCONV_FIX_TEST_SUPPORT_H
#define BOOKCONV_FIX_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "src/book_types.h"
#include "tests/support/book_test_support.h"

// The image of openings given in book order, as the converter writes it:
// the count, then the openings newest first, each cut at its first 0
// word and ended by one.
bytes image_of_openings(const std::vector<std::vector<move_word>> &openings);

// Fixes `book` both ways and checks what the fixes promise: the fixed
// book converts to the image of the openings fix says it holds; under
// --keep-image that image is the book's own, byte for byte; the edits
// give the fixed book; without --keep-image every '!' line of the book
// is one of the fixed book; fixing the fixed book changes nothing. Empty when
// all holds, else what broke.
std::string fix_fault(const bytes &book);

#endif
