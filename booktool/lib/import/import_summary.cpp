#include "booktool/lib/import/import_summary.h"

#include <vector>

namespace {

std::string counted(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// " (a, b)" of the parts that are not nothing; "" when all are.
std::string reasons(const std::vector<std::pair<std::size_t, std::string>> &parts)
{
    std::string text;
    for (const auto &part : parts) {
        if (part.first == 0)
            continue;
        text += text.empty() ? " (" : ", ";
        text += std::to_string(part.first) + " " + part.second;
    }
    return text.empty() ? text : text + ")";
}

} // namespace

std::string left_out_reasons(const LeftOut &left_out, std::size_t faults)
{
    return reasons({{left_out.no_moves, "with no moves"},
                    {left_out.set_up, "from a set-up position"},
                    {left_out.variant, "of another variant"},
                    {left_out.not_in_book, "from a position not in the book"},
                    {faults, "with a fault"}});
}

std::string import_summary(const ImportCounts &counts, const SummaryOptions &options)
{
    std::string text = "import: " + counted(counts.games_read(), "game", "games") +
                       " read: " + std::to_string(counts.imported) + " imported";
    if (counts.skipped() > 0)
        text += ", " + std::to_string(counts.skipped()) + " skipped" +
                left_out_reasons(
                    {counts.skipped_no_moves, counts.skipped_set_up, counts.skipped_variant, 0},
                    counts.skipped_unreadable);
    if (counts.filtered() > 0)
        text += ", " + std::to_string(counts.filtered()) + " filtered out" +
                reasons({{counts.filtered_min_elo, "by --min-elo"},
                         {counts.filtered_player, "by --player"}});
    text += "\nimport: " + counted(counts.lines, "line", "lines");
    if (options.max_ply >= 0)
        text += ", " + std::to_string(counts.lines_at_max_ply) + " at the --max-ply " +
                std::to_string(options.max_ply) + " cut";
    if (options.min_games > 1)
        text += ", " + std::to_string(counts.lines_shortened) + " shortened and " +
                std::to_string(counts.lines_emptied) + " emptied by --min-games " +
                std::to_string(options.min_games);
    if (options.min_score >= 0)
        text += ", " + std::to_string(counts.lines_score_shortened) + " shortened and " +
                std::to_string(counts.lines_score_emptied) + " emptied by --min-score " +
                std::to_string(options.min_score);
    if (!options.keep_duplicates)
        text +=
            ", " + std::to_string(counts.lines_shared) + " repeating others or their first moves";
    text += "; " + std::to_string(counts.lines_written) + " written\n";
    return text;
}
