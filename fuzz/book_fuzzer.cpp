// Feeds arbitrary bytes as a book through the reader and the writer, in
// memory, and checks what must hold for every input:
// - the image is the count word and the stored openings, newest first,
//   each cut at its first 0 word, with nothing after the last run (so its
//   length is 2 plus 2 * (n + 1) over the runs);
// - the count word equals the number of runs;
// - every square byte is 0..63;
// - the image dumped as a book converts back to the same image;
// - booktool's check runs clean under the sanitizers, transpositions and
//   all, and counts the openings the converter stores;
// - the image equals one built the slow way, token by token through
//   read_book_token, which does not take the converter's shortcut for
//   common tokens;
// - read from memory and through a buffer too small for any shortcut,
//   every token tells the same and the same openings are stored;
// - probe --by-position, on prefixes of the book's own first openings,
//   names only moves the openings play where they say, never a 0 word;
// - stats of the image counts one opening for each run;
// - booktool's fix gives a book that converts to the image its fixes
//   promise (the book's own image under --keep-image), and fixing that
//   book again changes nothing;
// - the page of export --format html is made, from the book (every
//   fourth input) or from its image (another fourth), cleanly under the
//   sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "booktool/lib/check/book_check.h"
#include "booktool/lib/view/book_probe.h"
#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/view/html_page.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/book/input_kind.h"
#include "booktool/lib/book/openings.h"
#include "chess/position_key.h"
#include "tests/support/book_test_support.h"
#include "tests/support/fix_test_support.h"

namespace {

long opening_count_of(const bytes &image)
{
    return static_cast<std::int16_t>(image[0] << 8 | image[1]);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Probes by position after the first `plies` legal moves of `opening`.
void probe_prefix(const std::vector<Opening> &openings, const Opening &opening, std::size_t plies)
{
    Replayed replayed = replay_opening(opening, plies);
    std::vector<move_word> words(opening.words.begin(),
                                 opening.words.begin() +
                                     static_cast<std::ptrdiff_t>(replayed.moves.size()));
    for (const Continuation &continuation :
         book_continuations(openings, words, position_key(replayed.board), true)) {
        if (continuation.word == 0 || continuation.first >= openings.size())
            fail("probe names a 0 word or no opening");
        const Opening &first = openings[continuation.first];
        if (continuation.ply >= first.words.size() ||
            first.words[continuation.ply] != continuation.word ||
            continuation.ply >= first.promotions.size())
            fail("probe names a move its opening does not play there");
        if (continuation.exact + continuation.transposed < 1)
            fail("probe counts a move no opening plays");
    }
}

void probe_own_openings(const std::uint8_t *data, std::size_t size)
{
    std::vector<Opening> openings;
    read_book_openings(data, size, "f", &openings);
    for (std::size_t index = 0; index < openings.size() && index < 3; ++index) {
        std::size_t length = openings[index].words.size();
        for (std::size_t plies : {std::size_t{0}, length / 2, length})
            probe_prefix(openings, openings[index], plies);
    }
}

// What an input is: an image exactly where it parses, and the converter's
// own image always one; a damaged image's fault inside the data.
void kinds_of(const std::uint8_t *data, std::size_t size, const bytes &image)
{
    std::vector<image_run> runs;
    ImageFault fault;
    InputKind kind = input_kind_of(data, size);
    bool parses = parse_book_image(data, size, &runs, &fault) != image_bad;
    if ((kind.kind == kind_image) != parses)
        fail("an input is called an image exactly where it does not parse as one");
    if (kind.kind == kind_damaged_image && kind.fault.offset > size)
        fail("a damaged image's fault stands past its end");
    if (!image.empty() && input_kind_of(image.data(), image.size()).kind != kind_image)
        fail("the converter's image is not called an image");
}

void stats_of_image(const bytes &image)
{
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(image.data(), image.size(), &runs, &fault) != image_ok)
        return;
    BookFigures figures = image_figures(runs);
    if (figures.summary.openings != static_cast<long>(runs.size()) ||
        figures.plies.size() != runs.size())
        fail("stats of the image counts other openings than its runs");
}

// What fix promises of the book.
void check_fix(const bytes &book)
{
    std::string fault = fix_fault(book);
    if (!fault.empty()) {
        std::fprintf(stderr, "fix: %s\n", fault.c_str());
        std::abort();
    }
}

void check_page(const PageBook &book, const char *what)
{
    std::vector<StoppedOpening> stopped;
    if (html_page(book, &stopped).find("</html>") == std::string::npos) {
        std::fprintf(stderr, "the page of the %s is cut\n", what);
        std::abort();
    }
}

// The page of the book, read as booktool reads a file.
void make_book_page(const std::uint8_t *data, std::size_t size,
                    const std::vector<Diagnostic> &diagnostics, std::size_t max_plies)
{
    std::FILE *file = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
    if (file == nullptr)
        return;
    std::vector<Opening> openings;
    read_book_openings(file, "fuzz.book", &openings);
    std::fclose(file);
    BookFigures figures = book_figures(data, size);
    PageBook book;
    book.name = "fuzz.book";
    book.openings = &openings;
    book.max_plies = max_plies;
    book.figures = &figures;
    book.findings = &diagnostics;
    check_page(book, "book");
}

// The page of the image, whose figures are those of its openings as a book.
void make_image_page(const bytes &image, std::size_t max_plies)
{
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(image.data(), image.size(), &runs, &fault) == image_bad)
        return;
    std::vector<Opening> openings;
    add_image_openings(runs, "fuzz.hex", &openings);
    std::string text = book_text_of_runs(runs);
    BookFigures figures =
        book_figures(reinterpret_cast<const unsigned char *>(text.data()), text.size());
    std::vector<Diagnostic> none;
    PageBook book;
    book.name = "fuzz.hex";
    book.openings = &openings;
    book.max_plies = max_plies;
    book.figures = &figures;
    book.findings = &none;
    check_page(book, "image");
}

} // namespace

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
    std::string round_trip = status == read_ok ? round_trip_fault(image) : "";
    if (!round_trip.empty()) {
        std::fprintf(stderr, "dump and convert again: %s\n", round_trip.c_str());
        std::abort();
    }
    // Every other input is checked for transpositions too.
    std::vector<Diagnostic> diagnostics;
    CheckSummary summary;
    CheckOptions options;
    options.transpositions = size % 2 == 1;
    check_book(data, size, &diagnostics, &summary, options);
    if (status == read_ok && summary.openings != opening_count_of(image)) {
        std::fprintf(stderr, "check counts %ld openings\n", summary.openings);
        std::abort();
    }
    probe_own_openings(data, size);
    kinds_of(data, size, image);
    if (status == read_ok)
        stats_of_image(image);
    check_fix(book);
    std::size_t max_plies = size % 3 == 0 ? 4 : all_plies;
    if (size % 4 == 0)
        make_book_page(data, size, diagnostics, max_plies);
    else if (size % 4 == 2)
        make_image_page(image, max_plies);
    return 0;
}
