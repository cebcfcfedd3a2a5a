// booktool results end to end: a small book and a small match with known
// wins, draws and losses per line, in both colours, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "tests/sandbox.h"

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
// left at the book's first branch, and a game Kel did not play.
const std::string match =
    game("Kel", "Opp", "1-0", "1. e4 e5 2. Nf3 Nc6 3. Bb5") +
    game("Opp", "Kel", "1-0", "1. e4 e5 2. Nf3 Nc6 3. Bc4") +
    game("Kel", "Opp", "1/2-1/2", "1. e4 e5 2. Nf3 Nf6") +
    game("Kel", "Opp", "0-1", "1. e4 e5 2. d4") + game("Kel", "Opp", "1-0", "1. d4") +
    game("Kel", "Opp", "*", "1. e4 c5 2. Nf3") + game("Opp", "Kel", "0-1", "1. e4 d5") +
    game("Opp", "Third", "1-0", "1. e4 e5 2. Nf3 Nc6");

// The same book as its image: its runs newest first.
const std::string image("\x00\x03\x0c\x1c\x32\x22\x00\x00\x0c\x1c\x34\x24\x06\x15\x3e\x2d\x00\x00"
                        "\x0c\x1c\x34\x24\x06\x15\x39\x2a\x00\x00",
                        28);

// Fits only rows whose place is eight characters long, such as g.book:1 or b.book:5. The first
// column is as wide as the longest place, here "line" and four blanks, and one space follows. A
// table with longer places, or with no rows at all, needs its heading spelled out.
const std::string header = "line     games   won drawn  lost  score unfinished as     moves\n";

struct ResultsCase {
    const char *name;
    // Empty means that run_results writes no m.pgn at all, not an empty one.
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
         "g.book:1     1     1     0     0 100.0%          0 black  1.e4 (left the book after "
         "ply 1)\n"
         "g.book:5     1     0     0     0      -          1 white  1.e4 c5\n"
         "no line: 1 game matched no book line, 0 self-play games not scored\n",
     "",
     0},
    {"min_games",
     match,
     {"--engine", "Kel", "--min-games", "2", "-f", "g.book", "m.pgn"},
     header + "g.book:1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
              "no line: 1 game matched no book line, 0 self-play games not scored\n",
     "",
     0},
    {"skipped_game_warned_and_counted_out",
     game("Kel", "Opp", "1-0", "1. e4 e5 2. Ke3") + game("Kel", "Opp", "1-0", "1. e4 c5"),
     {"--engine", "Kel", "-f", "g.book", "m.pgn"},
     "line     games   won drawn  lost  score unfinished as     moves\n"
     "g.book:5     1     1     0     0 100.0%          0 white  1.e4 c5\n"
     "no line: 0 games matched no book line, 0 self-play games not scored\n",
     "m.pgn:4:13: warning: game 1 skipped: 2.Ke3 is illegal: no white king can move to e3\n",
     1},
    // -f takes an image as an image: its lines, at its places.
    {"an_image_read_as_one",
     match,
     {"--engine", "Kel", "-f", "g.hex", "m.pgn"},
     "line    games   won drawn  lost  score unfinished as     moves\n"
     "g.hex#1     1     0     0     1   0.0%          0 white  1.e4 e5 (left the book after ply "
     "2)\n"
     "g.hex#1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
     "g.hex#2     1     0     1     0  50.0%          0 white  1.e4 e5 2.Nf3 Nf6\n"
     "g.hex#1     1     1     0     0 100.0%          0 black  1.e4 (left the book after ply "
     "1)\n"
     "g.hex#3     1     0     0     0      -          1 white  1.e4 c5\n"
     "no line: 1 game matched no book line, 0 self-play games not scored\n",
     "",
     0},
    {"pgn_games_for_a_book",
     match,
     {"--engine", "Kel", "-f", "m.pgn", "m.pgn"},
     "",
     "booktool: m.pgn holds PGN games, not a text book (booktool import makes a book of them)\n",
     2},
    {"an_image_for_games",
     image,
     {"--engine", "Kel", "-f", "g.book", "m.pgn"},
     "",
     "booktool: cannot read m.pgn: it is an image, not PGN games (booktool dump writes its "
     "book)\n",
     2},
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
     usage_error_of("results", "needs --engine NAME"),
     2},
    // Standard input is read once: as the book, it holds no games too.
    {"standard_input_twice",
     match,
     {"--engine", "Kel", "-f", "-", "-"},
     "",
     usage_error_of("results", "standard input (-) is named 2 times, and can be read only once"),
     2},
    {"unreadable_games",
     "",
     {"--engine", "Kel", "-f", "g.book", "none.pgn"},
     "",
     "booktool: cannot read none.pgn: No such file or directory\n",
     2},
    {"unreadable_book",
     match,
     {"--engine", "Kel", "-f", "none.book", "m.pgn"},
     "",
     "booktool: cannot read none.book: No such file or directory\n",
     2},
};

RunResult run_results(const Sandbox &box, const std::string &pgn, std::vector<std::string> args)
{
    write_file(box.path("g.book"), book);
    write_file(box.path("g.hex"), image);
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
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// A book path longer than any row it heads is printed whole, each row on
// its line.
TEST(Results, LongBookPathWhole)
{
    Sandbox box;
    // The name is 105 characters and the place with ":5" 107, so the heading needs 107 - 4 = 103
    // blanks after "line" before its usual " games".
    const std::string name = std::string(100, 'g') + ".book";
    write_file(box.path(name), book);
    write_file(box.path("m.pgn"), game("Kel", "Opp", "1-0", "1. e4 c5"));
    RunResult result =
        box.run(booktool_command({"results", "--engine", "Kel", "-f", name, "m.pgn"}));
    std::string place = name + ":5";
    EXPECT_EQ(result.out, "line" + std::string(place.size() - 4, ' ') +
                              " games   won drawn  lost  score unfinished as     moves\n" + place +
                              "     1     1     0     0 100.0%          0 white  1.e4 c5\n"
                              "no line: 0 games matched no book line, 0 self-play games not "
                              "scored\n");
    EXPECT_EQ(result.exit_status, 0);
}

// Each row a book of its own (b.book, or an image) and games: which row a
// game counts in, its result, and the names offered for an unknown one.
struct MatchCase {
    const char *name;
    // Written to b.book even when empty, so "" is a readable book without openings, unlike a file
    // that does not exist. With --image the same file is read as an image.
    std::string book;
    std::vector<std::string> args; // after "results"
    std::string pgn;
    std::string out;
    std::string err;
    int exit_status;
};

std::string untagged(const char *white, const char *black, const char *tags, const char *moves)
{
    return std::string("[White \"") + white + "\"]\n[Black \"" + black + "\"]\n" + tags + moves +
           "\n\n";
}

// For cases where both counts are 0; a count of 1 reads "1 game" or "1 self-play game", so those
// cases write the line out.
const std::string no_line_and_self_play = "no line: 0 games matched no book line, 0 self-play "
                                          "games not scored\n";

const MatchCase match_cases[] = {
    {"row_names_the_opening_that_ends_there",
     "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e7e5\n!\n",
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     game("Kel", "Opp", "1-0", "1. e4 e5 2. Nc3") +
         game("Kel", "Opp", "0-1", "1. e4 e5 2. Nf3 Nc6 3. Bb5"),
     header +
         "b.book:1     1     0     0     1   0.0%          0 white  1.e4 e5 2.Nf3 Nc6\n"
         "b.book:3     1     1     0     0 100.0%          0 white  1.e4 e5\n" +
         no_line_and_self_play,
     "",
     0},
    {"result_from_the_movetext_where_the_tag_has_none",
     book,
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     untagged("Kel", "Opp", "", "1. e4 c5 1-0") +
         untagged("Kel", "Opp", "[Result \"*\"]\n", "1. e4 c5 0-1") +
         untagged("Kel", "Opp", "[Result \"1/2-1/2\"]\n", "1. e4 c5 1-0"),
     header + "b.book:5     3     1     1     1  50.0%          0 white  1.e4 c5\n" +
         no_line_and_self_play,
     "m.pgn:10:1: warning: game 3: its Result tag says 1/2-1/2, its movetext ends 1-0; the tag "
     "counts\n",
     0},
    {"empty_book_matches_no_game",
     "",
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     game("Kel", "Opp", "1-0", "1. e4 e5") + game("Opp", "Kel", "1-0", "1. d4"),
     "line games   won drawn  lost  score unfinished as     moves\n"
     "no line: 2 games matched no book line, 0 self-play games not scored\n",
     "",
     0},
    {"empty_image_matches_no_game",
     "\xFF\xFF",
     {"--engine", "Kel", "--image", "-f", "b.book", "m.pgn"},
     game("Kel", "Opp", "1-0", "1. e4 e5"),
     "line games   won drawn  lost  score unfinished as     moves\n"
     "no line: 1 game matched no book line, 0 self-play games not scored\n",
     "",
     0},
    {"game_that_ended_in_the_book",
     book,
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     game("Kel", "Opp", "1-0", "1. e4 e5 2. Nf3") + game("Kel", "Opp", "0-1", "1. e4 e5 2. Nc3"),
     header +
         "b.book:1     1     0     0     1   0.0%          0 white  1.e4 e5 (left the book after "
         "ply 2)\n"
         "b.book:1     1     1     0     0 100.0%          0 white  1.e4 e5 2.Nf3 (ended in the "
         "book after ply 3)\n" +
         no_line_and_self_play,
     "",
     0},
    {"variant_and_set_up_games_left_out_whatever_the_tag_order",
     book,
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     untagged("Kel", "Opp", "[Variant \"Crazyhouse\"]\n[Result \"1-0\"]\n", "1. e4 c5 1-0") +
         untagged("Kel", "Opp",
                  "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 "
                  "1\"]\n",
                  "1. e4 c5 1-0"),
     header + "b.book:5     1     1     0     0 100.0%          0 white  1.e4 c5\n" +
         no_line_and_self_play + "left out: 1 game (1 of another variant)\n",
     "",
     0},
    // An aborted game is left out as import leaves it out: counted, no
    // warning, the exit status as it was.
    {"finished_game_with_no_moves_left_out",
     book,
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     game("Kel", "Opp", "1-0", "") + game("Opp", "Kel", "0-1", "") +
         game("Kel", "Opp", "1-0", "1. e4 c5"),
     header + "b.book:5     1     1     0     0 100.0%          0 white  1.e4 c5\n" +
         no_line_and_self_play + "left out: 2 games (2 with no moves)\n",
     "",
     0},
    {"self_play_not_scored",
     book,
     {"--engine", "Kel", "-f", "b.book", "m.pgn"},
     game("Kel", "Kel", "1-0", "1. e4 c5") + game("Kel", "Opp", "1-0", "1. e4 c5"),
     header + "b.book:5     1     1     0     0 100.0%          0 white  1.e4 c5\n"
              "no line: 0 games matched no book line, 1 self-play game not scored\n",
     "",
     0},
    {"names_that_hold_the_engine_offered",
     book,
     {"--engine", "kel", "-f", "b.book", "m.pgn"},
     game("Kel 1.0", "Opp", "1-0", "1. e4 c5") + game("Opp", "Kelvin", "1-0", "1. e4 c5") +
         game("Kel 1.0", "Ann", "1-0", "1. e4 c5"),
     "",
     "booktool: no game in the files was played by 'kel'; did you mean 'Kel 1.0' or "
     "'Kelvin'?\n",
     1},
};

TEST(Results, MatchTable)
{
    for (const MatchCase &c : match_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("b.book"), c.book);
        write_file(box.path("m.pgn"), c.pgn);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "results");
        RunResult result = box.run(booktool_command(std::move(args)));
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// A row shows twelve plies of its line: a line of exactly twelve in full,
// a longer one cut with "...".
TEST(Results, RowsShowTwelvePlies)
{
    Sandbox box;
    write_file(box.path("long.book"),
               "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 o-o f8e7 f1e1 b7b5 a4b3\n!\n"
               "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 o-o g1f3 b8d7\n!\n");
    write_file(box.path("m.pgn"),
               game("Kel", "Opp", "1-0",
                    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6") +
                   game("Kel", "Opp", "0-1",
                        "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 6. Nf3 Nbd7"));
    RunResult result =
        box.run(booktool_command({"results", "--engine", "Kel", "-f", "long.book", "m.pgn"}));
    EXPECT_EQ(result.out, "line        games   won drawn  lost  score unfinished as     moves\n"
                          "long.book:3     1     0     0     1   0.0%          0 white  1.d4 d5 "
                          "2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 5.e3 O-O 6.Nf3 Nbd7\n"
                          "long.book:1     1     1     0     0 100.0%          0 white  1.e4 e5 "
                          "2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 ...\n"
                          "no line: 0 games matched no book line, 0 self-play games not "
                          "scored\n");
    EXPECT_EQ(result.exit_status, 0);
}

// The image the converter makes of the book scores the same, its lines
// named by their number in book order.
TEST(Results, TheImageScoresAsTheBook)
{
    Sandbox box;
    // The converter is run without arguments, so it has to find its input under this name, and
    // results is later given no -f and reads the image as RevaZora.hex.
    write_file(box.path("kelvaran.book"), book);
    // ASSERT, since without an image the comparison below would only fail a second time.
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    RunResult result = run_results(box, match, {"--engine", "Kel", "--image", "m.pgn"});
    EXPECT_EQ(result.out,
              "line           games   won drawn  lost  score unfinished as     moves\n"
              "RevaZora.hex#1     1     0     0     1   0.0%          0 white  1.e4 e5 (left the "
              "book after ply 2)\n"
              "RevaZora.hex#1     2     1     0     1  50.0%          0 both   1.e4 e5 2.Nf3 Nc6\n"
              "RevaZora.hex#2     1     0     1     0  50.0%          0 white  1.e4 e5 2.Nf3 Nf6\n"
              "RevaZora.hex#1     1     1     0     0 100.0%          0 black  1.e4 (left the "
              "book after ply 1)\n"
              "RevaZora.hex#3     1     0     0     0      -          1 white  1.e4 c5\n"
              "no line: 1 game matched no book line, 0 self-play games not scored\n");
    EXPECT_EQ(result.exit_status, 0);
}

// The loop an engine tester runs: the book's positions exported as EPD,
// games played from them (a FEN tag, SetUp "1"), their results, and the
// book pruned by them. Each game is matched from its position, by
// position: a transposition counts for the opening that reaches it by
// the other move order; a position the book never reaches is counted
// apart, with no warning.
TEST(Results, GamesFromExportedPositionsCloseTheLoop)
{
    Sandbox box;
    write_file(box.path("b.book"), "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e7e5 g1f3 g8f6\n!\ne2e4 c7c5\n!\n"
                                   "d2d4 g8f6 c2c4 e7e6\n!\nc2c4 e7e6 d2d4 g8f6 b1c3\n!\n");
    auto positions = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"export", "--format", "epd"});
        args.push_back("b.book");
        RunResult exported = box.run(booktool_command(args));
        EXPECT_EQ(exported.exit_status, 0);
        std::vector<std::string> found;
        for (std::size_t at = 0; at < exported.out.size();) {
            std::size_t end = exported.out.find('\n', at);
            found.push_back(exported.out.substr(at, exported.out.find(" id ", at) - at));
            at = end + 1;
        }
        return found;
    };
    std::vector<std::string> ends = positions({});
    std::vector<std::string> after_two = positions({"--max-ply", "2"});
    ASSERT_EQ(ends.size(), 5U);
    ASSERT_EQ(after_two.size(), 5U);
    auto from = [](const std::string &epd, const char *result, const char *moves) {
        return std::string("[White \"Kel\"]\n[Black \"Opp\"]\n[Result \"") + result +
               "\"]\n[SetUp \"1\"]\n[FEN \"" + epd + " 0 1\"]\n\n" + moves + " " + result + "\n\n";
    };
    // The first opening's end, won and lost after it; the c5 line lost
    // twice; after 1.e4 e5 (two openings through it) a game that goes on
    // into the second; the fourth opening's end, where the fifth arrives
    // by another move order and goes on with 5.Nc3, drawn; and a position
    // the book never reaches.
    // The drawn one as an online server writes a game from a position.
    std::string drawn = from(ends[3], "1/2-1/2", "1. Nc3 Bb4");
    drawn.insert(drawn.find("[SetUp"), "[Variant \"From Position\"]\n");
    std::string games = from(ends[0], "1-0", "1. Bb5 a6") + from(ends[0], "0-1", "1. Bc4 Bc5") +
                        from(ends[2], "0-1", "1. Nf3 d6") + from(ends[2], "0-1", "1. c3 d5") +
                        from(after_two[0], "1-0", "1. Nf3 Nf6 2. Nxe5") + drawn +
                        from("4k3/8/8/8/8/8/8/4K3 w - -", "1-0", "1. Kd2");
    write_file(box.path("m.pgn"), games);
    RunResult results =
        box.run(booktool_command({"results", "--engine", "Kel", "-f", "b.book", "m.pgn"}));
    EXPECT_EQ(results.out,
              header +
                  "b.book:5     2     0     0     2   0.0%          0 white  1.e4 c5\n"
                  "b.book:1     2     1     0     1  50.0%          0 white  1.e4 e5 2.Nf3 Nc6\n"
                  "b.book:9     1     0     1     0  50.0%          0 white  1.c4 e6 2.d4 Nf6 "
                  "3.Nc3\n"
                  "b.book:3     1     1     0     0 100.0%          0 white  1.e4 e5 2.Nf3 Nf6\n"
                  "no line: 0 games matched no book line, 0 self-play games not scored\n"
                  "left out: 1 game (1 from a position not in the book)\n");
    EXPECT_EQ(results.err, "");
    EXPECT_EQ(results.exit_status, 0);

    RunResult pruned = box.run(booktool_command(
        {"prune", "--engine", "Kel", "--min-games", "2", "-f", "b.book", "m.pgn"}));
    EXPECT_EQ(pruned.err, "b.book:5:1: note: removed: 2 games, 0 won, 0 drawn, 2 lost, 0.0%\n"
                          "prune: left out 1 game (1 from a position not in the book)\n");
    EXPECT_EQ(pruned.exit_status, 0);
    EXPECT_EQ(read_file(box.path("b.book")),
              "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e7e5 g1f3 g8f6\n!\n"
              "d2d4 g8f6 c2c4 e7e6\n!\nc2c4 e7e6 d2d4 g8f6 b1c3\n!\n");
}

} // namespace
