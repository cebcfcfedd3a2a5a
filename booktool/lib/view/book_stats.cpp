#include "booktool/lib/view/book_stats.h"

#include <algorithm>

#include "chess/position_key.h"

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
