// What an import read, took, left out and wrote, counted as it goes, and
// the summary told of it at the end.
#ifndef BOOKTOOL_IMPORT_SUMMARY_H
#define BOOKTOOL_IMPORT_SUMMARY_H

#include <cstddef>
#include <string>

struct ImportCounts {
    // Games.
    std::size_t imported = 0;
    std::size_t skipped_unreadable = 0;
    std::size_t skipped_set_up = 0;
    std::size_t skipped_no_moves = 0;
    std::size_t skipped_variant = 0;
    std::size_t filtered_min_elo = 0;
    std::size_t filtered_player = 0;
    // Lines: those the games gave, those as long as the --max-ply cut,
    // those --min-games shortened or left with no move, those that
    // repeat others or are their first moves, those written.
    std::size_t lines = 0;
    std::size_t lines_at_max_ply = 0;
    std::size_t lines_shortened = 0;
    std::size_t lines_emptied = 0;
    std::size_t lines_score_shortened = 0; // by --min-score, after --min-games
    std::size_t lines_score_emptied = 0;
    std::size_t lines_shared = 0;
    std::size_t lines_written = 0;

    std::size_t skipped() const
    {
        return skipped_unreadable + skipped_set_up + skipped_no_moves + skipped_variant;
    }
    std::size_t filtered() const { return filtered_min_elo + filtered_player; }
    std::size_t games_read() const { return imported + skipped() + filtered(); }
};

// What the summary tells beyond the counts: the options that cut.
struct SummaryOptions {
    long max_ply = -1;
    long min_games = 1;
    long min_score = -1;
    bool keep_duplicates = false;
};

// The games left out on purpose, as import, results and prune count them.
struct LeftOut {
    std::size_t no_moves = 0;
    std::size_t set_up = 0;      // from a set-up position, not replayed
    std::size_t variant = 0;     // of another variant
    std::size_t not_in_book = 0; // from a position the book does not reach
    std::size_t total() const { return no_moves + set_up + variant + not_in_book; }
};
// " (1 with no moves, 2 of another variant)": those that are not none,
// each with its reason, and `faults` games with a fault last; "" for none.
std::string left_out_reasons(const LeftOut &left_out, std::size_t faults = 0);

// Two lines: the games, then the lines, each part there only where it
// is not nothing or the option is given:
//   import: 5 games read: 3 imported, 1 skipped (1 with no moves), ...
//   import: 3 lines, 2 at the --max-ply 16 cut, ...; 2 written
std::string import_summary(const ImportCounts &counts, const SummaryOptions &options);

#endif
