// booktool import's account of itself: the summary of what was read,
// imported, skipped, filtered out, cut and written; the game filters
// that choose a book's games; the progress line's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "booktool/commands/progress.h"
#include "tests/sandbox.h"

namespace {

std::string rated(const char *white, const char *black, const char *white_elo,
                  const char *black_elo, const char *moves)
{
    std::string game = std::string("[White \"") + white + "\"]\n[Black \"" + black + "\"]\n";
    if (white_elo != nullptr)
        game += std::string("[WhiteElo \"") + white_elo + "\"]\n";
    if (black_elo != nullptr)
        game += std::string("[BlackElo \"") + black_elo + "\"]\n";
    return game + "\n" + moves + "\n\n";
}

// Five games: rated 2300/2250, rated 2400/2100, one rating only, an
// unknown rating, and one with no ratings at all by Cy.
const std::string five_games = rated("Ann", "Bo", "2300", "2250", "1. e4 e5 2. Nf3 Nc6 1-0") +
                               rated("Bo", "Ann", "2400", "2100", "1. e4 e5 2. Nf3 Nf6 0-1") +
                               rated("Ann", "Di", "2500", nullptr, "1. d4 d5 *") +
                               rated("Di", "Bo", "2500", "?", "1. c4 *") +
                               rated("Cy", "ann", nullptr, nullptr, "1. e4 c5 1/2-1/2");

struct SummaryCase {
    const char *name;
    std::string pgn;
    std::vector<std::string> args; // between "import" and g.pgn
    std::string out;
    std::string err;
    int exit_status;
};

const SummaryCase summary_cases[] = {
    {"everything_imported",
     five_games,
     {},
     "e2e4 e7e5 g1f3 b8c6\n! g.pgn:1 Ann - Bo\ne2e4 e7e5 g1f3 g8f6\n! g.pgn:8 Bo - Ann\n"
     "d2d4 d7d5\n! g.pgn:15 Ann - Di\nc2c4\n! g.pgn:21 Di - Bo\ne2e4 c7c5\n! g.pgn:28 Cy - ann\n",
     "import: 5 games read: 5 imported\n"
     "import: 5 lines, 0 repeating others or their first moves; 5 written\n",
     0},
    {"min_elo_wants_both_ratings_as_numbers",
     five_games,
     {"--min-elo", "2200"},
     "e2e4 e7e5 g1f3 b8c6\n! g.pgn:1 Ann - Bo\n",
     "import: 5 games read: 1 imported, 4 filtered out (4 by --min-elo)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     0},
    {"player_as_white_or_black_exactly_and_repeated",
     five_games,
     {"--player", "Ann", "--player", "Cy"},
     "e2e4 e7e5 g1f3 b8c6\n! g.pgn:1 Ann - Bo\ne2e4 e7e5 g1f3 g8f6\n! g.pgn:8 Bo - Ann\n"
     "d2d4 d7d5\n! g.pgn:15 Ann - Di\ne2e4 c7c5\n! g.pgn:28 Cy - ann\n",
     "import: 5 games read: 4 imported, 1 filtered out (1 by --player)\n"
     "import: 4 lines, 0 repeating others or their first moves; 4 written\n",
     0},
    {"filters_together_counted_by_the_first_failed",
     five_games,
     {"--min-elo", "2000", "--player", "Di"},
     "",
     "import: 5 games read: 0 imported, 5 filtered out (3 by --min-elo, 2 by --player)\n"
     "import: 0 lines, 0 repeating others or their first moves; 0 written\n",
     0},
    {"skipped_by_reason_and_a_game_with_no_moves_silent",
     "[Event \"aborted\"]\n\n*\n\n1. e4 e5 *\n\n[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n\n"
     "1. Kb1 *\n\n1. e4 Ke7?? *\n",
     {},
     "e2e4 e7e5\n! g.pgn:5\n",
     "g.pgn:7:1: warning: game 3 skipped: it starts from a set-up position (FEN tag)\n"
     "g.pgn:11:7: warning: game 4 skipped: 1...Ke7?? is illegal: no black king can move to "
     "e7\n"
     "import: 4 games read: 1 imported, 3 skipped (1 with no moves, 1 from a set-up position, "
     "1 with a fault)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     1},
    {"only_no_moves_skipped_exits_0",
     "[Event \"aborted\"]\n\n*\n\n[Event \"aborted\"]\n\n1-0\n\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:9\n",
     "import: 3 games read: 1 imported, 2 skipped (2 with no moves)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     0},
    {"what_max_ply_and_min_games_cut",
     five_games,
     {"--max-ply", "2", "--min-games", "2"},
     "e2e4 e7e5\n! g.pgn:1 Ann - Bo\n",
     "import: 5 games read: 5 imported\n"
     "import: 5 lines, 4 at the --max-ply 2 cut, 1 shortened and 2 emptied by --min-games 2, "
     "2 repeating others or their first moves; 1 written\n",
     0},
    {"keep_duplicates_tells_no_repeats",
     five_games,
     {"--max-ply", "1", "--keep-duplicates", "--player", "Bo"},
     "e2e4\n! g.pgn:1 Ann - Bo\ne2e4\n! g.pgn:8 Bo - Ann\nc2c4\n! g.pgn:21 Di - Bo\n",
     "import: 5 games read: 3 imported, 2 filtered out (2 by --player)\n"
     "import: 3 lines, 3 at the --max-ply 1 cut; 3 written\n",
     0},
    {"quiet_drops_the_summary_not_the_warnings",
     "1. e4 Ke7 *\n\n1. d4 *\n",
     {"-q"},
     "d2d4\n! g.pgn:3\n",
     "g.pgn:1:7: warning: game 1 skipped: 1...Ke7 is illegal: no black king can move to e7\n",
     1},
    {"quiet_long_form",
     five_games,
     {"--quiet", "--max-ply", "1"},
     "e2e4\n! g.pgn:1 Ann - Bo\n"
     "d2d4\n! g.pgn:15 Ann - Di\nc2c4\n! g.pgn:21 Di - Bo\n",
     "",
     0},
    {"min_elo_needs_a_number",
     five_games,
     {"--min-elo", "high"},
     "",
     "booktool: --min-elo needs a whole number from 0, not 'high'\n",
     2},
};

TEST(ImportSummary, Table)
{
    for (const SummaryCase &c : summary_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("g.pgn"), c.pgn);
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("g.pgn");
        RunResult result = box.run(booktool_command(args));
        EXPECT_EQ(result.out, c.out);
        if (c.exit_status == 2)
            EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
        else
            EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exit_status, c.exit_status);
    }
}

TEST(ImportSummary, NoneWhenTheBookIsNotWritten)
{
    Sandbox box;
    write_file(box.path("g.pgn"), "1. e4 *\n");
    RunResult result = box.run(booktool_command({"import", "-o", "missing/book", "g.pgn"}));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "booktool: cannot write missing/book\n");
}

TEST(ImportProgress, Text)
{
    struct Case {
        const char *name;
        std::uint64_t bytes, total;
        std::size_t games;
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {"known_size", 25'000'000, 100'000'000, 19'350, 2.0,
         "25.0 MB of 100.0 MB (25%), 19,350 games, 9,675 games/s, 0:06 left"},
        {"standard_input", 1'234'567, 0, 1, 0.5, "1.2 MB, 1 game, 2 games/s"},
        {"hours_left", 1'000'000, 10'000'000'000, 1'234'567, 1.0,
         "1.0 MB of 10000.0 MB (0%), 1,234,567 games, 1,234,567 games/s, 2:46:39 left"},
        {"just_started", 0, 5'000'000, 0, 0.0, "0.0 MB of 5.0 MB (0%), 0 games"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progress_text(c.bytes, c.total, c.games, c.seconds), c.text);
    }
}

} // namespace
