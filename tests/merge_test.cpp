// booktool merge end to end: what it keeps, what it skips and says so,
// and its errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chess/board.h"
#include "chess/notation.h"
#include "booktool/commands/command_table.h"
#include "tests/sandbox.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One row is a whole run: the books are written into a new sandbox, the arguments follow "merge",
// and both output streams and the exit status must match exactly.
struct MergeCase {
    const char *name;
    // A name in args need not be here: none.book is left out so that reading it fails.
    Files books;
    std::vector<std::string> args; // after "merge"
    std::string out;
    std::string err;
    int exit_status;
};

const MergeCase merge_cases[] = {
    {"overlaps_of_two_books",
     {{"a.book", "e2e4 e7e5 g1f3\n!\nd2d4 d7d5\n!\nd2d4 d7d5\n!\n"},
      {"b.book", "e2e4 e7e5\n!\nc2c4\n!\nd2d4 d7d5\n!\nc2c4 e7e5\n!\nc2c4 e7e5\n!\ng1f3\n!\n"}},
     {"a.book", "b.book"},
     "e2e4 e7e5 g1f3\n!\nd2d4 d7d5\n!\nd2d4 d7d5\n!\nc2c4 e7e5\n!\ng1f3\n!\n",
     "b.book:1:1: note: skipped: is the first 2 moves of the opening at a.book:1\n"
     "b.book:3:1: note: skipped: is the first 1 move of the opening at b.book:7\n"
     "b.book:5:1: note: skipped: repeats the opening at a.book:3\n"
     "b.book:9:1: note: skipped: repeats the opening at b.book:7\n",
     0},
    // Each opening as its author wrote it: its tokens, its lines, the line
    // that closes it (a name, what import wrote), carriage returns aside.
    {"written_as_the_author_wrote_it",
     {{"a.book", "d2d4\n! Queen's pawn\n"},
      {"b.book", "E2-E4 e7e5 g1f3 g8f6 f1c4 f8c5 o-o o-o a2a4 a7a5 a4a5 b7b5 a5b6 c8b7 b6b7 "
                 "b8c6 b7a8=N\r\n!   Italian, \tcastled \r\n"
                 "  c2c4\n  c7c5\n! g.pgn:1 Ann - ?\ng1f3\n\n"}},
     {"a.book", "b.book"},
     "d2d4\n! Queen's pawn\nE2-E4 e7e5 g1f3 g8f6 f1c4 f8c5 o-o o-o a2a4 a7a5 a4a5 b7b5 a5b6 "
     "c8b7 b6b7 b8c6 b7a8=N\n!   Italian, \tcastled \n"
     "c2c4\n  c7c5\n! g.pgn:1 Ann - ?\ng1f3\n\n",
     "",
     0},
    // What the image loses is warned about as check warns, never
    // rewritten: the merged book converts to what merge's image was.
    {"what_the_image_loses_is_kept_and_told",
     {{"a.book", "e2e4 Nf6 e7e5\n!\ne2e4 1. e4g9 d2-d4\n!\ne7e8q\n!\n"}},
     {"a.book"},
     "e2e4 Nf6 e7e5\n!\ne2e4 1. e4g9 d2-d4\n!\ne7e8q\n!\n",
     "a.book:1:6: warning: 'Nf6' names no two squares, though as SAN it is g8f6 here: stored as "
     "0, which ends this opening's run; the moves after it are lost; write g8f6\n"
     "a.book:3:6: warning: '1.' is a move number, which the converter reads as a move: stored "
     "as 0, which ends this opening's run; the moves after it are lost; delete it (and 1 more "
     "like it in this opening)\n",
     1},
    // Moves that no line closes are in neither the image nor the merged
    // book: told as check tells them, after the book's other findings.
    {"moves_no_line_closes_are_told",
     {{"a.book", "e2e4 Nf6\n!\nd2d4"}, {"b.book", "c2c4\n!\ng1f3 g8f6\n"}},
     {"a.book", "b.book"},
     "e2e4 Nf6\n!\nc2c4\n!\n",
     "a.book:1:6: warning: 'Nf6' names no two squares, though as SAN it is g8f6 here: stored as "
     "0, which ends this opening's run; the moves after it are lost; write g8f6\n"
     "a.book:3:1: warning: 1 move after the last stored opening is dropped: nothing closes them "
     "(end the opening with a '!' line)\n"
     "b.book:3:1: warning: 2 moves after the last stored opening are dropped: nothing closes "
     "them (end the opening with a '!' line)\n",
     1},
    {"one_book_is_written_whole",
     {{"a.book", "e2e4\n!\ne2e4\n!\n"}},
     {"a.book"},
     "e2e4\n!\ne2e4\n!\n",
     "",
     0},
    {"unreadable_book",
     {{"a.book", "e2e4\n!\n"}},
     {"a.book", "none.book"},
     "",
     "booktool: cannot read none.book: No such file or directory\n",
     2},
    // An image gives its words, and its places as the closing notes.
    {"an_image_gives_its_words",
     {{"a.book", "e2e4\n!\n"},
      {"RevaZora.hex",
       std::string("\x00\x03\x0c\x1c\x00\x00\x00\x00\x0b\x1b\x33\x23\x00\x00", 14)}},
     {"a.book", "RevaZora.hex"},
     "e2e4\n!\nd2d4 d7d5\n! RevaZora.hex#1\na1a1\n! RevaZora.hex#2\n",
     "RevaZora.hex#3: note: skipped: repeats the opening at a.book:1\n",
     0},
    {"the_converters_no_book_image_holds_nothing",
     {{"RevaZora.hex", "\xff\xff"}},
     {"RevaZora.hex"},
     "",
     "",
     0},
    {"a_damaged_image_is_refused",
     {{"a.book", "e2e4\n!\n"}, {"RevaZora.hex", std::string("\x00\x02\x0c\x1c\x00\x00", 6)}},
     {"a.book", "RevaZora.hex"},
     "",
     "booktool: RevaZora.hex is a damaged image: offset 6: image ends after 1 of 2 runs\n",
     2},
    {"binary_data_is_refused",
     {{"a.book", std::string("e2e4\n!\n\x00\x01\n", 9)}},
     {"a.book"},
     "",
     "booktool: a.book is neither a text book nor an image: binary data, a 0 byte at offset 7\n",
     2},
    {"pgn_games_are_refused",
     {{"g.pgn", "[Event \"x\"]\n\n1. e4 *\n"}},
     {"g.pgn"},
     "",
     "booktool: g.pgn holds PGN games, not a text book (booktool import makes a book of them)\n",
     2},
    {"no_book", {}, {}, "", usage_error_of("merge", "needs at least one book"), 2},
    // The second - would read nothing.
    {"standard_input_twice",
     {},
     {"-", "-"},
     "",
     usage_error_of("merge", "standard input (-) is named 2 times, and can be read only once"),
     2},
};

// Takes args by value, so putting "merge" in front leaves the table row as it was. Files from an
// earlier call in the same box stay there.
RunResult run_merge(const Sandbox &box, const Files &books, std::vector<std::string> args)
{
    for (const auto &book : books)
        write_file(box.path(book.first), book.second);
    args.insert(args.begin(), "merge");
    return box.run(booktool_command(std::move(args)));
}

TEST(Merge, Table)
{
    for (const MergeCase &c : merge_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        RunResult result = run_merge(box, c.books, c.args);
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// The merged book converts, and check finds nothing that the further
// books brought in.
TEST(Merge, MergedBookChecksClean)
{
    Sandbox box;
    // Of b.book, the first opening is contained in a.book's first and the third repeats a.book's
    // second, which leaves 4 + 3 + 4 + 2 = 13 moves. The contained opening that check still
    // reports is a.book's own, kept although b.book brings a longer one.
    RunResult result = run_merge(
        box,
        {{"a.book", "e2e4 e7e5 g1f3 b8c6\n!\nd2d4 d7d5 c2c4\n!\n"},
         {"b.book", "e2e4 e7e5\n!\nd2d4 d7d5 c2c4 e7e6\n!\nd2d4 d7d5 c2c4\n!\ng1f3 d7d5\n!\n"}},
        {"-o", "kelvaran.book", "a.book", "b.book"});
    ASSERT_EQ(result.exit_status, 0);
    // Neither check nor the converter is given a file name here, yet both must report on
    // kelvaran.book, so the name after -o matters.
    RunResult checked = box.run(booktool_command({"check"}));
    EXPECT_EQ(checked.out,
              "kelvaran.book:3:1: note: is the first 3 moves of the opening at line 5\n"
              "kelvaran.book: 4 openings, 13 moves, 0 warnings, 0 illegal moves, 0 repeated, 1 "
              "contained\n");
    RunResult converted = box.run({BOOKCONV_BINARY});
    EXPECT_EQ(converted.out, "4 openings found in kelvaran.book\ndone.\n");
}

// The author's text kept, the merged book converts to the image of the
// book it came from, byte for byte, whatever that text holds.
TEST(Merge, MergedBookConvertsAsItsBook)
{
    Sandbox box;
    const std::string book = "e2e4 Nf6 e7e5\r\n! Open \x01game\ne2e4 1. e4g9 d2-d4 O-O-O\n!\n"
                             "a7a8=Q a2a1n e7e8K\n\nd2d4 ! x\n";
    write_file(box.path("kelvaran.book"), book);
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    std::string image = read_file(box.path("RevaZora.hex"));
    RunResult merged = run_merge(box, {{"a.book", book}}, {"-o", "kelvaran.book", "a.book"});
    EXPECT_EQ(merged.exit_status, 1) << merged.err;
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    EXPECT_EQ(read_file(box.path("RevaZora.hex")), image);
}

TEST(Merge, OutputReplacedOnlyOnSuccess)
{
    Sandbox box;
    write_file(box.path("out.book"), "old\n");
    // Two books of 20,000 openings each, no two alike: 40,000 is too many.
    std::string first, second;
    for (int i = 0; i < 20000; ++i) {
        std::string three = square_name(i % 64) + "h8 " + square_name(i / 64 % 64) + "h8 " +
                            square_name(i / 4096) + "h8 ";
        first += three + "a1h8\n!\n";
        second += three + "b1h8\n!\n";
    }
    RunResult result = run_merge(box, {{"a.book", first}, {"b.book", second}},
                                 {"-o", "out.book", "a.book", "b.book"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "booktool: the merged book would hold 40000 openings, more than the "
                          "32767 a book can hold\n");
    EXPECT_EQ(read_file(box.path("out.book")), "old\n");

    result = run_merge(box, {}, {"-o", "out.book", "a.book", "none.book"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(read_file(box.path("out.book")), "old\n");

    result = run_merge(box, {{"c.book", "e2e4\n!\n"}}, {"-o", "out.book", "c.book"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(box.path("out.book")), "e2e4\n!\n");
}

} // namespace
