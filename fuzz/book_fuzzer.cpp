// Feeds arbitrary bytes as a book through the reader and the writer, in
// memory, and checks what must hold for every input:
// - the image is the count word and the stored openings, newest first,
//   each cut at its first 0 word, with nothing after the last run (so its
//   length is 2 plus 2 * (n + 1) over the runs);
// - the count word equals the number of runs;
// - every square byte is 0..63;
// - the shortcut for common tokens and the general tokenizer agree, and
//   the image equals one built the slow way through the general path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "book_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    bytes book(data, data + size);
    bytes image;
    read_status status = convert_in_memory(book, &image);
    if (status != read_ok && status != read_too_many) {
        std::fprintf(stderr, "unexpected reader status %d\n", status);
        std::abort();
    }
    std::string fault = image_fault(image);
    if (!fault.empty()) {
        std::fprintf(stderr, "image fault: %s\n", fault.c_str());
        std::abort();
    }
    read_status reference_status = read_ok;
    bytes reference = reference_image(book, &reference_status);
    if (reference_status != status || (status == read_ok && reference != image)) {
        std::fprintf(stderr, "image differs from the reference\n");
        std::abort();
    }
    std::string difference = token_path_difference(book);
    if (!difference.empty()) {
        std::fprintf(stderr, "token paths differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
