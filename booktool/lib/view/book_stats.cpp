#include "booktool/lib/view/book_stats.h"

#include <algorithm>

#include "booktool/lib/base/columns.h"
#include "chess/position_key.h"
#include "chess/san.h"
#include "src/book_writer.h"

namespace {

void add_opening(const OpeningFacts &facts, BookFigures *figures)
{
    figures->plies.push_back(facts.moves);
    ++(facts.moves % 2 == 0 ? figures->white_to_move : figures->black_to_move);
    auto first = std::find_if(figures->first_moves.begin(), figures->first_moves.end(),
                              [&](const auto &entry) { return entry.first == facts.first_move; });
    if (first == figures->first_moves.end())
        figures->first_moves.emplace_back(facts.first_move, 1);
    else
        ++first->second;
    if (facts.legal)
        figures->final_positions.insert(facts.final_key);
    else
        ++figures->illegal;
}

} // namespace

BookFigures book_figures(const unsigned char *data, std::size_t size)
{
    BookFigures figures;
    CheckOptions options;
    options.transpositions = true;
    options.on_opening = [&figures](const OpeningFacts &facts) {
        add_opening(facts, &figures);
    };
    BookStream stream;
    open_book_memory(stream, data, size);
    check_book(
        stream, size, options, [](const Diagnostic &) {}, &figures.summary);
    return figures;
}

BookFigures image_figures(const std::vector<image_run> &runs)
{
    // A text book holds no empty opening: those runs are counted here.
    std::vector<image_run> held;
    long empty = 0;
    for (const image_run &run : runs) {
        if (run.empty())
            ++empty;
        else
            held.push_back(run);
    }
    std::string text = book_text_of_runs(held);
    BookFigures figures =
        book_figures(reinterpret_cast<const unsigned char *>(text.data()), text.size());
    if (empty == 0)
        return figures;
    figures.summary.openings += empty;
    figures.summary.repeated += empty - 1;
    figures.plies.insert(figures.plies.end(), static_cast<std::size_t>(empty), 0);
    figures.white_to_move += empty;
    Board start;
    set_start_position(&start);
    figures.final_positions.insert(position_key(start));
    return figures;
}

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
    NamedFirstMoves named = named_first_moves(figures);
    std::string text;
    for (const auto &entry : named.moves)
        text += (text.empty() ? "" : ", ") + entry.first + " " + std::to_string(entry.second);
    if (named.stored_as_0 > 0)
        text += (text.empty() ? "" : "; ") + std::to_string(named.stored_as_0) +
                " stored as 0 (no move)";
    return text;
}

} // namespace

NamedFirstMoves named_first_moves(const BookFigures &figures)
{
    std::vector<std::pair<move_word, long>> moves = figures.first_moves;
    std::stable_sort(moves.begin(), moves.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Board start;
    set_start_position(&start);
    NamedFirstMoves named;
    for (const auto &entry : moves) {
        // A token that names no two squares, or a1a1.
        if (entry.first == 0) {
            named.stored_as_0 += entry.second;
            continue;
        }
        ChessMove move{};
        bool legal = check_move(start, word_from(entry.first), word_to(entry.first), no_piece,
                                &move) == move_legal;
        named.moves.emplace_back(legal ? san_text(start, move) : move_text(entry.first),
                                 entry.second);
    }
    return named;
}

std::string stats_report(const std::string &name, const BookFigures &figures, long image_size)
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
