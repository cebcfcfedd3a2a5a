// booktool merge [-o OUT] BOOK...: one book of several. The first book's
// openings all, then each further book's openings but those that repeat
// an earlier opening or are the first moves of another: those would only
// hide in the image what the author meant.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/book/book_text.h"
#include "booktool/lib/base/files.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/book/run_index.h"

namespace {

// An opening as the converter stores it, and the book it comes from.
struct MergeOpening {
    std::size_t book = 0;
    Opening opening;
};

void append_merged(std::string *book, const Opening &opening)
{
    OpeningText text(book);
    for (std::size_t i = 0; i < opening.words.size(); ++i) {
        std::string move = move_text(opening.words[i]);
        if (opening.promotions[i] != 0)
            move += opening.promotions[i];
        text.add_move(move.data(), move.size());
    }
    text.close(opening.place);
}

} // namespace

int merge_command(const Arguments &arguments)
{
    if (arguments.operands.empty())
        return usage_error("merge needs at least one book");
    std::string output = arguments.value("-o");

    std::vector<Input> inputs;
    std::vector<MergeOpening> openings;
    for (const std::string &operand : arguments.operands) {
        inputs.push_back(input_named(operand));
        std::vector<unsigned char> data;
        if (!load_input(inputs.back(), &data)) {
            say_cannot_read(inputs.back());
            return 2;
        }
        if (is_book_image(data.data(), data.size())) {
            say_image_not_book(inputs.back());
            return 2;
        }
        std::vector<Opening> read;
        read_book_openings(data.data(), data.size(), inputs.back().name, &read);
        for (Opening &opening : read)
            openings.push_back(MergeOpening{inputs.size() - 1, std::move(opening)});
    }

    // The rule on repeats, over the openings of all the books.
    RunIndex runs;
    std::vector<std::uint32_t> repeats;
    repeats.reserve(openings.size());
    for (const MergeOpening &merged : openings)
        repeats.push_back(runs.add(merged.opening.words));
    std::vector<RunIndex::Contained> contained(openings.size(), {0, RunIndex::none, 0});
    for (const RunIndex::Contained &found : runs.contained())
        contained[found.opening] = found;

    std::string book;
    std::size_t written = 0;
    for (std::size_t i = 0; i < openings.size(); ++i) {
        const MergeOpening &merged = openings[i];
        std::string why;
        if (merged.book != 0 && repeats[i] != RunIndex::none)
            why = "repeats the opening at " + openings[repeats[i]].opening.place;
        else if (merged.book != 0 && contained[i].longer != RunIndex::none)
            why = "is the first " + plural(static_cast<long>(contained[i].moves), "move") +
                  " of the opening at " + openings[contained[i].longer].opening.place;
        if (!why.empty()) {
            Diagnostic note;
            note.line = merged.opening.line;
            note.column = merged.opening.column;
            note.kind = diagnostic_note;
            note.text = "skipped: " + why;
            print_diagnostic(inputs[merged.book].name, note);
            continue;
        }
        append_merged(&book, merged.opening);
        ++written;
    }
    if (written > static_cast<std::size_t>(opening_count_max)) {
        std::fprintf(stderr,
                     "booktool: the merged book would hold %zu openings, more than the %d a book "
                     "can hold\n",
                     written, opening_count_max);
        return 1;
    }
    return write_result(output, book) ? 0 : 2;
}
