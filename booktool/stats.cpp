// booktool stats [--image] [FILE]: the book's shape at a glance.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "book_check.h"
#include "book_reader.h"
#include "book_writer.h"
#include "cli.h"
#include "commands.h"
#include "image_dump.h"
#include "san.h"

namespace {

// Sums up a book as a short table of figures with a histogram of opening lengths. The command
// loads a text book, or turns an image back into book text, so that both go through the same
// check. While check_book runs, its callback feeds each reported opening into the figures; the
// check's own summary supplies the totals, repeats and transpositions. The report joins the two
// afterwards, so it must be built only once the check has returned.
struct Figures {
    std::vector<long> plies; // of each opening
    long white_to_move = 0, black_to_move = 0;
    std::vector<std::pair<move_word, long>> first_moves; // in order of first appearance
    std::unordered_set<std::uint64_t> final_positions;
    long illegal = 0;
};

void add_opening(const OpeningFacts &facts, Figures *figures)
{
    figures->plies.push_back(facts.moves);
    // White moves first, so an even number of plies leaves White to move: after 4 plies it is
    // White's turn, after 5 Black's.
    ++(facts.moves % 2 == 0 ? figures->white_to_move : figures->black_to_move);
    // A linear search over a vector keeps the order of first appearance, which later settles ties;
    // distinct first moves are few.
    auto first = std::find_if(figures->first_moves.begin(), figures->first_moves.end(),
                              [&](const auto &entry) { return entry.first == facts.first_move; });
    if (first == figures->first_moves.end())
        figures->first_moves.emplace_back(facts.first_move, 1);
    else
        ++first->second;
    // The final key is used only for a legal opening, so illegal ones add nothing to the distinct
    // positions.
    if (facts.legal)
        figures->final_positions.insert(facts.final_key);
    else
        ++figures->illegal;
}

std::string line_of(const char *label, const std::string &value)
{
    char text[256];
    std::snprintf(text, sizeof text, "%-26s %s\n", label, value.c_str());
    return text;
}

// Ten bars at most, each a range of plies, '#' scaled to 40.
std::string histogram(const std::vector<long> &sorted)
{
    // Needs a non-empty list in ascending order: the last element is taken as the longest opening.
    long most = sorted.back();
    // Rounded up, so that ten bars reach the longest opening: with 23 plies at most, the width is
    // 3 and 23 falls in bar 7, printed as 22-24. The lower limit of 1 keeps the divisions below
    // valid when every opening is empty.
    long width = std::max(1L, (most + 9) / 10);
    // The extra slot leaves one bar to count in even when the longest opening has no plies.
    std::vector<long> counts(static_cast<std::size_t>((most + width - 1) / width + 1), 0);
    // Zero plies share the first bar; without the special case, a width of 1 would give index -1.
    for (long plies : sorted)
        ++counts[static_cast<std::size_t>(plies == 0 ? 0 : (plies - 1) / width)];
    long highest = *std::max_element(counts.begin(), counts.end());
    std::string out;
    for (std::size_t bar = 0; bar < counts.size(); ++bar) {
        if (counts[bar] == 0)
            continue;
        long low = static_cast<long>(bar) * width + 1, high = low + width - 1;
        char text[128];
        std::string range =
            width == 1 ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
        // Rounded up, so that a bar with even one opening shows a mark: against a highest count of
        // 200, a count of 50 gets 10 marks and a count of 1 gets 1. The highest count is at least
        // 1, as the list is not empty.
        std::snprintf(
            text, sizeof text, "  %-9s %7ld %s\n", range.c_str(), counts[bar],
            std::string(static_cast<std::size_t>((counts[bar] * 40 + highest - 1) / highest), '#')
                .c_str());
        out += text;
    }
    return out;
}

std::string first_moves_text(const Figures &figures)
{
    std::vector<std::pair<move_word, long>> moves = figures.first_moves;
    // Most played first; the stable sort leaves equal counts in book order.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Board start;
    set_start_position(&start);
    std::string text;
    for (const auto &entry : moves) {
        ChessMove move{};
        // No promotion is passed, since no first move can promote. A word that is illegal from the
        // start position has no SAN, so it is shown by its squares instead.
        std::string name =
            check_move(start, entry.first >> 8, entry.first & 0xFF, no_piece, &move) == move_legal
                ? san_text(start, move)
                : move_text(entry.first);
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(entry.second);
    }
    return text;
}

std::string report(const std::string &name, const Figures &figures, const CheckSummary &summary,
                   long image_size)
{
    std::vector<long> sorted = figures.plies;
    std::sort(sorted.begin(), sorted.end());
    std::string out = name + "\n";
    out += line_of("openings", std::to_string(summary.openings));
    out += line_of("moves", std::to_string(summary.moves));
    // An empty book has no median or longest opening, and the mean would divide by zero.
    if (!sorted.empty()) {
        std::size_t n = sorted.size();
        // With an even count, the mean of the middle two: lengths 8, 10, 12 and 14 give 11.
        double median =
            n % 2 == 1
                ? static_cast<double>(sorted[n / 2])
                : (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) / 2;
        char text[128];
        std::snprintf(text, sizeof text, "min %ld, median %g, mean %.1f, max %ld", sorted.front(),
                      median, static_cast<double>(summary.moves) / static_cast<double>(n),
                      sorted.back());
        out += line_of("plies per opening", text);
        out += histogram(sorted);
    }
    out += line_of("ending with white to move", std::to_string(figures.white_to_move));
    out += line_of("ending with black to move", std::to_string(figures.black_to_move));
    out += line_of("first moves", first_moves_text(figures));
    out += line_of("distinct final positions", std::to_string(figures.final_positions.size()));
    out += line_of("repeated openings", std::to_string(summary.repeated));
    out += line_of("contained openings", std::to_string(summary.contained));
    out += line_of("transpositions", std::to_string(summary.transposed));
    out += line_of("illegal openings", std::to_string(figures.illegal));
    // May be negative, since the check goes on counting past the limit; the excess is then
    // reported as a positive number.
    long headroom = opening_count_max - summary.openings;
    out += line_of("headroom", headroom >= 0
                                   ? std::to_string(headroom) + " openings"
                                   : "none: " + std::to_string(-headroom) + " openings too many");
    // A negative size marks a text book, for which the line is left out.
    if (image_size >= 0)
        out += line_of("image size", std::to_string(image_size) + " bytes");
    return out;
}

} // namespace

int stats_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, {{"--image", false}}, &arguments, &error))
        return usage_error(error);
    if (arguments.operands.size() > 1)
        return usage_error("too many arguments");
    // --image is the only option accepted, so the presence of one is enough.
    bool image = !arguments.options.empty();
    Input input = input_named(!arguments.operands.empty() ? arguments.operands[0]
                              : image                     ? image_file_name
                                                          : book_file_name);
    std::vector<unsigned char> data;
    if (!load_input(input, &data))
        return 2;
    long image_size = -1;
    if (image) {
        // The image's openings as a book, checked as the converter's own
        // reader would read it.
        std::vector<image_run> runs;
        ImageFault fault;
        if (parse_book_image(data.data(), data.size(), &runs, &fault) == image_bad) {
            say_bad_image(input, fault.offset, fault.text);
            return 2;
        }
        // Taken before the next lines replace the image's bytes with book text, whose length
        // differs.
        image_size = static_cast<long>(data.size());
        std::string book = book_text_of_runs(runs);
        data.assign(book.begin(), book.end());
    }
    Figures figures;
    CheckOptions options;
    options.transpositions = true;
    // The callback holds a reference to `figures`, which must outlive the check.
    options.on_opening = [&figures](const OpeningFacts &facts) {
        add_opening(facts, &figures);
    };
    CheckSummary summary;
    BookStream stream;
    open_book_memory(stream, data.data(), data.size());
    // Diagnostics are dropped: a book with faults still gets its figures, and the faults show only
    // as counts. The exit status does not depend on them either.
    check_book(
        stream, data.size(), options, [](const Diagnostic &) {}, &summary);
    return write_result("", report(input.name, figures, summary, image_size)) ? 0 : 2;
}
