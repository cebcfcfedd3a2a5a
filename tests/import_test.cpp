// booktool import end to end: the PGN reader's traps, the rules that pick
// the lines, every error with its exact message, and round trips through
// the converter checked against an independent PGN reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chess/board.h"
#include "tests/support/book_test_support.h"
#include "booktool/commands/command_table.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/book/opening_tree.h"
#include "tests/sandbox.h"
#include "chess/san.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The files stay in the box after the run, so a later call on the same box can pass an empty list
// and work on what is there. Standard input is /dev/null unless a test names a file, so a command
// that turns to it finds it empty at once and does not wait.
RunResult run_in(const Sandbox &box, const Files &files, std::vector<std::string> args,
                 const std::string &input = "/dev/null")
{
    // Writing comes before the run because a case's input files must exist when the command opens
    // them. A file whose absence is the point of a test is just left out of the list.
    for (const auto &file : files)
        write_file(box.path(file.first), file.second);
    // The arguments are moved into the command line, which is why they are taken by value: a
    // caller's own vector, such as the one the -o test runs three times, is left as it was.
    return box.run(booktool_command(std::move(args)), 0, input);
}

// One run of import. Both streams and the exit status are compared in full, so a stray warning or
// one line too many fails the row even when the moves are right.
struct ImportCase {
    const char *name;
    // Empty means that no g.pgn is written at all, as in the rows about a missing file and bad
    // options. The row of binary bytes builds its string with the length 8, because it starts with
    // a NUL that would otherwise end the text at once.
    std::string pgn;               // g.pgn
    std::vector<std::string> args; // after "import"; g.pgn is named when empty
    // Up to ten moves stand on a line, and a "!" line closes the opening with the file, the line
    // where its game starts and what the tags give. A game starts at its first tag if it has tags:
    // with two lines before the four tags of ruy, the result is g.pgn:3.
    std::string out;
    // Positions are line and column, both counted from 1. In "1. e4 e5 2. Ke3 *" twelve characters
    // come before Ke3, so on the second line of the file the warning is at 2:13. The move is
    // quoted with its number, and with three dots when Black made it.
    std::string err;
    // 0 also covers an underpromotion warning and a game without moves, since no game is skipped
    // there. The rows with a skipped game expect 1, even if other games were imported, and those
    // with an unreadable file or a bad option expect 2.
    int exit_status;
};

// Four tags and an empty line, put before the moves of some rows. It must be defined above the
// table: objects at namespace level in one file are initialized in the order they are defined, and
// the rows copy this string.
const std::string ruy = "[Event \"Club\"]\n[White \"Ann\"]\n[Black \"Bo\"]\n[Result \"*\"]\n\n";

const ImportCase import_cases[] = {
    {"tags_numbers_and_result",
     ruy + "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n",
     {},
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n! g.pgn:1 Ann - Bo; Club\n",
     "",
     0},
    {"numbers_glued_and_black_to_move",
     "1.e4 e5 2.Nf3 2...Nc6 3.Bb5 3... a6 1-0\n",
     {},
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n! g.pgn:1\n",
     "",
     0},
    {"comments_nags_annotations_escapes",
     "% an escape line { not a comment\n"
     "{ a comment\nover lines ( with ) ; and [ } 1. e4! $1 e5 ?! ; rest of line { (\n"
     "2. Nf3 {x} Nc6!? 0-1\n",
     {},
     "e2e4 e7e5 g1f3 b8c6\n! g.pgn:3\n",
     "",
     0},
    {"crlf_and_byte_order_mark",
     "\xEF\xBB\xBF[Event \"E\"]\r\n\r\n1. d4 d5 2. c4 *\r\n",
     {},
     "d2d4 d7d5 c2c4\n! g.pgn:1 E\n",
     "",
     0},
    {"last_game_without_result_or_line_feed",
     "1. e4 e5 *\n\n[Event \"Two\"]\n1. d4 Nf6",
     {},
     "e2e4 e7e5\n! g.pgn:1\nd2d4 g8f6\n! g.pgn:3 Two\n",
     "",
     0},
    {"coordinate_moves",
     "1. e2e4 e7e5 2. g1f3 b8c6 3. f1c4 g8f6 4. e1g1 *\n",
     {},
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n! g.pgn:1\n",
     "",
     0},
    {"ten_moves_a_line",
     "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 5. Nf3 Nf6 6. Ng1 *\n",
     {},
     "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6\nf3g1\n! g.pgn:1\n",
     "",
     0},
    {"tags_made_safe_for_the_closing_line",
     "[White \"A\x1A"
     "B\"]\n[Black \"?\"]\n[ECO \"C20\"]\n[Opening \"King's pawn\"]\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:1 A B - ?; C20 King's pawn\n",
     "",
     0},
    {"comment_before_the_first_game_is_no_error",
     "{ Collected openings, 2026 }\n\n" + ruy + "1. c4 *\n",
     {},
     "c2c4\n! g.pgn:3 Ann - Bo; Club\n",
     "",
     0},
    {"variations_in_the_order_they_open",
     "1. e4 e5 (1... c5 2. Nf3 (2. Nc3) 2... d6) (1... e6) 2. Nf3 *\n",
     {"--variations", "g.pgn"},
     "e2e4 e7e5 g1f3\n! g.pgn:1\ne2e4 c7c5 g1f3 d7d6\n! g.pgn:1\ne2e4 c7c5 b1c3\n! g.pgn:1\n"
     "e2e4 e7e6\n! g.pgn:1\n",
     "",
     0},
    {"variations_left_out_by_default",
     "1. e4 e5 (1... c5 2. Nf3) 2. Nf3 *\n",
     {},
     "e2e4 e7e5 g1f3\n! g.pgn:1\n",
     "",
     0},
    {"variation_lines_cut_like_the_main_line",
     "1. e4 e5 2. Nf3 (2. Nc3 Nf6) (2. d4) 2... Nc6 (2... d6) *\n",
     {"--variations", "--max-ply", "3", "g.pgn"},
     "e2e4 e7e5 g1f3\n! g.pgn:1\ne2e4 e7e5 b1c3\n! g.pgn:1\ne2e4 e7e5 d2d4\n! g.pgn:1\n",
     "",
     0},
    {"repeats_and_first_moves_dropped",
     "1. e4 e5 *\n1. d4 *\n1. e4 e5 2. Nf3 *\n1. d4 *\n1. c4 *\n",
     {},
     "d2d4\n! g.pgn:2\ne2e4 e7e5 g1f3\n! g.pgn:3\nc2c4\n! g.pgn:5\n",
     "",
     0},
    {"keep_duplicates_keeps_every_line",
     "1. e4 e5 *\n1. d4 *\n1. e4 e5 2. Nf3 *\n1. d4 *\n",
     {"--keep-duplicates", "g.pgn"},
     "e2e4 e7e5\n! g.pgn:1\nd2d4\n! g.pgn:2\ne2e4 e7e5 g1f3\n! g.pgn:3\nd2d4\n! g.pgn:4\n",
     "",
     0},
    {"min_games_keeps_shared_moves",
     "1. e4 e5 2. Nf3 *\n1. e4 e5 2. Bc4 *\n1. e4 c5 *\n1. d4 d5 *\n",
     {"--min-games", "2", "g.pgn"},
     "e2e4 e7e5\n! g.pgn:1\n",
     "",
     0},
    {"min_games_before_the_repeats_go",
     "1. e4 e5 2. Nf3 *\n1. e4 e5 2. Nf3 *\n1. e4 c5 *\n",
     {"--min-games", "2", "g.pgn"},
     "e2e4 e7e5 g1f3\n! g.pgn:1\n",
     "",
     0},
    {"underpromotion_written_as_played",
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n"
     "1. e4 f5 2. exf5 g6 3. fxg6 Nf6 4. gxh7 Ng8 5. hxg8=N *\n",
     {},
     "e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6h7 f6g8 h7g8n\n! g.pgn:1\n",
     "g.pgn:2:48: warning: game 1: 5.hxg8=N is an underpromotion: the image keeps only the "
     "squares h7g8, not the knight\n",
     0},
    // The image keeps a promotion's squares only: games that differ in
    // the piece alone give one line, with the first game's piece.
    {"promotions_to_other_pieces_are_one_line",
     "1. e4 f5 2. exf5 g6 3. fxg6 Nf6 4. gxh7 Ng8 5. hxg8=Q *\n"
     "1. e4 f5 2. exf5 g6 3. fxg6 Nf6 4. gxh7 Ng8 5. hxg8=N *\n",
     {},
     "e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6h7 f6g8 h7g8q\n! g.pgn:1\n",
     "g.pgn:2:48: warning: game 2: 5.hxg8=N is an underpromotion: the image keeps only the "
     "squares h7g8, not the knight\n",
     0},
    // A line is written with the pieces its own game promoted to, the
    // game its "!" line names.
    {"a_promotion_to_another_piece_is_contained",
     "1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=N *\n"
     "1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=R e6 *\n",
     {},
     "b2b4 a7a5 b4a5 b7b6 a5b6 b8c6 b6b7 g8f6 b7a8r e7e6\n! g.pgn:2\n",
     "g.pgn:1:46: warning: game 1: 5.bxa8=N is an underpromotion: the image keeps only the "
     "squares b7a8, not the knight\n"
     "g.pgn:2:46: warning: game 2: 5.bxa8=R is an underpromotion: the image keeps only the "
     "squares b7a8, not the rook\n",
     0},
    {"kept_duplicates_each_written_as_played",
     "1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=Q *\n"
     "1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=N *\n"
     "1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=Q *\n",
     {"--keep-duplicates", "g.pgn"},
     "b2b4 a7a5 b4a5 b7b6 a5b6 b8c6 b6b7 g8f6 b7a8q\n! g.pgn:1\n"
     "b2b4 a7a5 b4a5 b7b6 a5b6 b8c6 b6b7 g8f6 b7a8n\n! g.pgn:2\n"
     "b2b4 a7a5 b4a5 b7b6 a5b6 b8c6 b6b7 g8f6 b7a8q\n! g.pgn:3\n",
     "g.pgn:2:46: warning: game 2: 5.bxa8=N is an underpromotion: the image keeps only the "
     "squares b7a8, not the knight\n",
     0},
    // Tag pairs alone, with no result, run into the next game's: the
    // names given again are that game's.
    {"a_tag_given_again_stands_for_the_one_before",
     "[Event \"A\"]\n[White \"X\"]\n[Round \"1\"]\n\n[Event \"B\"]\n[White \"Y\"]\n\n"
     "1. e4 e5 *\n",
     {},
     "e2e4 e7e5\n! g.pgn:1 Y - ?; B\n",
     "",
     0},
    {"illegal_move_skips_the_game",
     "[Event \"One\"]\n1. e4 e5 2. Ke3 *\n\n[Event \"Two\"]\n1. d4 *\n",
     {},
     "d2d4\n! g.pgn:4 Two\n",
     "g.pgn:2:13: warning: game 1 skipped: 2.Ke3 is illegal: no white king can move to e3\n",
     1},
    {"ambiguous_move",
     "1. Nf3 d5 2. d4 e6 3. Nd2 *\n",
     {},
     "",
     "g.pgn:1:23: warning: game 1 skipped: 3.Nd2 is ambiguous: white knights on b1 and f3 can "
     "both move to d2\n",
     1},
    {"unreadable_move",
     "1. e4 Kx9 *\n",
     {},
     "",
     "g.pgn:1:7: warning: game 1 skipped: cannot read 1...Kx9 as a move\n",
     1},
    {"null_move",
     "1. e4 -- 2. d4 *\n",
     {},
     "",
     "g.pgn:1:7: warning: game 1 skipped: null move 1...--\n",
     1},
    {"set_up_position",
     "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n1. Kd2 *\n",
     {},
     "",
     "",
     0},
    {"start_position_fen_after_set_up",
     "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:1\n",
     "",
     0},
    {"min_games_counts_games_not_their_lines",
     "1. e4 e5 (1... c5) 2. Nf3 (2. Nc3) *\n\n[Event \"Two\"]\n1. d4 d5 *\n\n1. d4 Nf6 *\n",
     {"--variations", "--min-games", "2", "g.pgn"},
     "d2d4\n! g.pgn:3 Two\n",
     "",
     0},
    {"set_up_without_fen", "[SetUp \"1\"]\n[Event \"E\"]\n1. e4 *\n", {}, "", "", 0},
    {"variants_skipped",
     "[Variant \"Three-check\"]\n1. e4 e5 2. Bc4 Nf6 3. Bxf7+ Kxf7 4. Qh5+ Ke7 5. Qxe5+ 1-0\n\n"
     "[Event \"Z\"]\n[Variant \"Crazyhouse\"]\n1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. d4 c6 5. N@f6+ "
     "*\n\n"
     "[Variant \"Standard\"]\n1. d4 *\n\n[Variant \"chess\"]\n1. c4 *\n\n[Variant \"\"]\n1. Nf3 "
     "*\n",
     {"--max-ply", "8", "g.pgn"},
     "d2d4\n! g.pgn:8\nc2c4\n! g.pgn:11\ng1f3\n! g.pgn:14\n",
     "",
     0},
    // A FEN tag that holds no position is a fault, not a set-up position.
    {"fen_that_is_no_position",
     "[FEN \"4k3/8/8/8/8/8/8/8 w - - 0 1\"]\n1. Kd2 *\n\n[FEN \"8/8 w\"]\n1. e4 *\n\n1. d4 *\n",
     {},
     "d2d4\n! g.pgn:7\n",
     "g.pgn:1:1: warning: game 1 skipped: its FEN tag holds no position of chess\n"
     "g.pgn:4:1: warning: game 2 skipped: its FEN tag holds no position of chess\n",
     1},
    // An online server's name for chess from a FEN tag's position.
    {"variant_from_position_is_chess",
     "[Variant \"From Position\"]\n[SetUp \"1\"]\n"
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:1\n",
     "",
     0},
    {"fen_alone", "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n1. Kd2 *\n", {}, "", "", 0},
    // An aborted game loses nothing: the summary counts it, no warning.
    {"tags_without_moves",
     "[Event \"Empty\"]\n[Result \"*\"]\n*\n\n[Event \"Full\"]\n1. e4 *\n",
     {},
     "e2e4\n! g.pgn:5 Full\n",
     "",
     0},
    {"bad_tag_pair",
     "[Event Club]\n1. e4 *\n[Event \"Next\"]\n1. d4 *\n",
     {},
     "d2d4\n! g.pgn:3 Next\n",
     "g.pgn:1:1: warning: game 1 skipped: the tag pair cannot be read: no quoted value after "
     "the tag name\n",
     1},
    {"comment_never_closed",
     "1. e4 *\n1. d4 { runs to the end\n",
     {},
     "e2e4\n! g.pgn:1\n",
     "g.pgn:2:7: warning: game 2 skipped: the comment opened here is not closed\n",
     1},
    {"brace_that_closes_nothing",
     "1. e4 } e5 *\n",
     {},
     "",
     "g.pgn:1:7: warning: game 1 skipped: '}' closes no comment\n",
     1},
    {"parenthesis_that_closes_nothing",
     "1. e4 e5 ) 2. Nf3 *\n",
     {"--variations", "g.pgn"},
     "",
     "g.pgn:1:10: warning: game 1 skipped: ')' closes no variation\n",
     1},
    {"variation_never_closed",
     "1. e4 e5 (1... c5 2. Nf3 *\n[Event \"Next\"]\n1. d4 *\n",
     {},
     "d2d4\n! g.pgn:2 Next\n",
     "g.pgn:1:10: warning: game 1 skipped: the variation opened here is not closed\n",
     1},
    {"variation_before_any_move",
     "( 1. d4 ) 1. e4 *\n",
     {"--variations", "g.pgn"},
     "",
     "g.pgn:1:1: warning: game 1 skipped: a variation before any move\n",
     1},
    {"control_bytes_read_as_games",
     std::string("\x02\xFF[\x01\"\x7F}{", 8) + "\n1. e4 *\n",
     {},
     "",
     "g.pgn:1:2: warning: game 1 skipped: cannot read 1.\xFF as a move\n",
     1},
    // What holds no text is no PGN: an image, other binary data.
    {"binary_data_refused",
     std::string("\x00\xFF[\x01\"\x7F}{", 8) + "\n1. e4 *\n",
     {},
     "",
     "booktool: cannot read g.pgn: it is binary data, not PGN games\n",
     2},
    {"an_image_refused",
     std::string("\x00\x01\x0c\x1c\x00\x00", 6),
     {},
     "",
     "booktool: cannot read g.pgn: it is an image, not PGN games (booktool dump writes its "
     "book)\n",
     2},
    {"binary_data_on_standard_input_refused",
     std::string("\x00\xFF[\x01\"\x7F}{", 8) + "\n1. e4 *\n",
     {"-"},
     "",
     "booktool: cannot read <stdin>: it is binary data, not PGN games\n",
     2},
    // A pipe's first bytes are looked at too, not only the four that tell
    // a compressor: xz data has its first 0 byte at its sixth.
    {"xz_data_on_standard_input_refused",
     std::string("\xFD"
                 "7zXZ\x00\x00\x04\xE6\xD6\xB4\x46",
                 12) +
         "1. e4 *\n",
     {"-"},
     "",
     "booktool: cannot read <stdin>: it is binary data, not PGN games\n",
     2},
    {"missing_file",
     "",
     {"none.pgn"},
     "",
     "booktool: cannot read none.pgn: No such file or directory\n",
     2},
    {"bad_max_ply",
     "",
     {"--max-ply", "x"},
     "",
     usage_error_of("import", "--max-ply needs a whole number from 1 to 999999999, not 'x'"),
     2},
    {"standard_input_twice",
     "",
     {"-", "-"},
     "",
     usage_error_of("import", "standard input (-) is named 2 times, and can be read only once"),
     2},
    {"option_without_value",
     "",
     {"-o"},
     "",
     usage_error_of("import", "option '-o' needs a value"),
     2},
};

TEST(Import, Table)
{
    for (const ImportCase &c : import_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        std::vector<std::string> args = c.args;
        if (args.empty())
            args.push_back("g.pgn");
        // The summary has tests of its own.
        args.insert(args.begin(), {"import", "-q"});
        std::string input =
            c.args == std::vector<std::string>{"-"} ? box.path("g.pgn") : "/dev/null";
        RunResult result =
            run_in(box, c.pgn.empty() ? Files{} : Files{{"g.pgn", c.pgn}}, args, input);
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// What import writes, check takes as written: no opening of an imported
// book repeats another or is the first moves of one, whatever the games'
// promotion pieces.
TEST(Import, CheckFindsNoRepeatsInAnImportedBook)
{
    // The four games share eight plies and then the squares b7a8, with a different piece each
    // time. As the piece does not count when lines are compared, the three games of nine plies are
    // the first moves of the rook game, which goes on with e6 to ten.
    Sandbox box;
    std::string games;
    for (const char *last : {"5. bxa8=Q *", "5. bxa8=N *", "5. bxa8=R e6 *", "5. bxa8=B *"})
        games += std::string("1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 ") + last + "\n";
    // The name matters: check is run below without an argument, and the round trip test also
    // writes its book to kelvaran.book before it does the same.
    RunResult imported =
        run_in(box, {{"g.pgn", games}}, {"import", "-o", "kelvaran.book", "g.pgn"});
    ASSERT_EQ(imported.exit_status, 0);
    RunResult checked = run_in(box, {}, {"check"});
    // The word looked for is "repeats", which the summary's "0 repeated" does not contain. The
    // summary is checked as well because an output that is empty, say after a failed run, would
    // also lack the word.
    EXPECT_EQ(checked.out.find("repeats"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("0 repeated, 0 contained"), std::string::npos) << checked.out;
}

TEST(Import, FilesInOrderAndStandardInput)
{
    Sandbox box;
    write_file(box.path("in.pgn"), "1. c4 *\n");
    // A dash takes its place among the names, so the game from standard input comes second here
    // and its closing line says <stdin>.
    RunResult result = run_in(box, {{"a.pgn", "1. e4 *\n"}, {"b.pgn", "1. d4 *\n"}},
                              {"import", "a.pgn", "-", "b.pgn"}, box.path("in.pgn"));
    EXPECT_EQ(result.out, "e2e4\n! a.pgn:1\nc2c4\n! <stdin>:1\nd2d4\n! b.pgn:1\n");
    EXPECT_EQ(result.exit_status, 0);

    // With no name at all import reads standard input, just as with a dash. The box still holds
    // a.pgn and b.pgn, and neither is picked up.
    result = run_in(box, {}, {"import"}, box.path("in.pgn"));
    EXPECT_EQ(result.out, "c2c4\n! <stdin>:1\n");
}

TEST(Import, OutputFileReplacedOnlyOnSuccess)
{
    Sandbox box;
    write_file(box.path("book"), "old\n");
    // The first file is good and the second does not exist. The game already read from g.pgn must
    // not reach the book, so the old text is expected back whole.
    RunResult result =
        run_in(box, {{"g.pgn", "1. e4 *\n"}}, {"import", "-o", "book", "g.pgn", "none.pgn"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(read_file(box.path("book")), "old\n");

    result = run_in(box, {}, {"import", "-o", "book", "g.pgn"});
    EXPECT_EQ(result.exit_status, 0);
    // With -o the openings go to the file alone, and standard output stays empty.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(box.path("book")), "e2e4\n! g.pgn:1\n");
    // The whole directory is compared, in the order of the names, so a leftover fails the test
    // whatever it is called.
    EXPECT_EQ(box.files(), (std::vector<std::string>{"book", "g.pgn"}))
        << "no temporary file is left";
}

// The book is replaced in one step, on every system (Windows included,
// where a rename does not replace a file): it is never missing, and what
// cannot be replaced stays as it was, with no temporary file left.
TEST(Import, OutputReplacesTheBookInOneStep)
{
    Sandbox box;
    write_file(box.path("book"), "old\n");
    RunResult result = run_in(box, {{"g.pgn", "1. e4 *\n"}}, {"import", "-o", "book", "g.pgn"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(box.path("book")), "e2e4\n! g.pgn:1\n");

    mkdir(box.path("shelf").c_str(), 0755);
    result = run_in(box, {}, {"import", "-o", "shelf", "g.pgn"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "booktool: cannot write shelf: Is a directory\n");
    EXPECT_EQ(box.files(), (std::vector<std::string>{"book", "g.pgn", "shelf"}));
}

// The commands that write a book with -o, end to end: a link planted
// where the old temporary name was is left alone, a book that is a link
// keeps it (its target replaced) and its mode; "-o -" is standard output.
TEST(Import, OutputOptionIsSafeAndDashIsStandardOutput)
{
    const std::vector<std::vector<std::string>> commands = {{"import", "-o", "out.book", "g.pgn"},
                                                            {"merge", "-o", "out.book", "in.book"}};
    for (const std::vector<std::string> &command : commands) {
        SCOPED_TRACE(command[0]);
        const std::string note = "\n! g.pgn:1\n"; // merge keeps its book's closing line
        Sandbox box;
        write_file(box.path("victim.txt"), "precious\n");
        ASSERT_EQ(symlink("victim.txt", box.path("out.book.booktool-new").c_str()), 0);
        RunResult result =
            run_in(box, {{"g.pgn", "1. e4 *\n"}, {"in.book", "e2e4\n! g.pgn:1\n"}}, command);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(read_file(box.path("victim.txt")), "precious\n");
        EXPECT_EQ(read_file(box.path("out.book")), "e2e4" + note);

        ASSERT_EQ(rename(box.path("out.book").c_str(), box.path("real.book").c_str()), 0);
        ASSERT_EQ(chmod(box.path("real.book").c_str(), 0600), 0);
        ASSERT_EQ(symlink("real.book", box.path("out.book").c_str()), 0);
        write_file(box.path("g.pgn"), "1. d4 *\n");
        write_file(box.path("in.book"), "d2d4\n! g.pgn:1\n");
        result = run_in(box, {}, command);
        EXPECT_EQ(result.exit_status, 0);
        if (under_runner()) {
            // The Windows build under wine sees no link in what the build
            // machine made one: it replaces the name it is given.
            EXPECT_EQ(read_file(box.path("out.book")), "d2d4" + note);
        } else {
            struct stat link, target;
            ASSERT_EQ(lstat(box.path("out.book").c_str(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode));
            ASSERT_EQ(stat(box.path("real.book").c_str(), &target), 0);
            EXPECT_EQ(target.st_mode & 07777, 0600u);
            EXPECT_EQ(read_file(box.path("real.book")), "d2d4" + note);
        }

        std::vector<std::string> to_standard_output = command;
        to_standard_output[2] = "-";
        result = run_in(box, {}, to_standard_output);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "d2d4" + note);
        EXPECT_EQ(box.files(),
                  (std::vector<std::string>{"g.pgn", "in.book", "out.book", "out.book.booktool-new",
                                            "real.book", "victim.txt"}))
            << "no file named - and no temporary file is left";
    }
}

// Every four-ply line in the order the move generator gives them, as PGN
// in coordinate form.
std::string four_ply_lines(std::size_t count)
{
    // Lines of equal length that differ in some move neither repeat nor contain one another, so
    // import drops none and the number of games is the number of openings. Chess has 197281
    // sequences of four plies from the start, well above the counts asked for here.
    std::string pgn;
    std::vector<std::string> line;
    std::size_t made = 0;
    // A std::function, because the lambda has to call itself by name. The text, the current line
    // and the count are shared by all depths through references.
    std::function<void(const Board &, int)> walk = [&](const Board &board, int depth) {
        if (made == count)
            return;
        // At depth 4 the line holds four moves. They are written without move numbers, which the
        // reader accepts, and the star ends the game.
        if (depth == 4) {
            for (const std::string &move : line)
                pgn += move + " ";
            pgn += "*\n";
            ++made;
            return;
        }
        for (const ChessMove &move : legal_moves(board)) {
            // Once the count is reached, this ends the loop at each depth on the way back up, so
            // the rest of the tree is not walked.
            if (made == count)
                break;
            // make_move changes the board it is given, and the moves still to come in this loop
            // need the position before it, so each goes on a copy.
            Board next = board;
            make_move(&next, move);
            line.push_back(coordinate_text(move));
            walk(next, depth + 1);
            // Takes back the move just tried, so that the next one stands at the same depth.
            line.pop_back();
        }
    };
    Board start;
    set_start_position(&start);
    walk(start, 0);
    return pgn;
}

TEST(Import, NoMoreOpeningsThanTheImageCounts)
{
    Sandbox box;
    write_file(box.path("book"), "old\n");
    // One opening over the limit. It is refused as a whole with status 1, not cut to the first
    // 32767, and the old book stays.
    RunResult result =
        run_in(box, {{"g.pgn", four_ply_lines(32768)}}, {"import", "-o", "book", "g.pgn"});
    EXPECT_EQ(result.err, "booktool: the import gives 32768 openings, more than the 32767 a "
                          "book can hold; cut the lines with --max-ply or --min-games\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(read_file(box.path("book")), "old\n");

    // Exactly at the limit the import goes through. -q leaves out the summary, so that the error
    // text can be compared with nothing.
    result =
        run_in(box, {{"g.pgn", four_ply_lines(32767)}}, {"import", "-q", "-o", "book", "g.pgn"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

// The moves of each book opening, as the converter stores them.
std::vector<std::string> converted_lines(const std::string &book)
{
    bytes image;
    // The helper returns a value, so it cannot use ASSERT, which needs a void function. A failure
    // is noted and the caller's check of the number of lines stops the test.
    EXPECT_EQ(convert_in_memory(to_bytes(book), &image), read_ok);
    std::vector<image_run> runs;
    ImageFault fault;
    EXPECT_EQ(parse_book_image(image.data(), image.size(), &runs, &fault), image_ok);
    std::vector<std::string> lines;
    // The runs come out of the image in the opposite order to the book, so they are walked from
    // the back. Entry i of the result is then opening i of the book, as the round trip compares
    // them.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        std::string line;
        // Single spaces between moves and none at the end, the same form that book_lines gives, so
        // that the two can be compared as text.
        for (move_word word : *run)
            line += (line.empty() ? "" : " ") + move_text(word);
        lines.push_back(line);
    }
    return lines;
}

// The book's openings as written, promotion letters and all.
std::vector<std::string> book_lines(const std::string &book)
{
    // Moves gather in line until a "!" line closes the opening. The eleven moves of a game come on
    // two lines, ten and one, and are joined with a space into one entry. Moves with no "!" line
    // after them would not be returned.
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < book.size()) {
        std::size_t end = book.find('\n', start);
        std::string text = book.substr(start, end - start);
        // Relies on a line feed after the last line too, as import writes it: the next line starts
        // one past it, and the loop ends when that is the size of the book.
        start = end + 1;
        if (text[0] == '!') {
            lines.push_back(line);
            line.clear();
        } else {
            line += (line.empty() ? "" : " ") + text;
        }
    }
    return lines;
}

std::string without_promotions(const std::string &line)
{
    // A letter goes if it ends a move and follows a rank digit. In "b7a8n e7e6" that is the n: the
    // b at the start has no digit before it, and the a is followed by 8. The range b to r takes in
    // b, n, q and r, the four promotion letters.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (!(line[i] >= 'b' && line[i] <= 'r' && (i + 1 == line.size() || line[i + 1] == ' ') &&
              i > 0 && line[i - 1] >= '1' && line[i - 1] <= '8'))
            out += line[i];
    return out;
}

// Generated games with comments, NAGs and variations: the book holds
// exactly the main lines that pgn-extract reads from the same file, the
// converter stores them move for move, and every line replays legally.
TEST(Import, RoundTripAgreesWithAnIndependentReader)
{
    Sandbox box;
    RunResult made = box.run({PGN_GAMES_BINARY, "300", "11"}, 0, "/dev/null", box.path("g.pgn"));
    ASSERT_EQ(made.exit_status, 0);
    RunResult imported = run_in(box, {}, {"import", "--keep-duplicates", "g.pgn"});
    ASSERT_EQ(imported.exit_status, 0) << imported.err;
    std::vector<std::string> lines = book_lines(imported.out);
    ASSERT_EQ(lines.size(), 300u);

    // The check finds nothing beyond the underpromotions that the import
    // warned of, one for one.
    write_file(box.path("kelvaran.book"), imported.out);
    RunResult checked = run_in(box, {}, {"check"});
    auto count = [](const std::string &text, const std::string &what) {
        long n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    long underpromotions = count(imported.err, "is an underpromotion");
    EXPECT_GT(underpromotions, 0) << "the games hold some";
    EXPECT_EQ(count(checked.out, ": warning:"), underpromotions) << checked.out;
    EXPECT_EQ(count(checked.out, "is an underpromotion"), underpromotions) << checked.out;
    EXPECT_EQ(checked.exit_status, 1);

    std::vector<std::string> stored = converted_lines(imported.out);
    ASSERT_EQ(stored.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(stored[i], without_promotions(lines[i])) << "opening " << i + 1;

    for (const std::string &line : lines) {
        Board board;
        set_start_position(&board);
        for (std::size_t at = 0; at < line.size(); at = line.find(' ', at) + 1) {
            std::size_t end = line.find(' ', at);
            std::string move = line.substr(at, end - at);
            ChessMove read{};
            std::string reason;
            ASSERT_EQ(read_move_text(board, move.data(), move.size(), &read, &reason), move_text_ok)
                << move << ": " << reason;
            make_move(&board, read);
            if (end == std::string::npos)
                break;
        }
    }

    NEED_PROGRAM(peer, "pgn-extract", "to replay the same games as a peer reader");
    RunResult extracted = box.run({peer, "-s", "-Wuci", "--notags", "--novars", "--nocomments",
                                   "-w100000", box.path("g.pgn")});
    ASSERT_EQ(extracted.exit_status, 0);
    std::vector<std::string> peer_lines;
    std::size_t start = 0;
    while (start < extracted.out.size()) {
        std::size_t end = extracted.out.find('\n', start);
        std::string text = extracted.out.substr(start, end - start);
        start = end + 1;
        if (text.empty())
            continue;
        // The moves, without the result at the end.
        peer_lines.push_back(text.substr(0, text.rfind(' ')));
    }
    ASSERT_EQ(peer_lines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // pgn-extract writes the promotion piece in capitals.
        for (char &c : peer_lines[i])
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(peer_lines[i], lines[i]) << "game " << i + 1;
    }
}

// Each line cut to the moves that at least K lines share.
struct CutCase {
    const char *name;
    // The keys are plain numbers, not real chess moves, since the cut only has to tell equal moves
    // from different ones.
    std::vector<std::vector<move_key>> lines;
    std::uint32_t min_lines;
    std::vector<std::size_t> plies; // of each line after the cut
};

// With {1,2,3}, {1,2,4} and {5} and a minimum of 2, the moves 1 and 1,2 are shared by two lines,
// while 3, 4 and 5 are in one, which gives 2, 2 and 0 plies. In the last row the line given twice
// counts twice, yet 1,2 has just two of the three lines needed, so one ply is left of each.
const CutCase cut_cases[] = {
    {"no_cut", {{1, 2}, {3}}, 1, {2, 1}},
    {"cut_to_shared_moves", {{1, 2, 3}, {1, 2, 4}, {5}}, 2, {2, 2, 0}},
    {"cut_lines_left_empty", {{1}, {2}}, 2, {0, 0}},
    {"a_line_played_twice_keeps_all", {{1, 2}, {1, 2}, {1}}, 3, {1, 1, 1}},
};

TEST(Import, CutTable)
{
    for (const CutCase &c : cut_cases) {
        SCOPED_TRACE(c.name);
        OpeningTree tree(true);
        // One end for each line, in the order of the table, also when two lines end at the same
        // place.
        std::vector<OpeningTree::node_id> ends;
        for (const auto &line : c.lines)
            ends.push_back(tree.add_line(line));
        std::vector<std::size_t> plies;
        // The cut gives an end for each line in the same order, and a line cut to nothing stays in
        // the list with length 0. The plies can therefore be compared place by place.
        for (OpeningTree::node_id end : cut_to_shared(tree, ends, c.min_lines))
            plies.push_back(tree.line_to(end).size());
        EXPECT_EQ(plies, c.plies);
    }
}

} // namespace

namespace {

// The reader gives the same games whether it has the whole file at hand
// or reads it in blocks far smaller than a game, its look back at
// results and its words cut by a block's end included.
TEST(Import, BlockReadsGiveTheSameGames)
{
    Sandbox box;
    RunResult made = box.run({PGN_GAMES_BINARY, "40", "5"}, 0, "/dev/null", box.path("g.pgn"));
    ASSERT_EQ(made.exit_status, 0);
    // The generated 40 games get two more at the end. The last has no line feed, so the end of the
    // text must close it.
    std::string text = read_file(box.path("g.pgn"));
    // Traps at block edges too: CR LF, a result without spaces before it.
    text += "\r\n[Event \"x\"]\r\n1. e4 e5 {c}1-0\r\n1. d4 ( 1. c4 ) *";
    bytes pgn = to_bytes(text);
    // Four settings in all, as skipping a variation and passing over the moves after the third ply
    // must also give the same result when a block ends in the middle.
    for (bool variations : {false, true}) {
        for (long max_ply : {-1L, 3L}) {
            PgnReadOptions options;
            options.variations = variations;
            options.max_ply = max_ply;
            SCOPED_TRACE(std::to_string(variations) + " " + std::to_string(max_ply));
            // Block size 0 gives the text that the others are measured against.
            std::string whole = pgn_games_text(pgn, options, 0);
            // 40 generated games and the two added make 42. Without this check, a reader that
            // stopped early in the same place each time would pass.
            ASSERT_NE(whole.find("game 42 at"), std::string::npos) << "every game is read";
            // 32 and 33 differ by one, so their block ends fall on different characters: 32, 64
            // and 96 against 33, 66 and 99. The largest size also takes in many moves at once.
            for (std::size_t block : {32u, 33u, 61u, 4096u})
                EXPECT_EQ(pgn_games_text(pgn, options, block), whole) << "block " << block;
            EXPECT_EQ(pgn_import_fault(pgn, options), "");
        }
    }
}

} // namespace
