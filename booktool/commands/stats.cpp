// booktool stats [--image] [FILE]: the book's shape at a glance.
#include <algorithm>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/base/columns.h"
#include "booktool/lib/book/image.h"
#include "chess/san.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

std::string line_of(const char *label, const std::string &value)
{
    return left_aligned(label, 26) + " " + value + "\n";
}

std::string histogram_bar(const std::string &range, long count, long highest)
{
    return "  " + left_aligned(range, 9) + " " + right_aligned(std::to_string(count), 7) + " " +
           std::string(static_cast<std::size_t>((count * 40 + highest - 1) / highest), '#') + "\n";
}

// The median of sorted plies, exactly: a whole number or one and a half.
std::string median_text(const std::vector<long> &sorted)
{
    std::size_t n = sorted.size();
    if (n % 2 == 1)
        return std::to_string(sorted[n / 2]);
    long sum = sorted[n / 2 - 1] + sorted[n / 2];
    return std::to_string(sum / 2) + (sum % 2 == 0 ? "" : ".5");
}

// Ten bars at most, each a range of plies, '#' scaled to 40; openings of
// no moves (an image's empty runs) have a bar of their own.
std::string histogram(const std::vector<long> &sorted)
{
    long most = sorted.back();
    long width = std::max(1L, (most + 9) / 10);
    std::vector<long> counts(static_cast<std::size_t>((most + width - 1) / width + 1), 0);
    long none = 0;
    for (long plies : sorted)
        ++(plies == 0 ? none : counts[static_cast<std::size_t>((plies - 1) / width)]);
    long highest = std::max(none, *std::max_element(counts.begin(), counts.end()));
    std::string out;
    if (none > 0)
        out += histogram_bar("0", none, highest);
    for (std::size_t bar = 0; bar < counts.size(); ++bar) {
        if (counts[bar] == 0)
            continue;
        long low = static_cast<long>(bar) * width + 1, high = low + width - 1;
        std::string range =
            width == 1 ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
        out += histogram_bar(range, counts[bar], highest);
    }
    return out;
}

std::string first_moves_text(const BookFigures &figures)
{
    std::vector<std::pair<move_word, long>> moves = figures.first_moves;
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Board start;
    set_start_position(&start);
    std::string text;
    long stored_as_0 = 0;
    for (const auto &entry : moves) {
        // A token that names no two squares, or a1a1: no move at all.
        if (entry.first == 0) {
            stored_as_0 += entry.second;
            continue;
        }
        ChessMove move{};
        std::string name =
            check_move(start, entry.first >> 8, entry.first & 0xFF, no_piece, &move) == move_legal
                ? san_text(start, move)
                : move_text(entry.first);
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(entry.second);
    }
    if (stored_as_0 > 0)
        text += (text.empty() ? "" : "; ") + std::to_string(stored_as_0) + " stored as 0 (no move)";
    return text;
}

std::string report(const std::string &name, const BookFigures &figures, long image_size)
{
    const CheckSummary &summary = figures.summary;
    std::vector<long> sorted = figures.plies;
    std::sort(sorted.begin(), sorted.end());
    std::string out = name + "\n";
    out += line_of("openings", std::to_string(summary.openings));
    out += line_of("moves", std::to_string(summary.moves));
    if (!sorted.empty()) {
        double mean = static_cast<double>(summary.moves) / static_cast<double>(sorted.size());
        out += line_of("plies per opening", "min " + std::to_string(sorted.front()) + ", median " +
                                                median_text(sorted) + ", mean " +
                                                fixed_point(mean, 1) + ", max " +
                                                std::to_string(sorted.back()));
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
    long headroom = opening_count_max - summary.openings;
    out += line_of("headroom", headroom >= 0
                                   ? std::to_string(headroom) + " openings"
                                   : "none: " + std::to_string(-headroom) + " openings too many");
    if (image_size >= 0)
        out += line_of("image size", std::to_string(image_size) + " bytes");
    return out;
}

} // namespace

int stats_command(const Arguments &arguments)
{
    if (arguments.operands.size() > 1)
        return usage_error("too many arguments");
    bool image = arguments.has("--image");
    Input input = input_named(!arguments.operands.empty() ? arguments.operands[0]
                              : image                     ? image_file_name
                                                          : book_file_name);
    BookInput book;
    if (!read_book_or_image(input, image, &book))
        return 2;
    const std::vector<unsigned char> &data = book.data;
    long image_size = -1;
    if (book.kind.kind == kind_image) {
        // The image's openings as a book, checked as the converter's own
        // reader would read it, and its empty runs as openings of no moves.
        std::vector<image_run> runs;
        ImageFault fault;
        parse_book_image(data.data(), data.size(), &runs, &fault);
        image_size = static_cast<long>(data.size());
        return write_result("", report(input.name, image_figures(runs), image_size)) ? 0 : 2;
    }
    BookFigures figures = book_figures(data.data(), data.size());
    return write_result("", report(input.name, figures, image_size)) ? 0 : 2;
}
