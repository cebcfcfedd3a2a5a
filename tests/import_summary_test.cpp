// booktool import's account of itself: the summary of what was read,
// imported, skipped, filtered out, cut and written; the game filters
// that choose a book's games; the progress line's text.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/progress.h"
#include "chess/notation.h"
#include "chess/pgn_game.h"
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
    // The empty line before the moves ends the tag section, and the one after them parts this game
    // from the next when the strings are joined.
    return game + "\n" + moves + "\n\n";
}

// Five games: rated 2300/2250, rated 2400/2100, one rating only, an
// unknown rating, and one with no ratings at all by Cy.
const std::string five_games = rated("Ann", "Bo", "2300", "2250", "1. e4 e5 2. Nf3 Nc6 1-0") +
                               rated("Bo", "Ann", "2400", "2100", "1. e4 e5 2. Nf3 Nf6 0-1") +
                               rated("Ann", "Di", "2500", nullptr, "1. d4 d5 *") +
                               rated("Di", "Bo", "2500", "?", "1. c4 *") +
                               rated("Cy", "ann", nullptr, nullptr, "1. e4 c5 1/2-1/2");

const std::string min_score_games = "1. e4 e5 2. Nf3 1-0\n\n1. e4 e5 2. Bc4 0-1\n\n"
                                    "1. e4 c5 1/2-1/2\n\n1. d4 d5 *\n";

// One run of import over a single file g.pgn. The out text is compared whole, and so is err unless
// exit_status is 2.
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
    {"ratings_of_any_length_and_leading_zeros",
     "[WhiteElo \"1000000000\"]\n[BlackElo \"00000000002300\"]\n\n1. e4 *\n\n"
     "[WhiteElo \"02200\"]\n[BlackElo \"2199\"]\n\n1. d4 *\n\n"
     "[WhiteElo \"+2300\"]\n[BlackElo \"2300\"]\n\n1. c4 *\n",
     {"--min-elo", "2200"},
     "e2e4\n! g.pgn:1\n",
     "import: 3 games read: 1 imported, 2 filtered out (2 by --min-elo)\n"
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
    // A game the filters leave out is passed over unreplayed: its faults
    // go untold, and the games after it are read as ever.
    {"filtered_games_are_passed_over_unread",
     "[White \"X\"]\n\n1. e4 Ke7 (1. d4 *\n\n[White \"Ann\"]\n\n1. c4 *\n",
     {"--player", "Ann"},
     "c2c4\n! g.pgn:5 Ann - ?\n",
     "import: 2 games read: 1 imported, 1 filtered out (1 by --player)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     0},
    {"skipped_by_reason_and_a_game_with_no_moves_silent",
     "[Event \"aborted\"]\n\n*\n\n1. e4 e5 *\n\n[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"]\n\n"
     "1. Kb1 *\n\n1. e4 Ke7?? *\n\n[Variant \"Atomic\"]\n\n1. e4 *\n",
     {},
     "e2e4 e7e5\n! g.pgn:5\n",
     "g.pgn:11:7: warning: game 4 skipped: 1...Ke7?? is illegal: no black king can move to "
     "e7\n"
     "import: 5 games read: 1 imported, 4 skipped (1 with no moves, 1 from a set-up position, "
     "1 of another variant, 1 with a fault)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     1},
    {"only_no_moves_skipped_exits_0",
     "[Event \"aborted\"]\n\n*\n\n[Event \"aborted\"]\n\n1-0\n\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:9\n",
     "import: 3 games read: 1 imported, 2 skipped (2 with no moves)\n"
     "import: 1 line, 0 repeating others or their first moves; 1 written\n",
     0},
    {"set_up_and_variant_games_left_out_exit_0",
     "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n\n"
     "[Variant \"Chess960\"]\n\n1. e4 *\n\n1. d4 *\n",
     {},
     "d2d4\n! g.pgn:10\n",
     "import: 3 games read: 1 imported, 2 skipped (1 from a set-up position, 1 of another "
     "variant)\n"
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
    // e4 scores 50% for White (a win, a loss, a draw), e5 50% for Black,
    // Nf3 100%, Bc4 0%, c5 50%; d4 only an unfinished game played.
    {"min_score_cuts_before_the_first_move_below",
     min_score_games,
     {"--min-score", "50"},
     "e2e4 e7e5 g1f3\n! g.pgn:1\ne2e4 c7c5\n! g.pgn:5\n",
     "import: 4 games read: 4 imported\n"
     "import: 4 lines, 1 shortened and 1 emptied by --min-score 50, "
     "1 repeating others or their first moves; 2 written\n",
     0},
    {"min_score_above_every_first_move",
     min_score_games,
     {"--min-score", "51"},
     "",
     "import: 4 games read: 4 imported\n"
     "import: 4 lines, 0 shortened and 4 emptied by --min-score 51, "
     "0 repeating others or their first moves; 0 written\n",
     0},
    {"min_score_after_min_games",
     min_score_games,
     {"--min-games", "2", "--min-score", "50"},
     "e2e4 e7e5\n! g.pgn:1\n",
     "import: 4 games read: 4 imported\n"
     "import: 4 lines, 3 shortened and 1 emptied by --min-games 2, 0 shortened and 0 emptied by "
     "--min-score 50, 2 repeating others or their first moves; 1 written\n",
     0},
    // A game counts once on a move however many of its lines pass it:
    // e4 scores 50%, not two wins of three.
    {"min_score_counts_a_game_once_through_its_variations",
     "1. e4 e5 2. Nf3 (2. Nc3) 1-0\n\n1. e4 c5 0-1\n",
     {"--variations", "--min-score", "60"},
     "",
     "import: 2 games read: 2 imported\n"
     "import: 3 lines, 0 shortened and 3 emptied by --min-score 60, "
     "0 repeating others or their first moves; 0 written\n",
     0},
    // A game that ends without a result token has the Result tag's.
    {"min_score_takes_the_result_tag_where_the_movetext_has_none",
     "[Result \"1-0\"]\n\n1. e4\n\n[Result \"0-1\"]\n\n1. d4 0-1\n",
     {"-q", "--min-score", "100"},
     "e2e4\n! g.pgn:1\n",
     "",
     0},
    {"min_score_is_a_percentage",
     five_games,
     {"--min-score", "101"},
     "",
     usage_error_of("import", "--min-score needs a percentage from 0 to 100, not '101'"),
     2},
    {"jobs_needs_a_thread",
     five_games,
     {"--jobs", "0"},
     "",
     usage_error_of("import", "--jobs needs a whole number from 1 to 999999999, not '0'"),
     2},
    {"player_needs_a_name",
     five_games,
     {"--player", ""},
     "",
     usage_error_of("import", "--player needs a name"),
     2},
    {"min_elo_needs_a_number",
     five_games,
     {"--min-elo", "high"},
     "",
     usage_error_of("import", "--min-elo needs a whole number from 0 to 999999999, not 'high'"),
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
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// --min-score against a model: every prefix of every game's main line
// scored by brute force over the games that played it. Each written line
// must be its game's longest prefix whose every move scored enough, and
// a game whose first move did not is not written.
TEST(ImportMinScore, EachLineIsItsGamesLongestPrefixThatScored)
{
    Sandbox box;
    ASSERT_EQ(
        box.run({PGN_GAMES_BINARY, "400", "3"}, 0, "/dev/null", box.path("g.pgn")).exit_status, 0);
    // The model's reader and the command both take these two values. If the ply limits differed,
    // the model would expect prefixes longer or shorter than the tool may write.
    const long max_ply = 10, percent = 50;
    std::string pgn = read_file(box.path("g.pgn"));
    PgnLexer lexer(reinterpret_cast<const unsigned char *>(pgn.data()), pgn.size());
    PgnReadOptions options;
    options.max_ply = max_ply;
    PgnGameReader reader(lexer, options);
    struct Score {
        // Counted in half points so that draws stay whole numbers, and from the side of whoever
        // played the prefix's last move.
        long games = 0, half_points = 0;
    };
    std::map<std::string, Score> scores;                      // by prefix, "e2e4 e7e5 "
    // The key is the line the game starts on, the same number import writes after "! g.pgn:",
    // which is how the two results are matched up.
    std::map<std::size_t, std::vector<std::string>> prefixes; // by the game's line
    PgnGame game;
    while (reader.next(&game)) {
        // Passed over before the map is touched, so prefixes.size() below counts just the games
        // that were read.
        if (game.skipped)
            continue;
        std::string prefix;
        std::vector<std::string> &own = prefixes[game.line];
        for (std::size_t ply = 0; ply < game.lines[0].moves.size(); ++ply) {
            const ChessMove &move = game.lines[0].moves[ply];
            // From- and to-square only, without a promotion piece. The words of the tool's output
            // are cut to four characters below to match, and the space at the end belongs to the
            // key on both sides.
            prefix += square_name(move.from) + square_name(move.to) + " ";
            // Recorded before the result is looked at: an unfinished game adds nothing to the
            // scores, yet its own line can still be kept when other games have scored its moves.
            own.push_back(prefix);
            int white = game.result == "1-0" ? 2 : game.result == "1/2-1/2" ? 1 : 0;
            if (game.result == "*" || game.result.empty())
                continue;
            Score &score = scores[prefix];
            ++score.games;
            // Even plies are White's moves. A 1-0 game adds 2 to its first move and 0 to the
            // reply, a draw adds 1 to each.
            score.half_points += ply % 2 == 0 ? white : 2 - white;
        }
    }
    // A prefix that no finished game played fails here, as it has no entry; with zero games the
    // comparison would read 0 >= 0 and pass. The score is compared by multiplying, so nothing is
    // rounded: 3 half points in 3 games give 300 >= 300 at 50 percent and pass, while 2 in 3 give
    // 200 >= 300 and fail.
    auto scored = [&](const std::string &prefix) {
        auto found = scores.find(prefix);
        return found != scores.end() &&
               found->second.half_points * 100 >= found->second.games * 2 * percent;
    };
    std::map<std::size_t, std::string> expected; // by the game's line
    for (const auto &game_prefixes : prefixes) {
        std::string longest;
        // The prefixes are in ply order, and the first one that fails ends the search. A later
        // move that scores well cannot bring the line back.
        for (const std::string &prefix : game_prefixes.second) {
            if (!scored(prefix))
                break;
            longest = prefix;
        }
        if (!longest.empty())
            expected[game_prefixes.first] = longest;
    }

    // --keep-duplicates is needed for the comparison: without it a game whose cut line repeats
    // another's would be missing from the output though the model expects it.
    RunResult result = box.run(
        booktool_command({"import", "-q", "--keep-duplicates", "--max-ply", std::to_string(max_ply),
                          "--min-score", std::to_string(percent), "g.pgn"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::map<std::size_t, std::string> written;
    std::istringstream lines(result.out);
    // Moves gather here until the "! g.pgn:" line that follows them tells which game they belong
    // to.
    std::string moves, line;
    while (std::getline(lines, line)) {
        if (line.rfind("! g.pgn:", 0) == 0) {
            // The marker is eight characters long, and stoul stops at the first character that is
            // not a digit, so player names after the number do no harm.
            written[std::stoul(line.substr(8))] = moves;
            moves.clear();
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            moves += word.substr(0, 4) + " ";
    }
    // Guards against an empty agreement: if the model expected nothing and the tool wrote nothing,
    // the last comparison would pass without testing the cut.
    EXPECT_GT(expected.size(), 20u);
    EXPECT_LT(expected.size(), prefixes.size()) << "some games lose their first move";
    // Comparing whole maps catches a game missing, a game too many and a line cut at the wrong ply
    // alike.
    EXPECT_EQ(written, expected);
}

TEST(ImportSummary, NoneWhenTheBookIsNotWritten)
{
    Sandbox box;
    write_file(box.path("g.pgn"), "1. e4 *\n");
    RunResult result = box.run(booktool_command({"import", "-o", "missing/book", "g.pgn"}));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "booktool: cannot write missing/book: No such file or directory\n");
}

TEST(ImportProgress, Text)
{
    struct Case {
        const char *name;
        // A total of 0 stands for a size not known, as in the standard_input row, and the text
        // then drops the total, the percentage and the time left.
        std::uint64_t bytes, total;
        std::size_t games;
        double seconds;
        const char *text;
    };
    // The time left comes from the bytes, not the games: 25 MB in 2 seconds is 12.5 MB/s, so the
    // other 75 MB need 6 seconds. In hours_left, 9,999 MB at 1 MB/s are 9,999 seconds, or 2:46:39.
    // An MB is a million bytes here. With no time passed there is nothing to divide by, so
    // just_started shows neither a rate nor a time left.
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

TEST(AnalyseProgress, Text)
{
    EXPECT_EQ(count_progress_text(1'200, 4'000, "positions", 10.0),
              "1,200 of 4,000 positions (30%), 120 positions/s, 0:23 left");
    EXPECT_EQ(count_progress_text(0, 18'286, "positions", 0.0), "0 of 18,286 positions (0%)");
    EXPECT_EQ(count_progress_text(7, 7, "positions", 0.5),
              "7 of 7 positions (100%), 14 positions/s, 0:00 left");
}
