// booktool results end to end: a small book and a small match with known
// wins, draws and losses per line, in both colours, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "sandbox.h"

namespace {

const std::string book = "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e7e5 g1f3 g8f6\n!\ne2e4 c7c5\n!\n";

std::string game(const char *white, const char *black, const char *result, const char *moves)
{
    return std::string("[White \"") + white + "\"]\n[Black \"" + black + "\"]\n[Result \"" +
           result + "\"]\n" + moves + " " + result + "\n\n";
}

// Kel: a win and a loss (as black) on the first line, a draw on the
// second, a loss after leaving the book at ply 2, a game out of the book
// from its first move, an unfinished game on the third line, a game that
// left before the book's first branch, and a game Kel did not play.
const std::string match =
    game("Kel", "Opp", "1-0", "1. e4 e5 2. Nf3 Nc6 3. Bb5") +
    game("Opp", "Kel", "1-0", "1. e4 e5 2. Nf3 Nc6 3. Bc4") +
    game("Kel", "Opp", "1/2-1/2", "1. e4 e5 2. Nf3 Nf6") +
    game("Kel", "Opp", "0-1", "1. e4 e5 2. d4") + game("Kel", "Opp", "1-0", "1. d4") +
    game("Kel", "Opp", "*", "1. e4 c5 2. Nf3") + game("Opp", "Kel", "0-1", "1. e4 d5") +
    game("Opp", "Third", "1-0", "1. e4 e5 2. Nf3 Nc6");

const std::string header = "line     games   won drawn  lost  score unfinished as     moves\n";

struct ResultsCase {
    const char *name;
    std::string pgn;
    std::vector<std::string> args; // after "results"
    std::string out;
    std::string err;
    int exit_status;
};

const ResultsCase results_cases[] = {
    {"worst_first",
     match,
     {"--engine", "Kel", "-f", "g.book", "m.pgn"},
     header +
         "g.book:1     1     0     0     1   0.0%          0 white  1.e4 e5 (left the book after "
         "ply 2)\n"
         "g.book:1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
         "g.book:3     1     0     1     0  50.0%          0 white  1.e4 e5 2.Nf3 Nf6\n"
         "g.book:5     1     0     0     0      -          1 white  1.e4 c5\n"
         "no line: 1 game matched no book line, 1 left the book before its first branch\n",
     "",
     0},
    {"min_games",
     match,
     {"--engine", "Kel", "--min-games", "2", "-f", "g.book", "m.pgn"},
     header + "g.book:1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
              "no line: 1 game matched no book line, 1 left the book before its first branch\n",
     "",
     0},
    {"skipped_game_warned_and_counted_out",
     game("Kel", "Opp", "1-0", "1. e4 e5 2. Ke3") + game("Kel", "Opp", "1-0", "1. e4 c5"),
     {"--engine", "Kel", "-f", "g.book", "m.pgn"},
     "line     games   won drawn  lost  score unfinished as     moves\n"
     "g.book:5     1     1     0     0 100.0%          0 white  1.e4 c5\n"
     "no line: 0 games matched no book line, 0 left the book before its first branch\n",
     "m.pgn:4:13: warning: game 1 skipped: 2.Ke3 is illegal: no white king can move to e3\n",
     1},
    {"unknown_engine",
     match,
     {"--engine", "Nobody", "-f", "g.book", "m.pgn"},
     "",
     "booktool: no game in the files was played by 'Nobody'\n",
     1},
    {"engine_needed",
     match,
     {"-f", "g.book", "m.pgn"},
     "",
     "booktool: results needs --engine NAME\n" + std::string(usage_text),
     2},
    {"unreadable_games",
     "",
     {"--engine", "Kel", "-f", "g.book", "none.pgn"},
     "",
     "booktool: cannot read none.pgn\n",
     2},
    {"unreadable_book",
     match,
     {"--engine", "Kel", "-f", "none.book", "m.pgn"},
     "",
     "booktool: cannot read none.book\n",
     2},
};

RunResult run_results(const Sandbox &box, const std::string &pgn, std::vector<std::string> args)
{
    write_file(box.path("g.book"), book);
    if (!pgn.empty())
        write_file(box.path("m.pgn"), pgn);
    args.insert(args.begin(), "results");
    return box.run(booktool_command(std::move(args)));
}

TEST(Results, Table)
{
    for (const ResultsCase &c : results_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        RunResult result = run_results(box, c.pgn, c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exit_status, c.exit_status);
    }
}

// The image the converter makes of the book scores the same, its lines
// named by their number in book order.
TEST(Results, TheImageScoresAsTheBook)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    RunResult result = run_results(box, match, {"--engine", "Kel", "--image", "m.pgn"});
    EXPECT_EQ(result.out,
              "line           games   won drawn  lost  score unfinished as     moves\n"
              "RevaZora.hex#1     1     0     0     1   0.0%          0 white  1.e4 e5 (left the "
              "book after ply 2)\n"
              "RevaZora.hex#1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
              "RevaZora.hex#2     1     0     1     0  50.0%          0 white  1.e4 e5 2.Nf3 Nf6\n"
              "RevaZora.hex#3     1     0     0     0      -          1 white  1.e4 c5\n"
              "no line: 1 game matched no book line, 1 left the book before its first branch\n");
    EXPECT_EQ(result.exit_status, 0);
}

} // namespace
