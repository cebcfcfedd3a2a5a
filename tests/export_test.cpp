// booktool export, probe and stats end to end: exact output on small
// fixtures, and export read back by the project's own import.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "tests/sandbox.h"

namespace {

// Runs booktool with `args` in the sandbox's directory, so plain file names in the arguments mean
// files in `box`. Commands given no file read kelvaran.book there, and with --image RevaZora.hex,
// which is why the tests write those two names.
RunResult run_tool(const Sandbox &box, std::vector<std::string> args)
{
    return box.run(booktool_command(std::move(args)));
}

// A transposition (lines 3 and 5), a line held by another (1 in 7), an
// illegal move (line 9).
const std::string book = "e2e4 e7e5 g1f3\n!\ng1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\n"
                         "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e2e5\n!\n";

// A run of booktool on the shared `book` above. Output and error text are compared separately,
// because warnings must stay out of the exported text, which may be redirected to a file.
struct ToolCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_status;
};

const std::string illegal_warning =
    "kelvaran.book:9: warning: illegal move e2e5 (ply 2): exported up to the move before it\n";

const ToolCase cases[] = {
    {"tree",
     {"export", "--format", "tree"},
     "1.e4 (3) e5 (2) 2.Nf3 (2) Nc6 (1)\n1.Nf3 (1) Nf6 (1) 2.g3 (1) g6 (1)\n"
     "1.g3 (1) Nf6 (1) 2.Nf3 (1) d5 (1)\n",
     illegal_warning,
     1},
    {"tree_cut",
     {"export", "--format", "tree", "--max-ply", "1"},
     "1.e4 (3)\n1.Nf3 (1)\n1.g3 (1)\n",
     "",
     0},
    {"pgn_game_with_an_illegal_move",
     {"export", "--format", "pgn", "--max-ply", "2"},
     "[Event \"kelvaran.book:1\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1. e4 e5 *\n\n"
     "[Event \"kelvaran.book:3\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1. Nf3 Nf6 *\n\n"
     "[Event \"kelvaran.book:5\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1. g3 Nf6 *\n\n"
     "[Event \"kelvaran.book:7\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n1. e4 e5 *\n\n"
     "[Event \"kelvaran.book:9\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
     "1. e4 {the book's move e2e5 is not legal here} *\n\n",
     illegal_warning,
     1},
    {"pgn_variations",
     {"export", "--format", "pgn", "--variations", "--max-ply", "4"},
     "[Event \"kelvaran.book\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
     "1. e4 {the book's move e2e5 is not legal here} (1. Nf3 Nf6 2. g3 g6) (1. g3 Nf6\n"
     "2. Nf3 d5) 1... e5 2. Nf3 Nc6 *\n\n",
     illegal_warning,
     1},
    {"probe_first_moves",
     {"probe"},
     "after the start:\n  1.e4       e2e4   3 openings, first kelvaran.book:1\n"
     "  1.Nf3      g1f3   1 opening, first kelvaran.book:3\n"
     "  1.g3       g2g3   1 opening, first kelvaran.book:5\n",
     "",
     0},
    {"probe_by_position",
     {"probe", "--by-position", "g3", "Nf6", "Nf3"},
     "after 1.g3 Nf6 2.Nf3:\n"
     "  2...d5     d7d5   1 opening, 0 by another move order, first kelvaran.book:5\n"
     "  2...g6     g7g6   0 openings, 1 by another move order, first kelvaran.book:3\n",
     "",
     0},
    {"probe_coordinates_and_san_alike",
     {"probe", "e2e4", "e5", "g1f3"},
     "after 1.e4 e5 2.Nf3:\n  2...Nc6    b8c6   1 opening, first kelvaran.book:7\n",
     "",
     0},
    {"probe_out_of_book", {"probe", "d4"}, "out of book after 1.d4\n", "", 1},
    {"probe_illegal_move",
     {"probe", "e4", "e4"},
     "",
     "booktool: move 2, 'e4': no black pawn can move to e4\n",
     2},
    {"probe_fen_counts_every_opening_through_the_position",
     {"probe", "--fen", "rnbqkb1r/pppppppp/5n2/8/8/5NP1/PPPPPP1P/RNBQKB1R b KQkq - 3 2"},
     "at rnbqkb1r/pppppppp/5n2/8/8/5NP1/PPPPPP1P/RNBQKB1R b KQkq -:\n"
     "  2...g6     g7g6   1 opening, first kelvaran.book:3\n"
     "  2...d5     d7d5   1 opening, first kelvaran.book:5\n",
     "",
     0},
    {"probe_epd_line_as_export_writes_it_then_a_move",
     {"probe", "--fen",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id \"kelvaran.book:9\";", "e5"},
     "after 1...e5 from rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -:\n"
     "  2.Nf3      g1f3   2 openings, first kelvaran.book:1\n",
     "",
     0},
    {"probe_fen_out_of_book",
     {"probe", "--fen", "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1"},
     "out of book at rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -\n",
     "",
     1},
    {"probe_fen_refused",
     {"probe", "--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0"},
     "",
     "booktool: --fen 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0': after the four "
     "fields comes FEN's halfmove clock and move number (from 1), or EPD's operations, each "
     "ended by ';'\n",
     2},
    {"epd_unique",
     {"export", "--format", "epd", "--unique", "--max-ply", "3"},
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - id \"kelvaran.book:1 and 1 "
     "more\";\n"
     "rnbqkb1r/pppppppp/5n2/8/8/5NP1/PPPPPP1P/RNBQKB1R b KQkq - id \"kelvaran.book:3 and 1 "
     "more\";\n"
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id \"kelvaran.book:9\";\n",
     illegal_warning,
     1},
    {"unique_is_for_epd",
     {"export", "--format", "pgn", "--unique"},
     "",
     usage_error_of("export", "--unique is for --format epd"),
     2},
    {"stats",
     {"stats"},
     "kelvaran.book\n"
     "openings                   5\n"
     "moves                      17\n"
     "plies per opening          min 2, median 4, mean 3.4, max 4\n"
     "  2               1 ##############\n"
     "  3               1 ##############\n"
     "  4               3 ########################################\n"
     "ending with white to move  4\n"
     "ending with black to move  1\n"
     "first moves                e4 3, Nf3 1, g3 1\n"
     "distinct final positions   4\n"
     "repeated openings          0\n"
     "contained openings         1\n"
     "transpositions             1\n"
     "illegal openings           1\n"
     "headroom                   32762 openings\n",
     "",
     0},
    {"max_ply_past_nine_digits_names_the_range",
     {"export", "--format", "tree", "--max-ply", "1000000000"},
     "",
     usage_error_of("export",
                    "--max-ply needs a whole number from 1 to 999999999, not '1000000000'"),
     2},
    {"missing_book",
     {"stats", "none.book"},
     "",
     "booktool: cannot read none.book: No such file or directory\n",
     2},
};

TEST(Export, Table)
{
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("kelvaran.book"), book);
        RunResult result = run_tool(box, c.args);
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// Cases that each need a book of their own (kelvaran.book), converted to
// RevaZora.hex first where `convert` says so.
struct FixtureCase {
    const char *name;
    std::string book;
    // True for the cases that pass --image: they read RevaZora.hex, which exists only after the
    // converter has run on `book`.
    bool convert;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_status;
};

// 225 characters with the suffix, within the 255 bytes that common file systems allow for a name,
// yet far wider than the columns of a probe row.
const std::string long_name = std::string(220, 'b') + ".book";

// Names: each opening's "!" text, and what import wrote, as it stands.
const std::string named_book = "e2e4 e7e5\n!  Open game \ne2e4 c7c5\n!\nd2d4\n! Queen}s pawn\n"
                               "e2e4 e7e5\n! Open game\ne2e4 e7e5 ! g.pgn:1 Ann - Bo; Cup\n"
                               "g1f3 g8f6 g2g3 e2e3\n! Stopped\n";
const std::string seven_tags = "[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                               "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n";
const std::string named_warning =
    "kelvaran.book:10: warning: illegal move e2e3 (ply 4): exported up to the move before it\n";

const FixtureCase fixture_cases[] = {
    {"names_as_a_comment_before_each_game",
     named_book,
     false,
     {"export", "--format", "pgn", "--max-ply", "2"},
     "[Event \"kelvaran.book:1\"]\n" + seven_tags + "{Open game} 1. e4 e5 *\n\n" +
         "[Event \"kelvaran.book:3\"]\n" + seven_tags + "1. e4 c5 *\n\n" +
         "[Event \"kelvaran.book:5\"]\n" + seven_tags + "{Queen)s pawn} 1. d4 *\n\n" +
         "[Event \"kelvaran.book:7\"]\n" + seven_tags + "{Open game} 1. e4 e5 *\n\n" +
         "[Event \"kelvaran.book:9\"]\n" + seven_tags + "{g.pgn:1 Ann - Bo; Cup} 1. e4 e5 *\n\n" +
         "[Event \"kelvaran.book:10\"]\n" + seven_tags + "{Stopped} 1. Nf3 Nf6 *\n\n",
     "",
     0},
    // In the tree, a name stands where its opening ends, each once; an
    // opening cut short or stopped by an illegal move names nothing.
    {"names_where_their_openings_end_in_the_tree",
     named_book,
     false,
     {"export", "--format", "tree"},
     "1.e4 (4)\n  1...e5 (3) {Open game; g.pgn:1 Ann - Bo; Cup}\n  1...c5 (1)\n"
     "1.d4 (1) {Queen)s pawn}\n1.Nf3 (1) Nf6 (1) 2.g3 (1)\n",
     named_warning,
     1},
    {"names_where_their_openings_end_in_the_variations",
     named_book,
     false,
     {"export", "--format", "pgn", "--variations"},
     "[Event \"kelvaran.book\"]\n" + seven_tags +
         "1. e4 (1. d4 {Queen)s pawn}) (1. Nf3 Nf6 2. g3 {the book's move e2e3 is not\n"
         "legal here}) 1... e5 {Open game; g.pgn:1 Ann - Bo; Cup} (1... c5) *\n\n",
     named_warning,
     1},
    {"names_cut_short_are_not_told",
     named_book,
     false,
     {"export", "--format", "tree", "--max-ply", "1"},
     "1.e4 (4)\n1.d4 (1) {Queen)s pawn}\n1.Nf3 (1)\n",
     "",
     0},
    {"probe_by_position_promotes_as_the_opening_that_plays_it",
     "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n\n!\n",
     false,
     {"probe", "--by-position", "Nf3", "Nf6", "Ng1", "Ng8", "a4", "b5", "axb5", "a6", "bxa6", "Bb7",
      "axb7", "Nc6"},
     "after 1.Nf3 Nf6 2.Ng1 Ng8 3.a4 b5 4.axb5 a6 5.bxa6 Bb7 6.axb7 Nc6:\n"
     "  7.bxa8=N   b7a8   0 openings, 1 by another move order, first kelvaran.book:1\n",
     "",
     0},
    {"probe_by_position_after_a_longer_probe_than_the_opening",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 d2d3 f8c5 e1g1 e8g8\nc2c3 d7d6 b2b4 c5b6 a2a4 a7a6\n!\n",
     false,
     {"probe", "--by-position", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6",
      "Ng1",   "Ng8",           "Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6",
      "Ng1",   "Ng8",           "Nf3", "Nf6", "Ng1", "Ng8", "e4"},
     "after 1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 4.Ng1 Ng8 5.Nf3 Nf6 6.Ng1 Ng8 7.Nf3 Nf6 8.Ng1 Ng8 "
     "9.Nf3 Nf6 10.Ng1 Ng8 11.e4:\n"
     "  11...e5    e7e5   0 openings, 1 by another move order, first kelvaran.book:1\n",
     "",
     0},
    {"probe_by_position_ends_a_run_at_its_0_word",
     "d2d4 g8f6 g1f3 Nc6\n!\n",
     false,
     {"probe", "--by-position", "Nf3", "Nf6", "d4"},
     "out of book after 1.Nf3 Nf6 2.d4\n",
     "",
     1},
    {"probe_by_position_back_to_the_start",
     "e2e4 e7e5\n!\n",
     false,
     {"probe", "--by-position", "Nf3", "Nf6", "Ng1", "Ng8"},
     "after 1.Nf3 Nf6 2.Ng1 Ng8:\n"
     "  3.e4       e2e4   0 openings, 1 by another move order, first kelvaran.book:1\n",
     "",
     0},
    {"probe_rows_of_a_long_book_name_each_on_its_line",
     "e2e4\n!\nd2d4\n!\n",
     false,
     {"probe", "-f", long_name},
     "after the start:\n"
     "  1.e4       e2e4   1 opening, first " +
         long_name +
         ":1\n"
         "  1.d4       d2d4   1 opening, first " +
         long_name + ":3\n",
     "",
     0},
    {"probe_reads_a_bare_coordinate_promotion_as_a_queen",
     "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8\ne7e5\n!\n",
     true,
     {"probe", "--image", "a4", "b5", "axb5", "a6", "bxa6", "Bb7", "axb7", "Nc6", "b7a8"},
     "after 1.a4 b5 2.axb5 a6 3.bxa6 Bb7 4.axb7 Nc6 5.bxa8=Q:\n"
     "  5...e5     e7e5   1 opening, first RevaZora.hex#1\n",
     "booktool: note: move 9, 'b7a8': read as b7a8q: the image stores a promotion as its two "
     "squares, which the engine plays as a queen\n",
     0},
    {"export_names_a_0_word_as_check_does",
     "e2e4 Nf6 e7e5\n!\n",
     false,
     {"export", "--format", "pgn"},
     "[Event \"kelvaran.book:1\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
     "1. e4 {the book's move is stored as 0 (a token naming no two squares, or a1a1),\n"
     "which ends this opening's run} *\n\n",
     "kelvaran.book:1: warning: ply 2 is stored as 0 (a token naming no two squares, or a1a1), "
     "which ends this opening's run; exported up to the move before it\n",
     1},
    {"export_stops_at_a1a1_the_0_word",
     "e2e4 a1a1 e7e5\n!\n",
     false,
     {"export", "--format", "pgn"},
     "[Event \"kelvaran.book:1\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
     "1. e4 {the book's move is stored as 0 (a token naming no two squares, or a1a1),\n"
     "which ends this opening's run} *\n\n",
     "kelvaran.book:1: warning: ply 2 is stored as 0 (a token naming no two squares, or a1a1), "
     "which ends this opening's run; exported up to the move before it\n",
     1},
    {"variations_comment_where_an_opening_stops",
     "e2e5\n!\ne2e4 Nf6\n!\n",
     false,
     {"export", "--format", "pgn", "--variations"},
     "[Event \"kelvaran.book\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
     "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
     "{the book's move e2e5 is not legal here} 1. e4 {the book's move is stored as 0\n"
     "(a token naming no two squares, or a1a1), which ends this opening's run} *\n\n",
     "kelvaran.book:1: warning: illegal move e2e5 (ply 1): exported up to the move before it\n"
     "kelvaran.book:3: warning: ply 2 is stored as 0 (a token naming no two squares, or a1a1), "
     "which ends this opening's run; exported up to the move before it\n",
     1},
    {"stats_of_an_image_with_an_empty_run",
     "Nf3 e7e5\n!\ne2e4\n!\n",
     true,
     {"stats", "--image"},
     "RevaZora.hex\n"
     "openings                   2\n"
     "moves                      1\n"
     "plies per opening          min 0, median 0.5, mean 0.5, max 1\n"
     "  0               1 ########################################\n"
     "  1               1 ########################################\n"
     "ending with white to move  1\n"
     "ending with black to move  1\n"
     "first moves                e4 1\n"
     "distinct final positions   2\n"
     "repeated openings          0\n"
     "contained openings         0\n"
     "transpositions             0\n"
     "illegal openings           0\n"
     "headroom                   32765 openings\n"
     "image size                 8 bytes\n",
     "",
     0},
    {"stats_tells_a_first_move_stored_as_0_apart",
     "Nf3 e7e5\n!\ne2e4 e7e5\n!\na1a1\n!\n",
     false,
     {"stats"},
     "kelvaran.book\n"
     "openings                   3\n"
     "moves                      5\n"
     "plies per opening          min 1, median 2, mean 1.7, max 2\n"
     "  1               1 ####################\n"
     "  2               2 ########################################\n"
     "ending with white to move  2\n"
     "ending with black to move  1\n"
     "first moves                e4 1; 2 stored as 0 (no move)\n"
     "distinct final positions   1\n"
     "repeated openings          0\n"
     "contained openings         0\n"
     "transpositions             0\n"
     "illegal openings           2\n"
     "headroom                   32764 openings\n",
     "",
     0},
};

TEST(Export, FixtureTable)
{
    for (const FixtureCase &c : fixture_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("kelvaran.book"), c.book);
        write_file(box.path(long_name), c.book);
        if (c.convert) {
            ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
        }
        RunResult result = run_tool(box, c.args);
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// A closing parenthesis goes to the next line with its word where the
// line would pass 80 characters.
TEST(Export, VariationsKeepTo80Columns)
{
    Sandbox box;
    // The twelve shared plies and "7. h3 (7. Qd1" fill 75 columns. " bxc4" alone would end at
    // exactly 80, but its parenthesis would be the 81st character, so both must move down.
    // Changing a move here changes these widths and can make the test miss the limit.
    const std::string moves = "c2c4 b8c6 d2d3 g8f6 c1f4 f6h5 d1a4 c6a5 b1a3 e7e5 e1d2 b7b5";
    write_file(box.path("kelvaran.book"), moves + " h2h3\n!\n" + moves + " a4d1 b5c4\n!\n");
    RunResult result = run_tool(box, {"export", "--format", "pgn", "--variations"});
    std::size_t movetext = result.out.find("\n\n");
    // The first blank line ends the tags. The check must be fatal: npos + 2 wraps round to 1, and
    // the comparison below would then run on nearly the whole output.
    ASSERT_NE(movetext, std::string::npos);
    EXPECT_EQ(result.out.substr(movetext + 2),
              "1. c4 Nc6 2. d3 Nf6 3. Bf4 Nh5 4. Qa4 Na5 5. Na3 e5 6. Kd2 b5 7. h3 (7. Qd1\n"
              "bxc4) *\n\n");
}

// A line that ends in mate or stalemate has its result in the tag and the
// movetext, per opening and for the main line of --variations, and
// pgn-extract finds them consistent.
TEST(Export, ResultsOfMateAndStalemate)
{
    struct ResultCase {
        const char *name;
        std::string book;
        std::vector<std::string> options;
        std::string result;
        std::string movetext;
    };
    const ResultCase result_cases[] = {
        {"black_mates", "f2f3 e7e5 g2g4 d8h4\n!\n", {}, "0-1", "1. f3 e5 2. g4 Qh4# 0-1\n"},
        {"white_mates",
         "e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7\n!\n",
         {},
         "1-0",
         "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n"},
        {"stalemate",
         "e2e3 a7a5 d1h5 a8a6 h5a5 h7h5 h2h4 a6h6 a5c7 f7f6 c7d7 e8f7 d7b7 d8d3 b7b8 d3h7 b8c8 "
         "f7g6 c8e6\n!\n",
         {},
         "1/2-1/2",
         "1. e3 a5 2. Qh5 Ra6 3. Qxa5 h5 4. h4 Rah6 5. Qxc7 f6 6. Qxd7+ Kf7 7. Qxb7 Qd3 8.\n"
         "Qxb8 Qh7 9. Qxc8 Kg6 10. Qe6 1/2-1/2\n"},
        {"main_line_mated",
         "f2f3 e7e5 g2g4 d8h4\n!\ne2e4\n!\n",
         {"--variations"},
         "0-1",
         "1. f3 (1. e4) 1... e5 2. g4 Qh4# 0-1\n"},
        {"cut_before_the_mate",
         "f2f3 e7e5 g2g4 d8h4\n!\n",
         {"--max-ply", "3"},
         "*",
         "1. f3 e5 2. g4 *\n"},
    };
    std::vector<std::string> exported;
    for (const ResultCase &c : result_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("kelvaran.book"), c.book);
        std::vector<std::string> args = {"export", "--format", "pgn"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult result = run_tool(box, args);
        EXPECT_NE(result.out.find("[Result \"" + c.result + "\"]\n\n" + c.movetext),
                  std::string::npos)
            << result.out;
        exported.push_back(result.out);
    }
    // pgn-extract reads each of them without a complaint.
    NEED_PROGRAM(pgn_extract, "pgn-extract", "to read the exported PGN back");
    for (std::size_t at = 0; at < exported.size(); ++at) {
        SCOPED_TRACE(result_cases[at].name);
        Sandbox box;
        write_file(box.path("e.pgn"), exported[at]);
        RunResult read = box.run({pgn_extract, "-s", "e.pgn"});
        EXPECT_EQ(read.exit_status, 0) << read.err;
        EXPECT_EQ(read.err, "");
        EXPECT_NE(read.out.find("[Result \"" + result_cases[at].result + "\"]"), std::string::npos)
            << read.out;
    }
}

// A file's name goes into PGN and EPD strings escaped as the PGN standard
// says, its control characters as spaces; pgn-extract reads the PGN.
TEST(Export, FileNamesEscapedInStrings)
{
    if (under_runner())
        GTEST_SKIP() << "such names do not pass through the runner";
    Sandbox box;
    const std::string name = "a\"b\\c\nd.book";
    write_file(box.path(name), "e2e4\n!\n");
    RunResult epd = run_tool(box, {"export", "--format", "epd", name});
    EXPECT_EQ(epd.out, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id "
                       "\"a\\\"b\\\\c d.book:1\";\n");
    RunResult pgn = run_tool(box, {"export", "--format", "pgn", name});
    EXPECT_EQ(pgn.out.substr(0, pgn.out.find('\n') + 1), "[Event \"a\\\"b\\\\c d.book:1\"]\n");
    NEED_PROGRAM(pgn_extract, "pgn-extract", "to read the exported PGN back");
    write_file(box.path("e.pgn"), pgn.out);
    RunResult read = box.run({pgn_extract, "-s", "e.pgn"});
    EXPECT_EQ(read.exit_status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_NE(read.out.find("[Event \"a\\\"b\\\\c d.book:1\"]"), std::string::npos);
}

// The line of stats that names `label`, whole.
std::string stats_line(const std::string &stats, const std::string &label)
{
    // The line feed in front ties the label to the start of a line, so the words are not found in
    // the middle of another one. The label may be just the beginning, as "distinct" is for
    // "distinct final positions". The first line, the file's name, can never match.
    std::size_t start = stats.find("\n" + label);
    if (start == std::string::npos)
        return "";
    std::size_t end = stats.find('\n', start + 1);
    // One more than the line's own length, so the closing line feed is included and the callers
    // can see that the line is not cut short.
    return stats.substr(start + 1, end - start);
}

// Lines of any length are printed whole, and medians exactly.
TEST(Export, StatsLinesWholeAndExact)
{
    Sandbox box;
    // Forty one-move openings, a3a5 to h7a5. White has no piece on ranks 3 to 7 at the start, so
    // none of them is legal: first moves must show them as written, not in SAN, and no opening
    // reaches a final position. Every count is 1, and the moves are expected in the order
    // generated here.
    std::string openings, first_moves;
    for (char file = 'a'; file <= 'h'; ++file)
        for (char rank = '3'; rank <= '7'; ++rank) {
            std::string move = std::string(1, file) + rank + "a5";
            openings += move + "\n!\n";
            first_moves += (first_moves.empty() ? "" : ", ") + move + " 1";
        }
    write_file(box.path("kelvaran.book"), openings);
    std::string out = run_tool(box, {"stats"}).out;
    EXPECT_EQ(stats_line(out, "first moves"), "first moves                " + first_moves + "\n");
    EXPECT_EQ(stats_line(out, "distinct"), "distinct final positions   0\n");

    struct MedianCase {
        const char *name;
        std::vector<long> plies;
        std::string line;
    };
    // Values with more than six significant digits: a stream's default format would turn 1200003
    // into 1.2e+06. For two openings the median is the mean of both, (200001 + 400000) / 2 =
    // 300000.5, so the half must survive too.
    const MedianCase medians[] = {
        {"one_long_opening", {1200003}, "min 1200003, median 1200003, mean 1200003.0, max 1200003"},
        {"a half", {200001, 400000}, "min 200001, median 300000.5, mean 300000.5, max 400000"},
    };
    for (const MedianCase &c : medians) {
        SCOPED_TRACE(c.name);
        std::string text;
        // One move to a line, since a line feed separates moves just as a space does and only "!"
        // ends the opening. The move is illegal, but stats counts plies as stored, without needing
        // to replay them.
        for (long plies : c.plies) {
            for (long ply = 0; ply < plies; ++ply)
                text += "a3a5\n";
            text += "!\n";
        }
        // Replaces the book of the case before, in the same sandbox.
        write_file(box.path("kelvaran.book"), text);
        EXPECT_EQ(stats_line(run_tool(box, {"stats"}).out, "plies per opening"),
                  "plies per opening          " + c.line + "\n");
    }
}

// A token's tail is read once, by the reader: check and export replay a
// promotion letter alike, and one followed by more than marks is no
// promotion letter for either (the converter drops the lot).
struct TailCase {
    const char *name;
    std::string book;
    std::string check; // check's output
    std::string export_out;
    std::string export_err;
};

const TailCase tail_cases[] = {
    {"two_letters_replayed_as_a_queen",
     "e2e4 d7d5 e4d5 c7c6 d5c6 e7e5 c6b7 e5e4 b7a8nn g8f6 a8b6\n!\n",
     "kelvaran.book:1:41: warning: 'b7a8nn' reads as b7a8 and drops the rest, 'nn': only spaces "
     "and line feeds separate moves\n"
     "kelvaran.book:1:53: warning: illegal move a8b6 (ply 11, white to move): the queen on a8 "
     "cannot move to b6\n"
     "kelvaran.book: 1 opening, 11 moves, 1 warning, 1 illegal move, 0 repeated, 0 contained\n",
     "1. e4 d5 2. exd5 c6 3. dxc6 e5 4. cxb7 e4 5. bxa8=Q Nf6 {the book's move a8b6 is\n"
     "not legal here} *\n",
     "kelvaran.book:1: warning: illegal move a8b6 (ply 11): exported up to the move before it\n"},
    {"letters_after_the_piece", "h2h4 g7g5 h4g5 h7h6 g5h6 g8f6 h6h7 f6g8 h7g8nzz d7d6 g8g4\n!\n",
     "kelvaran.book:1:41: warning: 'h7g8nzz' reads as h7g8 and drops the rest, 'nzz': only "
     "spaces and line feeds separate moves\n"
     "kelvaran.book: 1 opening, 11 moves, 1 warning, 0 illegal moves, 0 repeated, 0 contained\n",
     "1. h4 g5 2. hxg5 h6 3. gxh6 Nf6 4. h7 Ng8 5. hxg8=Q d6 6. Qg4 *\n", ""},
    {"a_knight_named_once", "e2e4 d7d5 e4d5 c7c6 d5c6 e7e5 c6b7 e5e4 b7a8=N g8f6 a8b6\n!\n",
     "kelvaran.book:1:41: warning: 'b7a8=N' is an underpromotion: the image stores only the two "
     "squares, so the knight is lost\n"
     "kelvaran.book: 1 opening, 11 moves, 1 warning, 0 illegal moves, 0 repeated, 0 contained\n",
     "1. e4 d5 2. exd5 c6 3. dxc6 e5 4. cxb7 e4 5. bxa8=N Nf6 6. Nb6 *\n", ""},
};

TEST(Export, ReadsATokensTailAsCheckDoes)
{
    for (const TailCase &c : tail_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        write_file(box.path("kelvaran.book"), c.book);
        // Both commands read the same file in the same sandbox, so a difference between them can
        // only come from how each reads the tail.
        EXPECT_EQ(run_tool(box, {"check"}).out, c.check);
        RunResult exported = run_tool(box, {"export", "--format", "pgn"});
        std::size_t movetext = exported.out.find("\n\n");
        ASSERT_NE(movetext, std::string::npos);
        // The extra line feed is the blank line that closes a game. Comparing everything to the
        // end also shows that no second game follows.
        EXPECT_EQ(exported.out.substr(movetext + 2), c.export_out + "\n");
        EXPECT_EQ(exported.err, c.export_err);
    }
}

// Each branch starts a line, indented by its ply; a move with one
// continuation has it on its line.
TEST(Export, TreeIndentsAtBranches)
{
    Sandbox box;
    // Three openings share e4 and two of those share e5, which gives the counts 3 and 2. The
    // indent is two spaces for each ply before the move, so 1...e5 has two and 2.Nf3 four. Nf3 and
    // Bc4 are level at 1 and keep the book's order, and Nc6, the only move after Nf3, stays on its
    // line.
    write_file(box.path("kelvaran.book"),
               "e2e4 e7e5 g1f3 b8c6\n!\ne2e4 e7e5 f1c4\n!\ne2e4 c7c5\n!\nd2d4\n!\n");
    RunResult result = run_tool(box, {"export", "--format", "tree"});
    EXPECT_EQ(result.out, "1.e4 (3)\n  1...e5 (2)\n    2.Nf3 (1) Nc6 (1)\n    2.Bc4 (1)\n"
                          "  1...c5 (1)\n1.d4 (1)\n");
    EXPECT_EQ(result.exit_status, 0);
}

// A book with CR LF line ends reads as its LF copy in every command.
TEST(Export, CrLfBookAsItsLfCopy)
{
    std::string crlf;
    for (char c : book)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<std::vector<std::string>> commands = {
        {"check", "--transpositions"},
        {"export", "--format", "pgn"},
        {"export", "--format", "tree"},
        {"export", "--format", "epd"},
        {"probe", "--by-position", "g3", "Nf6", "Nf3"},
        {"stats"},
        {"merge", "kelvaran.book", "kelvaran.book"}};
    for (const auto &command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1 % command.size()]);
        Sandbox lf, cr;
        write_file(lf.path("kelvaran.book"), book);
        write_file(cr.path("kelvaran.book"), crlf);
        RunResult expected = run_tool(lf, command);
        RunResult result = run_tool(cr, command);
        expect_run(result, expected.out, expected.err, expected.exit_status);
    }
}

// EPD of each opening's last position: castling rights, an en passant
// square only where a pawn can take, a promotion, castling on both sides.
TEST(Export, EpdOfTheLastPositions)
{
    Sandbox box;
    // The king's move in the first opening costs White both castling rights. After d7d5 the pawn
    // on e5 can take, so d6 is given; after a lone e2e4 no black pawn can, so the field is "-".
    // Taking the rook on a8 removes Black's queenside right and leaves KQk. In the last opening
    // both sides castle, written in letters, and no right remains.
    write_file(box.path("kelvaran.book"), "e2e4 e7e5 e1e2\n!\ne2e4 a7a6 e4e5 d7d5\n!\ne2e4\n!\n"
                                          "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n\n!\n"
                                          "g1f3 g8f6 e2e3 e7e6 f1e2 f8e7 o-o o-o\n!\n");
    RunResult result = run_tool(box, {"export", "--format", "epd"});
    EXPECT_EQ(result.out,
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR b kq - id \"kelvaran.book:1\";\n"
              "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 id \"kelvaran.book:3\";\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id \"kelvaran.book:5\";\n"
              "N2qkbnr/2pppppp/2n5/8/8/8/1PPPPPPP/RNBQKBNR b KQk - id \"kelvaran.book:7\";\n"
              "rnbq1rk1/ppppbppp/4pn2/8/8/4PN2/PPPPBPPP/RNBQ1RK1 w - - id \"kelvaran.book:9\";\n");
    EXPECT_EQ(result.exit_status, 0);
}

// The rows of probe's answer as "MOVE TOTAL", sorted: the coordinate
// move and the openings that go on with it, by this move order or another.
std::vector<std::string> probe_totals(const std::string &answer)
{
    std::vector<std::string> rows;
    std::istringstream lines(answer.substr(answer.find('\n') + 1));
    for (std::string row; std::getline(lines, row);) {
        std::istringstream words(row);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        std::size_t count = 0;
        while (word[count + 1].rfind("opening", 0) != 0)
            ++count;
        long total = std::stol(word[count]);
        if (word[count + 3] == "by")
            total += std::stol(word[count + 2]);
        rows.push_back(word[count - 1] + " " + std::to_string(total));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each position export writes as EPD, probed from that EPD line, has the
// moves and counts that probe --by-position gives after the opening's
// moves to it.
TEST(Export, ProbeFromEachEpdAsByPosition)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    const std::vector<std::vector<std::string>> openings = {{"e2e4", "e7e5", "g1f3"},
                                                            {"g1f3", "g8f6", "g2g3", "g7g6"},
                                                            {"g2g3", "g8f6", "g1f3", "d7d5"},
                                                            {"e2e4", "e7e5", "g1f3", "b8c6"}};
    for (std::size_t plies = 1; plies <= 3; ++plies) {
        std::string epd =
            run_tool(box, {"export", "--format", "epd", "--max-ply", std::to_string(plies)}).out;
        for (std::size_t i = 0; i < openings.size(); ++i) {
            SCOPED_TRACE("opening " + std::to_string(i) + ", plies " + std::to_string(plies));
            std::size_t line_start = 0;
            for (std::size_t line = 0; line < i; ++line)
                line_start = epd.find('\n', line_start) + 1;
            std::string line = epd.substr(line_start, epd.find('\n', line_start) - line_start);
            std::vector<std::string> by_position = {"probe", "--by-position"};
            by_position.insert(by_position.end(), openings[i].begin(),
                               openings[i].begin() + static_cast<long>(plies));
            RunResult expected = run_tool(box, by_position);
            RunResult result = run_tool(box, {"probe", "--fen", line});
            EXPECT_EQ(result.exit_status, expected.exit_status) << line;
            if (expected.exit_status == 0) {
                EXPECT_FALSE(probe_totals(expected.out).empty());
                EXPECT_EQ(probe_totals(result.out), probe_totals(expected.out)) << line;
            }
        }
    }
}

// export --format epd --unique is the plain list grouped by position:
// each position once, where it first stands, its id the first opening's
// place and how many more end there; on imported random games, cut where
// positions repeat.
TEST(Export, EpdUniqueGroupsThePlainList)
{
    Sandbox box;
    ASSERT_EQ(
        box.run({PGN_GAMES_BINARY, "200", "4"}, 0, "/dev/null", box.path("g.pgn")).exit_status, 0);
    RunResult made = run_tool(box, {"import", "--max-ply", "6", "-o", "kelvaran.book", "g.pgn"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    for (const char *plies : {"2", "3", "6"}) {
        SCOPED_TRACE(plies);
        RunResult plain = run_tool(box, {"export", "--format", "epd", "--max-ply", plies});
        RunResult unique =
            run_tool(box, {"export", "--format", "epd", "--unique", "--max-ply", plies});
        ASSERT_EQ(unique.exit_status, 0) << unique.err;
        std::vector<std::string> order, first;
        std::vector<long> count;
        std::istringstream lines(plain.out);
        for (std::string line; std::getline(lines, line);) {
            std::size_t id = line.find(" id \"");
            std::string position = line.substr(0, id);
            auto at = std::find(order.begin(), order.end(), position);
            if (at == order.end()) {
                order.push_back(position);
                first.push_back(line.substr(id + 5, line.size() - id - 7));
                count.push_back(1);
            } else {
                ++count[static_cast<std::size_t>(at - order.begin())];
            }
        }
        std::string expected;
        for (std::size_t i = 0; i < order.size(); ++i)
            expected += order[i] + " id \"" + first[i] +
                        (count[i] > 1 ? " and " + std::to_string(count[i] - 1) + " more" : "") +
                        "\";\n";
        EXPECT_EQ(unique.out, expected);
        long lines_written = 0;
        for (long n : count)
            lines_written += n;
        if (std::string(plies) != "6") {
            EXPECT_LT(static_cast<long>(order.size()) + 10, lines_written) << "too few repeats";
        }
    }
}

// The openings of a book written by booktool, each its moves joined,
// sorted.
std::vector<std::string> sorted_openings(const std::string &text)
{
    std::vector<std::string> openings;
    std::string moves;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The mark at the start of the line ends the opening, whatever follows it on that line.
        if (!line.empty() && line[0] == '!') {
            openings.push_back(moves);
            moves.clear();
        } else {
            // Joined with single spaces, so an opening wrapped over several lines equals the same
            // moves on one.
            moves += (moves.empty() ? "" : " ") + line;
        }
    }
    // Sorting drops nothing, so openings that occur twice must occur twice in the other book as
    // well.
    std::sort(openings.begin(), openings.end());
    return openings;
}

// Generated legal games imported as a book, exported as PGN, imported
// again: the same book, image for image; and the tree of --variations
// holds the same lines.
TEST(Export, PgnReadsBackAsTheSameBook)
{
    Sandbox box;
    // The generator's output goes straight to g.pgn and its input is /dev/null. Each step from
    // here on feeds the next, so all their checks are fatal.
    ASSERT_EQ(box.run({PGN_GAMES_BINARY, "60", "9"}, 0, "/dev/null", box.path("g.pgn")).exit_status,
              0);
    RunResult first = run_tool(box, {"import", "--max-ply", "30", "-o", "kelvaran.book", "g.pgn"});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    // Kept in memory because the second conversion writes over RevaZora.hex, just as the second
    // import writes over kelvaran.book.
    std::string image = read_file(box.path("RevaZora.hex"));

    RunResult exported = run_tool(box, {"export", "--format", "pgn"});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    write_file(box.path("e.pgn"), exported.out);
    // --keep-duplicates makes the import take each exported game as it comes. A dropped game would
    // change the count and the runs, and the images are compared byte for byte, order included.
    RunResult again =
        run_tool(box, {"import", "--keep-duplicates", "-o", "kelvaran.book", "e.pgn"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    EXPECT_EQ(read_file(box.path("RevaZora.hex")), image);

    RunResult tree = run_tool(box, {"export", "--format", "pgn", "--variations"});
    ASSERT_EQ(tree.exit_status, 0) << tree.err;
    write_file(box.path("v.pgn"), tree.out);
    // The export puts all openings into one game, and --variations makes the import follow its
    // branches as well as the main line. A tree does not mark where an opening ends if another
    // continues it, so the two lists can match only when no opening is contained in another.
    RunResult lines = run_tool(box, {"import", "--variations", "-o", "v.book", "v.pgn"});
    ASSERT_EQ(lines.exit_status, 0) << lines.err;
    // The same lines, in the tree's order.
    EXPECT_EQ(sorted_openings(read_file(box.path("v.book"))),
              sorted_openings(read_file(box.path("kelvaran.book"))));
}

} // namespace
