// booktool merge [-o OUT] BOOK...: one book of several. The first book's
// openings all, then each further book's openings but those that repeat
// an earlier opening or are the first moves of another: those would only
// hide in the image what the author meant.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "book_text.h"
#include "book_types.h"
#include "cli.h"
#include "commands.h"
#include "diagnostics.h"
#include "image_dump.h"
#include "book_openings.h"
#include "opening_tree.h"

namespace {

// An opening as the converter stores it, and the book it comes from.
struct MergeOpening {
    std::size_t book = 0;
    StoredOpening stored;
};

// Why a further book's opening is left out, or "" to write it.
struct Verdict {
    std::string why;
    std::uint32_t other = IndexedLines::none;
};

// Why the opening `line` of the tree of all books' openings is left out;
// an empty verdict to write it.
Verdict verdict_on(const IndexedLines &lines, std::uint32_t line)
{
    OpeningTree::node_id end = lines.end(line);
    if (end == OpeningTree::root)
        return {}; // holds no move the image keeps; written as it is
    if (lines.first_end(end) != line)
        return {"repeats the opening at ", lines.first_end(end)};
    std::uint32_t longer = lines.first_beyond(end);
    if (longer != IndexedLines::none) {
        std::size_t moves = lines.length(line);
        return {"is the first " + std::to_string(moves) + (moves == 1 ? " move" : " moves") +
                    " of the opening at ",
                longer};
    }
    return {};
}

std::string place_of(const std::vector<Input> &inputs, const MergeOpening &opening)
{
    return inputs[opening.book].name + ":" + std::to_string(opening.stored.line);
}

void append_merged(std::string *book, const MergeOpening &opening, const std::string &place)
{
    OpeningText text(book);
    const StoredOpening &stored = opening.stored;
    for (std::size_t i = 0; i < stored.words.size(); ++i) {
        std::string move = move_text(stored.words[i]);
        if (stored.promotions[i] != 0)
            move += stored.promotions[i];
        text.add_move(move.data(), move.size());
    }
    text.close(place);
}

} // namespace

int merge_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, {{"-o", true}}, &arguments, &error))
        return usage_error(error);
    if (arguments.operands.empty())
        return usage_error("merge needs at least one book");
    std::string output = arguments.options.empty() ? "" : arguments.options.back().value;

    std::vector<Input> inputs;
    std::vector<MergeOpening> openings;
    for (const std::string &operand : arguments.operands) {
        inputs.push_back(input_named(operand));
        unique_file owned;
        std::FILE *file = open_input(inputs.back(), &owned);
        std::vector<StoredOpening> stored;
        if (file == nullptr || !read_book_openings(file, &stored)) {
            say_cannot_read(inputs.back());
            return 2;
        }
        for (StoredOpening &opening : stored)
            openings.push_back(MergeOpening{inputs.size() - 1, std::move(opening)});
    }

    IndexedLines all;
    for (const MergeOpening &opening : openings)
        all.add(run_keys(opening.stored.words));
    std::string book;
    std::size_t written = 0;
    for (std::size_t i = 0; i < openings.size(); ++i) {
        const MergeOpening &opening = openings[i];
        Verdict verdict =
            opening.book == 0 ? Verdict{} : verdict_on(all, static_cast<std::uint32_t>(i));
        if (verdict.other != IndexedLines::none) {
            Diagnostic note;
            note.line = opening.stored.line;
            note.column = opening.stored.column;
            note.kind = diagnostic_note;
            note.text = "skipped: " + verdict.why + place_of(inputs, openings[verdict.other]);
            std::fputs(format_diagnostic(inputs[opening.book].name, note).c_str(), stderr);
            continue;
        }
        append_merged(&book, opening, place_of(inputs, opening));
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
