// booktool merge [-o OUT] BOOK...: one book of several. The first book's
// openings all, then each further book's openings but those that repeat
// an earlier opening or are the first moves of another: those would only
// hide in the image what the author meant. An opening of a text book is
// written as its author wrote it, its tokens and the line that closes it;
// an image's, which has no text, as its words.
#include <cstdint>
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
#include "booktool/lib/check/book_check.h"

namespace {

// An opening as the converter stores it, the book it comes from, and its
// text there (empty for an image's).
struct MergeOpening {
    std::size_t book = 0;
    Opening opening;
    std::string text;
    std::vector<Diagnostic> warnings; // check's, within its text
};

void append_merged(std::string *book, const MergeOpening &merged)
{
    if (!merged.text.empty()) {
        *book += merged.text;
        *book += '\n';
        return;
    }
    const Opening &opening = merged.opening;
    OpeningText text(book);
    for (std::size_t i = 0; i < opening.words.size(); ++i) {
        std::string move = move_text(opening.words[i]);
        if (opening.promotions[i] != 0)
            move += opening.promotions[i];
        text.add_move(move.data(), move.size());
    }
    // An empty run reads back from a1a1, which the converter stores as
    // the word 0.
    if (opening.words.empty())
        text.add_move("a1a1", 4);
    text.close(opening.place);
}

// Check's warnings that stand within an opening's text, from its first
// move to the end of its closing line. The warnings come in the order of
// their places, and `next` walks them.
std::vector<Diagnostic> warnings_within(const std::vector<Diagnostic> &warnings,
                                        const OpeningBytes &bytes, std::size_t *next)
{
    while (*next < warnings.size() && warnings[*next].offset < bytes.first_move)
        ++*next;
    std::vector<Diagnostic> within;
    for (; *next < warnings.size() && warnings[*next].offset <= bytes.line_end; ++*next)
        if (warnings[*next].kind == diagnostic_warning)
            within.push_back(warnings[*next]);
    return within;
}

// The openings of one input, a text book or an image, added to
// *openings, and check's warnings after the last of them (moves that no
// line closes, which neither the image nor the merged book holds) in
// *trailing; false after saying why it cannot be merged.
bool read_merged(const Input &input, std::size_t book, std::vector<MergeOpening> *openings,
                 std::vector<Diagnostic> *trailing)
{
    std::vector<unsigned char> data;
    InputKind kind;
    if (!read_input(input, &data, &kind))
        return false;
    if (kind.kind != kind_book && kind.kind != kind_image) {
        say_not_wanted(input, kind, kind_book);
        return false;
    }
    std::vector<Opening> read;
    if (kind.kind == kind_image) {
        read_openings(data.data(), data.size(), true, input.name, &read);
        for (Opening &opening : read)
            openings->push_back(MergeOpening{book, std::move(opening), "", {}});
        return true;
    }
    std::vector<OpeningBytes> bytes;
    read_book_openings(data.data(), data.size(), input.name, &read, &bytes);
    CheckOptions options;
    options.between_openings = false;
    CheckSummary summary;
    std::vector<Diagnostic> warnings;
    check_book(data.data(), data.size(), &warnings, &summary, options);
    std::size_t next = 0;
    for (std::size_t i = 0; i < read.size(); ++i)
        openings->push_back(
            MergeOpening{book, std::move(read[i]),
                         text_between(data.data(), bytes[i].first_move, bytes[i].line_end),
                         warnings_within(warnings, bytes[i], &next)});
    if (!bytes.empty())
        while (next < warnings.size() && warnings[next].offset <= bytes.back().line_end)
            ++next;
    for (; next < warnings.size(); ++next)
        if (warnings[next].kind == diagnostic_warning)
            trailing->push_back(warnings[next]);
    return true;
}

// Why the opening is left out of the merged book, or "".
std::string why_skipped(const std::vector<MergeOpening> &openings, std::size_t i,
                        const std::vector<std::uint32_t> &repeats,
                        const std::vector<RunIndex::Contained> &contained)
{
    if (openings[i].book == 0)
        return "";
    if (repeats[i] != RunIndex::none)
        return "repeats the opening at " + openings[repeats[i]].opening.place;
    if (contained[i].longer != RunIndex::none)
        return "is the first " + plural(static_cast<long>(contained[i].moves), "move") +
               " of the opening at " + openings[contained[i].longer].opening.place;
    return "";
}

// "FILE:LINE:COLUMN: note: skipped: WHY", or for an image's opening
// "FILE#N: note: ...".
void say_skipped(const std::string &name, const Opening &opening, const std::string &why)
{
    if (opening.line == 0) {
        say_text(opening.place + ": note: skipped: " + why + "\n");
        return;
    }
    Diagnostic note;
    note.line = opening.line;
    note.column = opening.column;
    note.kind = diagnostic_note;
    note.text = "skipped: " + why;
    print_diagnostic(name, note);
}

} // namespace

int merge_command(const MergeSettings &settings, const Operands &operands)
{
    const std::string &output = settings.output;

    std::vector<Input> inputs;
    for (const std::string &operand : operands)
        inputs.push_back(input_named(operand));
    std::string twice = standard_input_twice(inputs);
    if (!twice.empty())
        return command_usage_error("merge", twice);
    if (!output_apart(output, inputs))
        return 2;
    std::vector<MergeOpening> openings;
    std::vector<std::vector<Diagnostic>> trailing(inputs.size());
    for (std::size_t book = 0; book < inputs.size(); ++book)
        if (!read_merged(inputs[book], book, &openings, &trailing[book]))
            return 2;

    // The rule on repeats, over the openings of all the books.
    RunIndex runs;
    std::vector<std::uint32_t> repeats;
    repeats.reserve(openings.size());
    for (const MergeOpening &merged : openings)
        repeats.push_back(runs.add(merged.opening.words));
    std::vector<RunIndex::Contained> contained(openings.size(), {0, RunIndex::none, 0});
    for (const RunIndex::Contained &found : runs.contained())
        contained[found.opening] = found;

    // What is kept is told first, and written only where a book can
    // hold it all; written as it is made, for the book runs to MB.
    std::vector<bool> kept(openings.size(), false);
    std::size_t written = 0;
    bool warned = false;
    // Each book's trailing warnings after its openings' findings.
    std::size_t told = 0;
    auto tell_trailing = [&](std::size_t up_to) {
        for (; told < up_to; ++told) {
            print_diagnostics(inputs[told].name, trailing[told]);
            warned = warned || !trailing[told].empty();
        }
    };
    for (std::size_t i = 0; i < openings.size(); ++i) {
        const MergeOpening &merged = openings[i];
        tell_trailing(merged.book);
        const std::string &name = inputs[merged.book].name;
        std::string why = why_skipped(openings, i, repeats, contained);
        if (!why.empty()) {
            say_skipped(name, merged.opening, why);
            continue;
        }
        print_diagnostics(name, merged.warnings);
        warned = warned || !merged.warnings.empty();
        kept[i] = true;
        ++written;
    }
    tell_trailing(inputs.size());
    if (written > static_cast<std::size_t>(opening_count_max)) {
        say_too_many_openings("the merged book would hold", written, "");
        return 1;
    }
    OutputWriter writer(output);
    std::string book;
    for (std::size_t i = 0; i < openings.size(); ++i) {
        if (!kept[i])
            continue;
        append_merged(&book, openings[i]);
        if (book.size() >= std::size_t{64} * 1024) {
            writer.put(book);
            book.clear();
        }
    }
    writer.put(book);
    if (!finish_output(writer))
        return 2;
    return warned ? 1 : 0;
}
