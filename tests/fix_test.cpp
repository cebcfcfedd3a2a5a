// booktool fix and prune: the book editor and its diff (against diff -u),
// tables of books and what fix makes of them, books with faults injected
// into what a generator meant, and both commands end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "booktool/lib/check/book_check.h"
#include "booktool/lib/book/book_edits.h"
#include "booktool/lib/check/book_fix.h"
#include "chess/board.h"
#include "chess/notation.h"
#include "chess/san.h"
#include "tests/sandbox.h"
#include "tests/support/book_test_support.h"
#include "tests/support/fix_test_support.h"

namespace {

// ---------------------------------------------------------------------------
// The editor

struct EditCase {
    const char *name;
    std::string original;
    struct Edit {
        // Both count bytes of the original text, never of the text as edited so far, so a row's
        // second edit needs no shift for its first.
        std::size_t offset, length;
        std::string text;
    };
    // Handed to the editor in this order, which need not be the order of their offsets; for two
    // insertions at one offset it decides which text comes first.
    std::vector<Edit> edits;
    std::string edited;
    std::string diff; // after the two file lines
};

const EditCase edit_cases[] = {
    {"nothing", "a\nb\n", {}, "a\nb\n", ""},
    {"replace_in_a_line",
     "a\nbxb\nc\n",
     {{3, 1, "yy"}},
     "a\nbyyb\nc\n",
     "@@ -1,3 +1,3 @@\n a\n-bxb\n+byyb\n c\n"},
    {"delete_a_whole_line", "a\nb\nc\n", {{2, 2, ""}}, "a\nc\n", "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
    {"insert_a_line_at_the_end", "a\n", {{2, 0, "!\n"}}, "a\n!\n", "@@ -1 +1,2 @@\n a\n+!\n"},
    {"insert_into_a_last_line_without_line_feed",
     "a\nb",
     {{3, 0, "\n!\n"}},
     "a\nb\n!\n",
     "@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\n+!\n"},
    {"join_two_lines",
     "a\nb \nc\nd\n",
     {{3, 1, ""}},
     "a\nb\nc\nd\n",
     "@@ -1,4 +1,4 @@\n a\n-b \n+b\n c\n d\n"},
    {"two_hunks_far_apart",
     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
     {{0, 1, "x"}, {18, 2, "y"}},
     "x\n2\n3\n4\n5\n6\n7\n8\n9\ny\n",
     "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+y\n"},
    {"edits_given_out_of_order_and_crlf_kept",
     "a\r\nb\r\nc\r\n",
     {{6, 1, "C"}, {0, 1, "A"}},
     "A\r\nb\r\nC\r\n",
     "@@ -1,3 +1,3 @@\n-a\r\n+A\r\n b\r\n-c\r\n+C\r\n"},
    {"two_insertions_at_one_offset_keep_their_order",
     "a\n",
     {{1, 0, "b"}, {1, 0, "c"}},
     "abc\n",
     "@@ -1 +1 @@\n-a\n+abc\n"},
};

TEST(BookEdits, ApplyAndDiff)
{
    for (const EditCase &c : edit_cases) {
        SCOPED_TRACE(c.name);
        BookEdits edits;
        for (const EditCase::Edit &edit : c.edits)
            edits.replace(edit.offset, edit.length, edit.text);
        // The same edits object serves both calls. Each is given the original text again, so apply
        // must not use up the edits before the diff is made from them.
        EXPECT_EQ(edits.apply(c.original), c.edited);
        std::string diff = edits.unified_diff(c.original, "old.book", "new.book");
        // With no change the diff is wholly empty, without even the two file lines, so the header
        // is put before the expected hunks only where there are some.
        EXPECT_EQ(diff, c.diff.empty() ? "" : "--- old.book\n+++ new.book\n" + c.diff);
    }
}

TEST(BookEdits, SourceOffsets)
{
    BookEdits edits;
    edits.replace(2, 1, "xyz"); // "ab" "xyz" "de"
    edits.insert(5, "!");       // "ab" "xyz" "de" "!"
    // Indexed by offset in the edited text "abxyzde!", with offsets in "abcde" as values. All
    // three bytes of "xyz" lead back to 2, where the replaced byte stood; "d" at 5 leads back to
    // 3. The inserted "!" at 7 and the end of the text at 8 both lead back to 5, the end of the
    // original.
    const std::size_t expected[] = {0, 1, 2, 2, 2, 3, 4, 5, 5};
    for (std::size_t at = 0; at < sizeof expected / sizeof expected[0]; ++at)
        EXPECT_EQ(edits.source_offset(at), expected[at]) << at;
}

// The hunks diff -u writes for the same two texts, its header lines left
// out (they hold the files' times).
std::string diff_u_hunks(const Sandbox &box, const std::string &diff, const std::string &a,
                         const std::string &b)
{
    write_file(box.path("a"), a);
    write_file(box.path("b"), b);
    RunResult result = box.run({diff, "-u", "a", "b"});
    EXPECT_EQ(result.exit_status, a == b ? 0 : 1) << result.err;
    std::size_t hunks = result.out.find("\n@@");
    return hunks == std::string::npos ? "" : result.out.substr(hunks + 1);
}

// What patch makes of `original` with `diff`.
std::string patched(const Sandbox &box, const std::string &patch, const std::string &original,
                    const std::string &diff)
{
    write_file(box.path("a"), original);
    write_file(box.path("a.diff"), diff);
    RunResult result = box.run({patch, "-s", "a", "a.diff"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return read_file(box.path("a"));
}

// Random edits of books of distinct lines: patch makes the edited text
// of the diff, and where no edit writes a line feed, the hunks are those
// diff -u writes.
TEST(BookEdits, DiffAsDiffWritesIt)
{
    if (under_runner())
        GTEST_SKIP() << "diff and patch run on the build machine only";
    NEED_PROGRAM(patch, "patch", "to apply the diffs");
    NEED_PROGRAM(diff_program, "diff", "to write the diffs to compare with");
    Sandbox box;
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string original;
        int lines = 1 + static_cast<int>(random() % 30);
        for (int line = 0; line < lines; ++line)
            original += "line" + std::to_string(line) + "\n";
        if (random() % 4 == 0)
            original.pop_back(); // no line feed at the end
        bool feeds = round % 2 == 1;
        BookEdits edits;
        for (std::size_t at = random() % 40; at < original.size(); at += 1 + random() % 40) {
            std::size_t length = std::min<std::size_t>(random() % 8, original.size() - at);
            std::string text = random() % 3 == 0 ? "" : "<" + std::to_string(at) + ">";
            if (feeds && random() % 3 == 0)
                text += "\n";
            if (length == 0 && text.empty())
                continue;
            edits.replace(at, length, text);
            at += length;
        }
        std::string edited = edits.apply(original);
        std::string diff = edits.unified_diff(original, "a", "a");
        SCOPED_TRACE(diff);
        EXPECT_EQ(patched(box, patch, original, diff), edited);
        if (!feeds) {
            std::string hunks = diff.empty() ? "" : diff.substr(diff.find("\n@@") + 1);
            EXPECT_EQ(hunks, diff_u_hunks(box, diff_program, original, edited));
        }
    }
}

// ---------------------------------------------------------------------------
// Fix

struct FixCase {
    const char *name;
    std::string book;
    // Equal to the book in the rows where fix must leave the text alone; changes is empty there
    // too.
    std::string fixed;
    std::string changes; // as printed, the book named "b"
    // False unless a row sets it, so rows for the usual mode end with their changes. When it is
    // set, only the spelling of moves is mended: the row that does so keeps its space before a
    // line end, its tab, its "d2d4d7d5" and its missing closing line.
    bool keep_image = false;
};

const FixCase fix_cases[] = {
    {"clean_book_stays", "! Ruy Lopez\ne2e4 e7e5 g1f3\n!\n\nd2d4 d7d5\n! x\n",
     "! Ruy Lopez\ne2e4 e7e5 g1f3\n!\n\nd2d4 d7d5\n! x\n", ""},
    {"lenient_notation_written_strictly", "E2-E4 d7d5 e4xd5 d8d5\n!\n", "e2e4 d7d5 e4d5 d8d5\n!\n",
     "b:1:1: fixed: 'E2-E4' -> 'e2e4'\nb:1:12: fixed: 'e4xd5' -> 'e4d5'\n"},
    {"castling_in_lenient_notation", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 O-O\n!\nd2d4 0-0-0\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 o-o\n!\nd2d4 o-o-o\n!\n",
     "b:1:31: fixed: 'O-O' -> 'o-o'\nb:3:6: fixed: '0-0-0' -> 'o-o-o'\n"},
    {"promotion_letters", "E7-E8Q e7e8=N a2a1=q\n!\n", "e7e8q e7e8n a2a1q\n!\n",
     "b:1:1: fixed: 'E7-E8Q' -> 'e7e8q'\nb:1:8: fixed: 'e7e8=N' -> 'e7e8n'\n"
     "b:1:15: fixed: 'a2a1=q' -> 'a2a1q'\n"},
    {"keep_image_fixes_only_notation", "E2-E4 e7e5 \r\ng1f3\tb8c6 e7e8=Q\r\nd2d4d7d5",
     "e2e4 e7e5 \r\ng1f3\tb8c6 e7e8q\r\nd2d4d7d5",
     "b:1:1: fixed: 'E2-E4' -> 'e2e4'\nb:2:11: fixed: 'e7e8=Q' -> 'e7e8q'\n", true},
    {"space_before_a_line_that_goes_on", "e2e4 e7e5  \r\ng1f3\r\n!\r\n",
     "e2e4 e7e5\r\ng1f3\r\n!\r\n", "b:1:10: fixed: '  ' -> ''\n"},
    {"space_before_a_closing_line_stays", "e2e4 \n!\ne2e4 \n\nd2d4\n!\n",
     "e2e4 \n!\ne2e4 \n\nd2d4\n!\n", ""},
    // A line is joined to the one before only where its moves go on
    // legally from there.
    {"space_before_a_line_that_starts_anew_stays", "e2e4 e7e5 g1f3 \ne2e4 c7c5\n!\n",
     "e2e4 e7e5 g1f3 \ne2e4 c7c5\n!\n", ""},
    {"space_before_a_line_illegal_further_on_stays", "e2e4 e7e5 \ng1f3 g1f3\n!\n",
     "e2e4 e7e5 \ng1f3 g1f3\n!\n", ""},
    {"space_after_an_illegal_move_stays", "e2e4 e2e4 \ng1f3\n!\n", "e2e4 e2e4 \ng1f3\n!\n", ""},
    {"tab_between_moves", "e2e4 c7c5\tg1f3\t\n!\n", "e2e4 c7c5 g1f3\t\n!\n",
     "b:1:6: fixed: 'c7c5\\x09g1f3\\x09' -> 'c7c5 g1f3\\x09'\n"},
    {"tab_before_a_single_character_stays", "e2e4\tx\n!\n", "e2e4\tx\n!\n", ""},
    {"moves_run_together_or_glued_by_commas", "e2e4e7e5 g1f3,b8c6,f1b5\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1b5\n!\n",
     "b:1:1: fixed: 'e2e4e7e5' -> 'e2e4 e7e5'\nb:1:10: fixed: 'g1f3,b8c6,f1b5' -> 'g1f3 b8c6 "
     "f1b5'\n"},
    // Moves split off a token are kept apart only where they are legal
    // in an opening legal so far.
    {"moves_split_off_that_would_be_illegal_stay",
     "e2e4 e7e5e2e4\n!\ne2e4 e7e5,e2e4\n!\ne2e4 e7e5\tg1g2\n!\n\td2d4 d7d5 d2d4\n!\n",
     "e2e4 e7e5e2e4\n!\ne2e4 e7e5,e2e4\n!\ne2e4 e7e5\tg1g2\n!\nd2d4 d7d5 d2d4\n!\n",
     "b:7:1: fixed: '\\x09d2d4' -> 'd2d4'\n"},
    {"other_dropped_characters_stay", "e2e4xyz e2e4e7 e2e4,x\n!\n", "e2e4xyz e2e4e7 e2e4,x\n!\n",
     ""},
    {"moves_after_a_comma_and_a_space", "d2d4, d7d5, c2c4\n!\n", "d2d4 d7d5 c2c4\n!\n",
     "b:1:1: fixed: 'd2d4,' -> 'd2d4'\nb:1:7: fixed: 'd7d5,' -> 'd7d5'\n"},
    {"moves_glued_with_a_comma_at_the_end", "d2d4,d7d5,c2c4,\n!\n", "d2d4 d7d5 c2c4\n!\n",
     "b:1:1: fixed: 'd2d4,d7d5,c2c4,' -> 'd2d4 d7d5 c2c4'\n"},
    {"moves_glued_with_a_comma_and_a_tab_at_the_end", "d2d4,d7d5\t\n!\n", "d2d4 d7d5\t\n!\n",
     "b:1:1: fixed: 'd2d4,d7d5\\x09' -> 'd2d4 d7d5\\x09'\n"},
    {"lenient_moves_glued_with_commas", "D2-D4,D7-D5,C2-C4\n!\n", "d2d4 d7d5 c2c4\n!\n",
     "b:1:1: fixed: 'D2-D4,D7-D5,C2-C4' -> 'd2d4 d7d5 c2c4'\n"},
    {"upper_case_moves_run_together", "D2D4D7D5 C2C4\n!\n", "d2d4 d7d5 c2c4\n!\n",
     "b:1:1: fixed: 'D2D4D7D5' -> 'd2d4 d7d5'\nb:1:10: fixed: 'C2C4' -> 'c2c4'\n"},
    {"castling_with_black_dots_glued_to_a_move",
     "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 O-O ...O-O\tb1c3\n!\ne2e4 e7e5 g1f3 g8f6 f1c4 f8c5 o-o "
     "...O-O,b1c3\n!\n",
     "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 o-o o-o b1c3\n!\ne2e4 e7e5 g1f3 g8f6 f1c4 f8c5 o-o o-o "
     "b1c3\n!\n",
     "b:1:31: fixed: 'O-O' -> 'o-o'\nb:1:35: fixed: '...O-O\\x09b1c3' -> 'o-o b1c3'\n"
     "b:3:35: fixed: '...O-O,b1c3' -> 'o-o b1c3'\n"},
    // Tabs where a space stands, or before a token: the same as spaces.
    {"tab_indenting_a_line", "\td2d4 d7d5 c2c4\n!\n", "d2d4 d7d5 c2c4\n!\n",
     "b:1:1: fixed: '\\x09d2d4' -> 'd2d4'\n"},
    {"tab_after_a_space", "d2d4 \td7d5\n!\n", "d2d4 d7d5\n!\n",
     "b:1:6: fixed: '\\x09d7d5' -> 'd7d5'\n"},
    {"two_tabs_before_a_move", "\t\td2d4\n!\n", "d2d4\n!\n",
     "b:1:1: fixed: '\\x09\\x09d2d4' -> 'd2d4'\n"},
    {"tabs_alone_between_moves", "d2d4 \t\t d7d5\n!\n", "d2d4  d7d5\n!\n",
     "b:1:6: fixed: '\\x09\\x09' -> ''\n"},
    {"space_and_tab_before_a_line_that_goes_on", "d2d4 d7d5 \t\nc2c4\n!\n", "d2d4 d7d5\nc2c4\n!\n",
     "b:1:10: fixed: ' \\x09' -> ''\n"},
    {"space_and_tabs_before_a_line_that_goes_on", "d2d4 d7d5 \t\t\nc2c4\n!\n",
     "d2d4 d7d5\nc2c4\n!\n", "b:1:10: fixed: ' \\x09\\x09' -> ''\n"},
    {"tab_and_space_indenting_a_line", "\t d2d4 d7d5\n!\n", " d2d4 d7d5\n!\n",
     "b:1:1: fixed: '\\x09' -> ''\n"},
    {"tabs_alone_between_spaces", "d2d4 \t d7d5 \t c2c4\n!\n", "d2d4  d7d5  c2c4\n!\n",
     "b:1:6: fixed: '\\x09' -> ''\nb:1:13: fixed: '\\x09' -> ''\n"},
    {"tab_and_space_indenting_a_line_that_goes_on", "e2e4 e7e5 \n\t g1f3\n!\n",
     "e2e4 e7e5\n g1f3\n!\n", "b:1:10: fixed: ' ' -> ''\nb:2:1: fixed: '\\x09' -> ''\n"},
    {"tab_alone_on_a_last_line_without_line_feed", "d2d4 \t d7d5", "d2d4  d7d5\n!\n",
     "b:1:6: fixed: '\\x09' -> ''\nb:1:12: fixed: '' -> '\\x0a!\\x0a'\n"},
    {"tabs_ending_the_data", "e2e4 \t\t", "e2e4\n!\n",
     "b:1:5: fixed: ' \\x09\\x09' -> ''\nb:1:8: fixed: '' -> '\\x0a!\\x0a'\n"},
    // Tabs that end a line go with the spaces before them only where the
    // next line goes on legally; elsewhere the line ends with a space.
    {"tabs_ending_a_line_that_starts_anew", "d2d4 \t\t\ne2e4\n!\nd2d4 \t \t\t\ne2e4\n!\n",
     "d2d4 \ne2e4\n!\nd2d4  \ne2e4\n!\n",
     "b:1:6: fixed: '\\x09\\x09' -> ''\nb:4:6: fixed: '\\x09' -> ''\nb:4:8: fixed: '\\x09\\x09' -> "
     "''\n"},
    {"tab_and_tabs_ending_a_line_that_goes_on", "d2d4 \t \t\t\nd7d5\n!\nd2d4 \t\t \t\t\nd7d5\n!\n",
     "d2d4\nd7d5\n!\nd2d4\nd7d5\n!\n",
     "b:1:5: fixed: ' ' -> ''\nb:1:6: fixed: '\\x09' -> ''\nb:1:7: fixed: ' \\x09\\x09' -> ''\n"
     "b:4:5: fixed: ' ' -> ''\nb:4:6: fixed: '\\x09\\x09' -> ''\nb:4:8: fixed: ' \\x09\\x09' -> "
     "''\n"},
    // A comment indented by a tab is a comment: it closes the opening and
    // the moves after it on its line are its words.
    {"comment_indented_by_a_tab", "e2e4\n\t! Ruy Lopez, O-O\nd2d4\n!\n\t!",
     "e2e4\n! Ruy Lopez, O-O\nd2d4\n!\n!",
     "b:2:1: fixed: '\\x09' -> ''\nb:5:1: fixed: '\\x09' -> ''\n"},
    {"comment_indented_by_tabs_and_spaces", "\t\t \t! O-O\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t! O-O\n",
     " ! O-O\n! O-O\n",
     "b:1:1: fixed: '\\x09\\x09' -> ''\nb:1:4: fixed: '\\x09' -> ''\n"
     "b:2:1: fixed: "
     "'\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09\\x09' -> "
     "''\n"},
    // A line of spaces and tabs only stays: its tabs read as a move.
    {"line_of_tabs_and_spaces_stays_but_its_last_tabs", "d2d4\n\t\t \t\t\nd7d5\n!\n",
     "d2d4\n\t\t\nd7d5\n!\n", "b:2:3: fixed: ' \\x09\\x09' -> ''\n"},
    {"castling_by_the_o_rules_on_a_line_not_joined", "a1a1 \no-o\n!\n", "a1a1 \no-o\n!\n", ""},
    {"line_of_tabs_stays", "d2d4\n\t\t\nd7d5\n!\n", "d2d4\n\t\t\nd7d5\n!\n", ""},
    // SAN, where it names one legal move in the opening's position.
    {"san_written_in_coordinates", "e2e4 e7e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 d4 exd4\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 d2d4 e5d4\n!\n",
     "b:1:11: fixed: 'Nf3' -> 'g1f3'\nb:1:15: fixed: 'Nc6' -> 'b8c6'\nb:1:19: fixed: 'Bb5' -> "
     "'f1b5'\nb:1:23: fixed: 'a6' -> 'a7a6'\nb:1:26: fixed: 'Bxc6' -> 'b5c6'\nb:1:31: fixed: "
     "'dxc6' -> 'd7c6'\nb:1:36: fixed: 'd4' -> 'd2d4'\nb:1:39: fixed: 'exd4' -> 'e5d4'\n"},
    {"san_capture_promotion_and_origin_file",
     "e2e4 d7d5 exd5 c7c6 dxc6 d8d7 cxb7 d7d6 bxa8=Q+\n!\nd2d4 g8f6 g1f3 e7e6 Nbd2\n!\n",
     "e2e4 d7d5 e4d5 c7c6 d5c6 d8d7 c6b7 d7d6 b7a8q\n!\nd2d4 g8f6 g1f3 e7e6 b1d2\n!\n",
     "b:1:11: fixed: 'exd5' -> 'e4d5'\nb:1:21: fixed: 'dxc6' -> 'd5c6'\nb:1:31: fixed: 'cxb7' -> "
     "'c6b7'\nb:1:41: fixed: 'bxa8=Q+' -> 'b7a8q'\nb:3:21: fixed: 'Nbd2' -> 'b1d2'\n"},
    {"san_ambiguous_or_illegal_stays", "d2d4 g8f6 g1f3 e7e6 Nd2\n!\ne2e4 e2e4 Nf3\n!\n",
     "d2d4 g8f6 g1f3 e7e6 Nd2\n!\ne2e4 e2e4 Nf3\n!\n", ""},
    {"san_on_a_line_that_goes_on", "e2e4 e7e5 \nNf3 Nc6\n!\n", "e2e4 e7e5\ng1f3 b8c6\n!\n",
     "b:1:10: fixed: ' ' -> ''\nb:2:1: fixed: 'Nf3' -> 'g1f3'\nb:2:5: fixed: 'Nc6' -> 'b8c6'\n"},
    // Move numbers go, alone or before their moves, where the moves after
    // them go on legally; a line of a move number alone goes whole.
    {"san_with_move_numbers", "1. e4 e5 2. Nf3 Nc6 3. Bb5\n!\n", "e2e4 e7e5 g1f3 b8c6 f1b5\n!\n",
     "b:1:1: fixed: '1. ' -> ''\nb:1:4: fixed: 'e4' -> 'e2e4'\nb:1:7: fixed: 'e5' -> 'e7e5'\n"
     "b:1:9: fixed: ' 2.' -> ''\nb:1:13: fixed: 'Nf3' -> 'g1f3'\nb:1:17: fixed: 'Nc6' -> 'b8c6'\n"
     "b:1:20: fixed: ' 3.' -> ''\nb:1:24: fixed: 'Bb5' -> 'f1b5'\n"},
    {"move_numbers_glued_to_their_moves", "1.e4 e5 2.Nf3 2...Nc6 3.f1b5\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1b5\n!\n",
     "b:1:1: fixed: '1.e4' -> 'e2e4'\nb:1:6: fixed: 'e5' -> 'e7e5'\nb:1:9: fixed: '2.Nf3' -> "
     "'g1f3'\nb:1:15: fixed: '2...Nc6' -> 'b8c6'\nb:1:23: fixed: '3.f1b5' -> 'f1b5'\n"},
    {"move_numbers_ending_a_line_or_alone_on_one",
     "e2e4 e7e5 2.\r\ng1f3 b8c6\r\n3.\r\nf1b5\r\n!\r\n", "e2e4 e7e5\r\ng1f3 b8c6\r\nf1b5\r\n!\r\n",
     "b:1:10: fixed: ' 2.' -> ''\nb:3:1: fixed: '3.\\x0d\\x0a' -> ''\n"},
    {"move_number_after_a_line_that_goes_on", "e2e4 e7e5 \n2. g1f3\n!\n", "e2e4 e7e5\ng1f3\n!\n",
     "b:1:10: fixed: ' ' -> ''\nb:2:1: fixed: '2. ' -> ''\n"},
    {"move_number_indented_by_a_tab", "e2e4 e7e5\n\t2. g1f3\n!\n", "e2e4 e7e5\ng1f3\n!\n",
     "b:2:1: fixed: '\\x092. ' -> ''\n"},
    // A line that goes whole takes the line end the fix of line ends
    // would mend with it.
    {"move_number_alone_on_a_line_of_an_old_mac_file", "e2e4 e7e5\r2.\rg1f3\r!\r",
     "e2e4 e7e5\ng1f3\n!\n",
     "b:1:10: fixed: '\\x0d' -> '\\x0a' (and 2 more like it)\nb:1:10: fixed: '2.\\x0d' -> ''\n"},
    {"move_number_alone_on_a_line_ended_by_a_lone_carriage_return",
     "e2e4 e7e5\r\n2.\rg1f3\r\n!\r\n", "e2e4 e7e5\r\ng1f3\r\n!\r\n",
     "b:2:1: fixed: '2.\\x0d' -> ''\n"},
    {"move_number_alone_on_a_line_ended_by_cr_cr_lf", "e2e4 e7e5\r\r\n2.\r\r\ng1f3\r\r\n!\r\r\n",
     "e2e4 e7e5\r\ng1f3\r\n!\r\n",
     "b:1:10: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a' (and 2 more like it)\nb:2:1: fixed: "
     "'2.\\x0d\\x0d\\x0a' -> ''\n"},
    {"move_numbers_one_after_another", "c2c4\n3. 4.\r\nf7f5 4. 4... e2e4\n!\n",
     "c2c4\nf7f5 e2e4\n!\n",
     "b:2:1: fixed: '3. ' -> ''\nb:2:4: fixed: '4.\\x0d\\x0a' -> ''\nb:3:5: fixed: ' 4.' -> ''\n"
     "b:3:8: fixed: ' 4...' -> ''\n"},
    {"move_number_alone_with_tabs_after_it", "e2e4\n2. \t\t\ne7e5\n!\n", "e2e4\ne7e5\n!\n",
     "b:2:1: fixed: '2. \\x09\\x09\\x0a' -> ''\n"},
    // Read ahead past a line of a move number that goes: the next line
    // starts anew, so the line before it is not joined.
    {"move_number_line_before_a_line_that_starts_anew", "e2e4 e7e5 \n2. \t\t\ne2e4\n!\n",
     "e2e4 e7e5 \ne2e4\n!\n", "b:2:1: fixed: '2. \\x09\\x09\\x0a' -> ''\n"},
    {"move_number_ending_the_data", "e2e4\n!\ne2e4 e7e5 3.", "e2e4\n!\ne2e4 e7e5\n!\n",
     "b:3:10: fixed: ' 3.' -> ''\nb:3:13: fixed: '' -> '\\x0a!\\x0a'\n"},
    {"move_number_before_a_byte_order_mark_stays",
     "1.\n\xef\xbb\xbf"
     "e2e4\n!\n",
     "1.\n\xef\xbb\xbf"
     "e2e4\n!\n",
     ""},
    {"move_number_before_an_illegal_move_stays", "e2e4 e7e5 2. e2e4\n!\n", "e2e4 e7e5 2. e2e4\n!\n",
     ""},
    {"move_number_keep_image_stays", "1. e2e4\n!\n", "1. e2e4\n!\n", "", true},
    {"lone_carriage_returns", "e2e4 e7e5\r!\rd2d4\r!\r", "e2e4 e7e5\n!\nd2d4\n!\n",
     "b:1:10: fixed: '\\x0d' -> '\\x0a' (and 3 more like it)\n"},
    {"lone_carriage_return_in_a_crlf_book", "e2e4\r\n!\r\nd2d4\r!\r\n",
     "e2e4\r\n!\r\nd2d4\r\n!\r\n", "b:3:5: fixed: '\\x0d' -> '\\x0d\\x0a'\n"},
    // Line ends of a file converted twice, CR CR LF, whose second carriage
    // return the converter reads as a byte of the line.
    {"cr_cr_lf_line_ends", "e2e4 e7e5\r\r\ng1f3\r\r\n!\r\r\n", "e2e4 e7e5\r\ng1f3\r\n!\r\n",
     "b:1:10: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a' (and 2 more like it)\n"},
    {"cr_cr_lf_after_a_space_before_a_line_that_goes_on", "e2e4 e7e5 \r\r\ng1f3\r\r\n!\r\r\n",
     "e2e4 e7e5\r\ng1f3\r\n!\r\n",
     "b:1:10: fixed: ' ' -> ''\nb:1:11: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a' (and 2 more like "
     "it)\n"},
    {"cr_cr_lf_after_a_single_character", "e2e4 x\r\r\ne7e5\r\r\n!\r\r\n",
     "e2e4 x\r\ne7e5\r\n!\r\n",
     "b:1:7: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a' (and 2 more like it)\n"},
    {"cr_cr_lf_keep_image_leaves_a_single_character", "e2e4 x\r\r\ne7e5\r\r\n!\r\r\n",
     "e2e4 x\r\r\ne7e5\r\n!\r\n",
     "b:2:5: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a' (and 1 more like it)\n", true},
    // A '!' line that a lone carriage return began is its author's
    // comment, though the converter reads it as moves: kept as written.
    {"comment_of_an_old_mac_file_keep_image_stays", "e2e4\r! Ruy E7-E5 Nf3\n!\n",
     "e2e4\r! Ruy E7-E5 Nf3\n!\n", "", true},
    {"carriage_returns_read_as_a_move_keep_image_stays", "e2e4\r\n\r\r\r\r\n!\r\n",
     "e2e4\r\n\r\r\r\r\n!\r\n", "", true},
    {"carriage_returns_read_as_a_move", "e2e4\r\n\r\r\r\r\n!\r\n", "e2e4\r\n\r\n!\r\n",
     "b:2:1: fixed: '\\x0d\\x0d\\x0a' -> '\\x0d\\x0a'\n"},
    {"castling_as_king_takes_rook_where_legal",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1 f8c5 d2d3 d7d6 c1g5 c8g4 b1c3 d8d7 d1d2 e8a8\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 d7d6 c1g5 c8g4 b1c3 d8d7 d1d2 e8c8\n!\n",
     "b:1:31: fixed: 'e1h1' -> 'e1g1'\nb:1:76: fixed: 'e8a8' -> 'e8c8'\n"},
    {"king_takes_rook_where_castling_is_not_legal_stays", "e2e4 e7e5 e1h1\n!\n",
     "e2e4 e7e5 e1h1\n!\n", ""},
    // The moves split off a token, and those of a joined line, count for
    // the side they then stand for.
    {"castling_after_a_split", "e2e4e7e5 g1f3 b8c6 f1c4 g8f6 E1H1\n!\n",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n!\n",
     "b:1:1: fixed: 'e2e4e7e5' -> 'e2e4 e7e5'\nb:1:30: fixed: 'E1H1' -> 'e1g1'\n"},
    {"castling_after_a_joined_line", "e2e4 e7e5 g1f3 \nb8c6 f1c4 g8f6 e1h1\n!\n",
     "e2e4 e7e5 g1f3\nb8c6 f1c4 g8f6 e1g1\n!\n",
     "b:1:15: fixed: ' ' -> ''\nb:2:16: fixed: 'e1h1' -> 'e1g1'\n"},
    {"closing_line_added", "e2e4\n!\nd2d4 d7d5", "e2e4\n!\nd2d4 d7d5\n!\n",
     "b:3:10: fixed: '' -> '\\x0a!\\x0a'\n"},
    {"closing_line_after_the_last_line_feed", "d2d4\r\n", "d2d4\r\n!\r\n",
     "b:2:1: fixed: '' -> '!\\x0d\\x0a'\n"},
    {"line_feed_after_the_last_bang", "e2e4\n!", "e2e4\n!\n", "b:2:2: fixed: '' -> '\\x0a'\n"},
    {"closing_line_before_ctrl_z",
     "e2e4\n\x1a"
     "junk",
     "e2e4\n!\n\x1a"
     "junk",
     "b:2:1: fixed: '' -> '!\\x0a'\n"},
    {"bom_comments_and_blank_lines_kept", "\xef\xbb\xbf! my book\r\n\r\nE2E4 e7e5\r\n\r\n! end\r\n",
     "\xef\xbb\xbf! my book\r\n\r\ne2e4 e7e5\r\n\r\n! end\r\n", "b:3:1: fixed: 'E2E4' -> 'e2e4'\n"},
    {"no_single_reading_stays",
     "e2e4 x e7e5\n!\ne2e4 Nf3 d7d5\n!\na1a1\n!\ne2e4\n!\ne2e4\n!\noops\n!\n",
     "e2e4 x e7e5\n!\ne2e4 Nf3 d7d5\n!\na1a1\n!\ne2e4\n!\ne2e4\n!\noops\n!\n", ""},
};

TEST(BookFix, FixTable)
{
    for (const FixCase &c : fix_cases) {
        SCOPED_TRACE(c.name);
        FixOptions options;
        options.keep_image = c.keep_image;
        BookFix fix = fix_book(c.book, options);
        EXPECT_EQ(fix.fixed, c.fixed);
        std::vector<Diagnostic> changes = fix.changes;
        // The rows list changes by their place in the book, so they are put in that order before
        // printing. The stable sort keeps changes at one offset in the order fix_book gave them.
        std::stable_sort(
            changes.begin(), changes.end(),
            [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
        EXPECT_EQ(format_diagnostics("b", changes), c.changes);
        // Put through the support code's own check as well, which must answer with an empty text.
        // It gets only the book, so a row's keep_image has no part in it.
        EXPECT_EQ(fix_fault(to_bytes(c.book)), "");
    }
}

// What is left is what check says of the fixed book, at its places
// there: the lone carriage returns that fix makes line feeds move them.
TEST(BookFix, FindingsLeftAtTheirPlacesInTheFixedBook)
{
    std::string book = "e2e4\rd2d4\r!\re2e4 e7e4 x\r!\r";
    BookFix fix = fix_book(book, FixOptions{});
    EXPECT_EQ(format_diagnostics("b", fix.changes),
              "b:1:5: fixed: '\\x0d' -> '\\x0a' (and 4 more like it)\n");
    CheckSummary summary;
    std::vector<Diagnostic> left = findings_left(fix, &summary);
    std::vector<Diagnostic> again;
    CheckSummary again_summary;
    check_book(reinterpret_cast<const unsigned char *>(fix.fixed.data()), fix.fixed.size(), &again,
               &again_summary);
    EXPECT_EQ(format_diagnostics("b", left), format_diagnostics("b", again));
    EXPECT_EQ(format_diagnostics("b", left),
              "b:2:1: warning: illegal move d2d4 (ply 2, black to move): no black piece on d2\n"
              "b:4:6: warning: illegal move e7e4 (ply 2, black to move): the pawn on e7 cannot "
              "move to e4\n");
    EXPECT_EQ(summary.warnings, 0);
    EXPECT_EQ(summary.illegal_moves, 2);
}

// ---------------------------------------------------------------------------
// Books with faults injected into what a generator meant

// A random legal game of `plies` moves at most, castling taken whenever
// it is legal, promotions to a queen.
std::vector<ChessMove> random_game(std::mt19937 &random, int plies)
{
    Board board;
    set_start_position(&board);
    std::vector<ChessMove> game;
    for (int ply = 0; ply < plies; ++ply) {
        std::vector<ChessMove> moves = legal_moves(board);
        std::vector<ChessMove> wanted;
        // Leaves one promotion for each pawn move to the last rank, so the caller has only "q" to
        // write.
        for (const ChessMove &move : moves)
            if (move.promotion == no_piece || move.promotion == queen)
                wanted.push_back(move);
        // Mate or stalemate: the game ends with fewer moves than asked for.
        if (wanted.empty())
            break;
        ChessMove move = wanted[random() % wanted.size()];
        // Replaces the random pick, since castling would seldom come up by chance and its
        // spellings are among the faults to be tested. A king's other moves never change the
        // square number by 2, and the absolute value of a square gives the piece for either side.
        // With both castlings legal, the later one in the list is taken.
        for (const ChessMove &castling : wanted)
            if (std::abs(castling.to - castling.from) == 2 &&
                std::abs(board.square[castling.from]) == king)
                move = castling;
        game.push_back(move);
        make_move(&board, move);
    }
    return game;
}

bool is_castling(const ChessMove &move, const Board &board)
{
    // Reads the piece on the square the move starts from, so it must be asked before make_move is
    // called for that move.
    return std::abs(board.square[move.from]) == king && std::abs(move.to - move.from) == 2;
}

std::string upper(std::string text)
{
    // Only the letters a to z change; digits and hyphens pass through, so "e2e4" gives "E2E4" and
    // "o-o" gives "O-O".
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A book as meant and the same book with faults that fix mends: notation
// typed leniently or in SAN, moves run together or glued by commas or
// tabs, move numbers, lines indented by a tab, spaces at the ends of lines an opening
// goes on after, lone carriage returns or CR CR LF, no closing line.
struct GeneratedBook {
    // Clean text with every opening closed. The fixed book need not equal it byte for byte, only
    // convert to the same image.
    std::string meant;
    std::string faulty;
};

GeneratedBook generated_book(std::mt19937 &random)
{
    int style = static_cast<int>(random() % 4); // LF, CR LF, lone CR, CR CR LF
    std::string line_end = style == 0 ? "\n" : style == 1 ? "\r\n" : style == 2 ? "\r" : "\r\r\n";
    std::string meant_end = style == 2 ? "\n" : style == 3 ? "\r\n" : line_end;
    GeneratedBook book;
    if (random() % 3 == 0) {
        book.meant += "\xef\xbb\xbf";
        book.faulty += "\xef\xbb\xbf";
    }
    int openings = 1 + static_cast<int>(random() % 6);
    for (int opening = 0; opening < openings; ++opening) {
        std::vector<ChessMove> game = random_game(random, 8 + static_cast<int>(random() % 30));
        Board board;
        set_start_position(&board);
        bool plain_before = false; // the faulty token before is four square characters
        for (std::size_t ply = 0; ply < game.size(); ++ply) {
            const ChessMove &move = game[ply];
            std::string text = square_name(move.from) + square_name(move.to);
            std::string meant = text + (move.promotion == queen ? "q" : "");
            std::string written = meant;
            bool plain = false;
            int fault = static_cast<int>(random() % 8);
            if (is_castling(move, board)) {
                bool short_side = move.to > move.from;
                meant = short_side ? "o-o" : "o-o-o";
                written = fault == 0   ? upper(meant)
                          : fault == 1 ? (short_side ? "0-0" : "0-0-0")
                          : fault == 2
                              ? square_name(move.from) +
                                    square_name(make_square(short_side ? 7 : 0, rank_of(move.from)))
                              : meant;
            } else if (move.promotion == queen) {
                written = fault == 0 ? text + "=Q" : fault == 1 ? upper(text) + "Q" : meant;
            } else {
                written = fault == 0   ? upper(text)
                          : fault == 1 ? text.substr(0, 2) + "-" + text.substr(2)
                          : fault == 2 ? san_text(board, move)
                                       : text;
                plain = written == text;
            }
            bool line_break = ply % 8 == 7 && ply + 1 < game.size();
            bool first = ply == 0 || ply % 8 == 0;
            if (!first) {
                book.meant += " ";
                int glue = static_cast<int>(random() % 6);
                book.faulty += plain && plain_before && glue == 0   ? ""
                               : plain && plain_before && glue == 1 ? ","
                               : plain && plain_before && glue == 2 ? "\t"
                               : glue == 3                          ? ", "
                                                                    : " ";
            } else if (random() % 4 == 0) {
                book.faulty += random() % 2 == 0 ? "\t" : "\t "; // an indented line
            }
            book.meant += meant;
            bool apart = book.faulty.empty() || book.faulty.back() == ' ' ||
                         book.faulty.back() == '\t' || book.faulty.back() == '\n';
            if (apart && ply % 2 == 0 && random() % 4 == 0) // a move number before white's move
                book.faulty += std::to_string(ply / 2 + 1) + (random() % 2 == 0 ? ". " : ".");
            book.faulty += written;
            if (line_break) {
                book.meant += meant_end;
                book.faulty += (random() % 3 == 0 ? " " : "") + line_end;
            }
            plain_before = plain;
            make_move(&board, move);
        }
        bool last = opening + 1 == openings;
        book.meant.append(meant_end).append("!").append(meant_end);
        int close = static_cast<int>(random() % 4);
        if (last && close == 0)
            book.faulty += line_end + "!";
        else if (!last || close == 1)
            book.faulty.append(line_end).append("!").append(line_end);
        else if (close == 2)
            book.faulty += line_end;
        if (!last && random() % 3 == 0) {
            book.meant.append("! a comment").append(meant_end).append(meant_end);
            book.faulty.append("! a comment").append(line_end).append(line_end);
        }
    }
    return book;
}

std::vector<Diagnostic> check_of(const std::string &book, CheckSummary *summary)
{
    std::vector<Diagnostic> found;
    // The book is looked at as unsigned bytes, so bytes above 127, as in the byte order mark, do
    // not turn negative.
    check_book(reinterpret_cast<const unsigned char *>(book.data()), book.size(), &found, summary);
    return found;
}

// Fixed, a generated book converts to the image of the book meant, check
// finds in it what it finds in the book meant, and fixing it again
// changes nothing.
TEST(BookFix, GeneratedBooksComeOutAsMeant)
{
    std::mt19937 random(2026);
    for (int round = 0; round < 300; ++round) {
        GeneratedBook book = generated_book(random);
        // The faulty text is what reproduces a failure, so it is printed with it.
        SCOPED_TRACE(book.faulty);
        BookFix fix = fix_book(book.faulty, FixOptions{});
        bytes meant_image, fixed_image;
        // Stops the test at once if a book does not convert, since comparing images would then
        // mean nothing.
        ASSERT_EQ(convert_in_memory(to_bytes(book.meant), &meant_image), read_ok);
        ASSERT_EQ(convert_in_memory(to_bytes(fix.fixed), &fixed_image), read_ok);
        // Images are compared instead of texts because one move can be written in two right ways:
        // the book meant says "o-o" where fix turns "e1h1" into "e1g1".
        EXPECT_EQ(to_hex(fixed_image), to_hex(meant_image));
        // The openings that fix_book hands back must agree with its text: an image built straight
        // from them has to equal the one converted from the book.
        EXPECT_EQ(to_hex(image_of_openings(fix.openings)), to_hex(meant_image));
        CheckSummary meant_summary, fixed_summary;
        std::vector<Diagnostic> meant_found = check_of(book.meant, &meant_summary);
        std::vector<Diagnostic> fixed_found = check_of(fix.fixed, &fixed_summary);
        EXPECT_EQ(format_summary("b", fixed_summary), format_summary("b", meant_summary));
        // Every game is played with legal moves from the start position, so check has nothing to
        // warn of once the faults are gone.
        EXPECT_EQ(fixed_summary.warnings + fixed_summary.illegal_moves, 0);
        // Only the number of findings is compared; their columns may differ where castling is
        // written as "e1g1" in one book and "o-o" in the other.
        EXPECT_EQ(fixed_found.size(), meant_found.size());
        EXPECT_EQ(fix_fault(to_bytes(book.faulty)), "");
        // One failing round is enough to look into; the rounds after it would mostly bury its
        // output.
        if (HasFailure())
            break;
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Both commands end to end

struct CommandCase {
    const char *name;
    std::string book;  // kelvaran.book, if not empty
    std::string games; // match.pgn, if not empty
    // The command comes first, then its options and files, named relative to the sandbox.
    std::vector<std::string> args;
    std::string out;
    std::string err;
    // For fix, 1 goes with warnings left in the book, not with changes made, and 0 with none left.
    // 2 stands for wrong usage or a file that cannot be read or written.
    int exit_status;
    std::string book_after;       // kelvaran.book afterwards
    // Empty by default, so rows without a second output file leave both fields off and no such
    // file is expected.
    std::string other = "";       // a file named by -o: its name
    std::string other_after = ""; // and its bytes
};

// Holds a misspelled move, a space before a line that goes on, CR LF line ends, a lone x that fix
// has no single reading for, and a last line with neither a line end nor a closing line.
const std::string faulty = "E2-E4 e7e5 \r\ng1f3\r\n!\r\nd2d4 x d7d5\r\n!\r\nc2c4";
const std::string mended = "e2e4 e7e5\r\ng1f3\r\n!\r\nd2d4 x d7d5\r\n!\r\nc2c4\r\n!\r\n";
const std::string fix_messages =
    "kelvaran.book:1:1: fixed: 'E2-E4' -> 'e2e4'\n"
    "kelvaran.book:1:11: fixed: ' ' -> ''\n"
    "kelvaran.book:6:5: fixed: '' -> '\\x0d\\x0a!\\x0d\\x0a'\n"
    "kelvaran.book:4:6: warning: single character 'x' ends the opening and drops the rest of the "
    "line\n";

std::string game(const char *white, const char *black, const char *result, const char *moves)
{
    // The result is written twice, as PGN has it: in the tag and after the moves. Starting from a
    // std::string makes each + join text; two plain literals could not be added.
    return std::string("[White \"") + white + "\"] [Black \"" + black + "\"] [Result \"" + result +
           "\"] " + moves + " " + result + "\n";
}

// Kel loses the c5 line three times in four, scores 50% on the e5 line,
// and loses twice after leaving the book at 1.d4.
const std::string prune_book_text = "! my lines\ne2e4 e7e5 g1f3\n!\ne2e4 c7c5\n! sicilian\n\n"
                                    "d2d4 d7d5\n!\ne2e4 c7c5\n!\n";
// Four games go 1. e4 c5: Kel loses two as White and one as Black and wins one, so 1 of 4 gives
// the 25.0% in the notes. The e5 line has one win and one loss, 50%, and the two games with 1. d4
// are both lost.
const std::string match =
    game("Kel", "Opp", "0-1", "1. e4 c5 2. Nf3") + game("Kel", "Opp", "0-1", "1. e4 c5 2. Nc3") +
    game("Opp", "Kel", "1-0", "1. e4 c5") + game("Kel", "Opp", "1-0", "1. e4 c5 2. c3") +
    game("Kel", "Opp", "1-0", "1. e4 e5 2. Nf3") +
    game("Kel", "Opp", "0-1", "1. e4 e5 2. Nf3 Nc6") + game("Kel", "Opp", "0-1", "1. d4 Nf6") +
    game("Kel", "Opp", "0-1", "1. d4 e6");
// A removed opening takes the line that closes it along, even one with text such as "! sicilian".
// The blank line after it stays, and so does the comment at the top.
const std::string pruned = "! my lines\ne2e4 e7e5 g1f3\n!\n\nd2d4 d7d5\n!\n";
const std::string prune_notes =
    "kelvaran.book:2:1: note: not removed: 4 games, 1 won, 0 drawn, 3 lost, 25.0% after ply 1, "
    "where the games left the book: a position, not an opening\n"
    "kelvaran.book:4:1: note: removed: 4 games, 1 won, 0 drawn, 3 lost, 25.0%\n"
    "kelvaran.book:7:1: note: not removed: 2 games, 0 won, 0 drawn, 2 lost, 0.0% after ply 1, "
    "where the games left the book: a position, not an opening\n"
    "kelvaran.book:9:1: note: removed: 4 games, 1 won, 0 drawn, 3 lost, 25.0%\n";

// The text with CR LF line ends.
std::string crlf(const std::string &text)
{
    // Expects line feeds alone in the text; a CR LF already there would come out with two carriage
    // returns.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const CommandCase command_cases[] = {
    {"fix_in_place", faulty, "", {"fix"}, "", fix_messages, 1, mended},
    {"fix_diff_writes_nothing",
     faulty,
     "",
     {"fix", "--diff"},
     "--- kelvaran.book\n+++ kelvaran.book\n@@ -1,6 +1,7 @@\n-E2-E4 e7e5 \r\n+e2e4 e7e5\r\n "
     "g1f3\r\n !\r\n d2d4 x d7d5\r\n !\r\n-c2c4\n\\ No newline at end of file\n+c2c4\r\n+!\r\n",
     fix_messages,
     1,
     faulty},
    {"fix_to_another_file",
     faulty,
     "",
     {"fix", "-o", "out.book"},
     "",
     fix_messages.substr(0, fix_messages.rfind("kelvaran.book:4:6")) + "out" +
         fix_messages.substr(fix_messages.rfind(".book:4:6")),
     1,
     faulty,
     "out.book",
     mended},
    {"fix_keep_image",
     faulty,
     "",
     {"fix", "--keep-image"},
     "",
     "kelvaran.book:1:1: fixed: 'E2-E4' -> 'e2e4'\n"
     "kelvaran.book:1:10: warning: line ends with a space, which ends the opening here; the next "
     "line starts a new one\n"
     "kelvaran.book:4:6: warning: single character 'x' ends the opening and drops the rest of the "
     "line\n"
     "kelvaran.book:6:1: warning: 1 move after the last stored opening is dropped: nothing closes "
     "them (end the opening with a '!' line)\n",
     1,
     "e2e4 e7e5 \r\ng1f3\r\n!\r\nd2d4 x d7d5\r\n!\r\nc2c4"},
    {"fix_of_a_fixed_book_changes_nothing",
     mended.substr(0, 18) + "c2c4\r\n!\r\n",
     "",
     {"fix"},
     "",
     "",
     0,
     mended.substr(0, 18) + "c2c4\r\n!\r\n"},
    {"fix_missing_book",
     "",
     "",
     {"fix"},
     "",
     "booktool: cannot read kelvaran.book: No such file or directory\n",
     2,
     ""},
    // A command that edits text refuses what is no text book, and says
    // what it is and what to use.
    {"fix_an_image",
     std::string("\x00\x01\x0c\x1c\x00\x00", 6),
     "",
     {"fix"},
     "",
     "booktool: kelvaran.book is an image, not a text book (booktool dump writes its book)\n",
     2,
     std::string("\x00\x01\x0c\x1c\x00\x00", 6)},
    {"fix_a_damaged_image",
     std::string("\x00\x02\x0c\x1c\x00\x00", 6),
     "",
     {"fix", "-o", "out.book"},
     "",
     "booktool: kelvaran.book is a damaged image: offset 6: image ends after 1 of 2 runs\n",
     2,
     std::string("\x00\x02\x0c\x1c\x00\x00", 6)},
    {"fix_pgn_games",
     "[Event \"x\"]\n1. e4 *\n",
     "",
     {"fix"},
     "",
     "booktool: kelvaran.book holds PGN games, not a text book (booktool import makes a book of "
     "them)\n",
     2,
     "[Event \"x\"]\n1. e4 *\n"},
    {"fix_binary_data",
     std::string("\x7f"
                 "ELF\x02\x01\x01\x00",
                 8),
     "",
     {"fix"},
     "",
     "booktool: kelvaran.book is neither a text book nor an image: binary data, a 0 byte at "
     "offset 7\n",
     2,
     std::string("\x7f"
                 "ELF\x02\x01\x01\x00",
                 8)},
    {"prune_an_image",
     std::string("\x00\x01\x0c\x1c\x00\x00", 6),
     "[White \"Kel\"]\n1. e4 *\n",
     {"prune", "--engine", "Kel", "match.pgn"},
     "",
     "booktool: kelvaran.book is an image, not a text book (booktool dump writes its book)\n",
     2,
     std::string("\x00\x01\x0c\x1c\x00\x00", 6)},
    {"fix_cannot_write",
     faulty,
     "",
     {"fix", "-o", "no/such/dir/out.book"},
     "",
     "booktool: cannot write no/such/dir/out.book: No such file or directory\n",
     2,
     faulty},
    {"prune",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"},
     "",
     prune_notes,
     0,
     pruned},
    {"prune_diff",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "--min-games", "2", "--diff", "match.pgn"},
     "--- kelvaran.book\n+++ kelvaran.book\n@@ -1,10 +1,6 @@\n ! my lines\n e2e4 e7e5 g1f3\n !\n"
     "-e2e4 c7c5\n-! sicilian\n \n d2d4 d7d5\n !\n-e2e4 c7c5\n-!\n",
     prune_notes,
     0,
     prune_book_text},
    {"prune_a_crlf_book_to_another_file",
     "\xef\xbb\xbf" + crlf(prune_book_text),
     match,
     {"prune", "--engine", "Kel", "--min-games", "2", "-o", "out.book", "match.pgn"},
     "",
     prune_notes,
     0,
     "\xef\xbb\xbf" + crlf(prune_book_text),
     "out.book",
     "\xef\xbb\xbf" + crlf(pruned)},
    {"prune_the_first_opening_keeps_the_byte_order_mark",
     "\xef\xbb\xbf"
     "e2e4 c7c5\n!\ne2e4 e7e5 g1f3\n!\n",
     game("Kel", "Opp", "0-1", "1. e4 c5 2. Nf3") + game("Kel", "Opp", "0-1", "1. e4 c5 2. Nc3") +
         game("Kel", "Opp", "1-0", "1. e4 e5 2. Nf3"),
     {"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"},
     "",
     "kelvaran.book:1:1: note: removed: 2 games, 0 won, 0 drawn, 2 lost, 0.0%\n"
     "kelvaran.book:3:1: note: not removed: 2 games, 0 won, 0 drawn, 2 lost, 0.0% after ply 1, "
     "where the games left the book: a position, not an opening\n",
     0,
     "\xef\xbb\xbf"
     "e2e4 e7e5 g1f3\n!\n"},
    {"prune_nothing_below_the_bar",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "--below", "20", "--min-games", "3", "match.pgn"},
     "",
     "",
     0,
     prune_book_text},
    {"prune_needs_an_engine",
     prune_book_text,
     match,
     {"prune", "match.pgn"},
     "",
     usage_error_of("prune", "needs --engine NAME"),
     2,
     prune_book_text},
    {"prune_standard_input_twice",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "-f", "-", "-"},
     "",
     usage_error_of("prune", "standard input (-) is named 2 times, and can be read only once"),
     2,
     prune_book_text},
    {"prune_percentage_above_100",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "--below", "101", "match.pgn"},
     "",
     usage_error_of("prune", "--below needs a percentage from 0 to 100, not '101'"),
     2,
     prune_book_text},
    {"prune_percentage_below_0",
     prune_book_text,
     match,
     {"prune", "--engine", "Kel", "--below", "-5", "match.pgn"},
     "",
     usage_error_of("prune", "--below needs a percentage from 0 to 100, not '-5'"),
     2,
     prune_book_text},
    // Nine unfinished games are not scored: with the loss they are not the
    // ten games --min-games asks for.
    {"prune_unfinished_games_not_counted_toward_min_games",
     prune_book_text,
     game("Kel", "Opp", "0-1", "1. e4 c5 2. Nf3") +
         [] {
             std::string unfinished;
             for (int i = 0; i < 9; ++i)
                 unfinished += game("Kel", "Opp", "*", "1. e4 c5 2. Nf3");
             return unfinished;
         }(),
     {"prune", "--engine", "Kel", "match.pgn"},
     "",
     "",
     0,
     prune_book_text},
    // Games left out on purpose are counted by their reason, with no
    // warning and no change of the exit status; a fault is a warning.
    {"prune_left_out_games_counted_a_fault_warned",
     prune_book_text,
     match + game("Kel", "Opp", "1-0", "") +
         "[White \"Kel\"] [Black \"Opp\"] [Variant \"Atomic\"] 1. e4 c5 1-0\n" +
         "[White \"Kel\"] [Black \"Opp\"] [FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"] 1. Kd2 1-0\n",
     {"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"},
     "",
     prune_notes + "prune: left out 3 games (1 with no moves, 1 of another variant, 1 from a "
                   "position not in the book)\n",
     0,
     pruned},
    {"prune_fault_warned_exit_1",
     prune_book_text,
     match + game("Kel", "Opp", "1-0", "1. e4 Ke7"),
     {"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"},
     "",
     "match.pgn:9:50: warning: game 9 skipped: 1...Ke7 is illegal: no black king can move to "
     "e7\n" +
         prune_notes,
     1,
     pruned},
    {"prune_engine_names_that_hold_it_offered",
     prune_book_text,
     match,
     {"prune", "--engine", "kel", "match.pgn"},
     "",
     "booktool: no game in the files was played by 'kel'; did you mean 'Kel'?\n",
     1,
     prune_book_text},
    {"prune_engine_that_played_no_game",
     prune_book_text,
     match,
     {"prune", "--engine", "Nobody", "match.pgn"},
     "",
     "booktool: no game in the files was played by 'Nobody'\n",
     1,
     prune_book_text},
    {"prune_unreadable_games",
     prune_book_text,
     "",
     {"prune", "--engine", "Kel", "none.pgn"},
     "",
     "booktool: cannot read none.pgn: No such file or directory\n",
     2,
     prune_book_text},
};

TEST(FixAndPruneCli, Commands)
{
    for (const CommandCase &c : command_cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (!c.book.empty())
            write_file(box.path("kelvaran.book"), c.book);
        if (!c.games.empty())
            write_file(box.path("match.pgn"), c.games);
        RunResult result = box.run(booktool_command(c.args));
        expect_run(result, c.out, c.err, c.exit_status);
        if (!c.book.empty()) {
            EXPECT_EQ(read_file(box.path("kelvaran.book")), c.book_after);
        }
        if (!c.other.empty()) {
            EXPECT_EQ(read_file(box.path(c.other)), c.other_after);
        }
        std::vector<std::string> expected_files;
        for (const char *name : {"kelvaran.book", "match.pgn"})
            if (!(std::string(name) == "kelvaran.book" ? c.book : c.games).empty())
                expected_files.push_back(name);
        if (!c.other.empty())
            expected_files.push_back(c.other);
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(box.files(), expected_files); // no temporary file left behind
    }
}

// A pruned book's results on the same games list no opening's row below
// the bar with enough games.
// In place, the book stays the file it was: its owner and group kept, a
// book with other hard links or one that is read-only refused as an
// editor refuses it, nothing written.
TEST(FixAndPruneCli, InPlaceTheFileStaysTheFile)
{
    const std::vector<std::vector<std::string>> commands = {
        {"fix"}, {"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"}};
    for (const std::vector<std::string> &command : commands) {
        SCOPED_TRACE(command[0]);
        const std::string book = command[0] == "fix" ? faulty : prune_book_text;
        Sandbox box;
        write_file(box.path("match.pgn"), match);
        const std::string path = box.path("kelvaran.book");

        write_file(path, book);
        ASSERT_EQ(link(path.c_str(), box.path("other.book").c_str()), 0);
        RunResult linked = box.run(booktool_command(command));
        EXPECT_EQ(linked.err, "booktool: kelvaran.book has 2 hard links, whose other names would "
                              "keep the old file: nothing is written\n");
        EXPECT_EQ(linked.exit_status, 2);
        EXPECT_EQ(read_file(box.path("other.book")), book);
        ASSERT_EQ(unlink(box.path("other.book").c_str()), 0);

        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        RunResult read_only = box.run(booktool_command(command));
        EXPECT_EQ(read_only.err, "booktool: kelvaran.book is read-only: nothing is written\n");
        EXPECT_EQ(read_only.exit_status, 2);
        EXPECT_EQ(read_file(path), book);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);

        // Another owner can be kept only by root; the group, by a member.
        struct stat before, after;
        bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        RunResult edited = box.run(booktool_command(command));
        EXPECT_NE(read_file(path), book) << edited.err;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(box.files(), (std::vector<std::string>{"kelvaran.book", "match.pgn"}));
    }
}

// A book read from a named pipe has no file to mend: fix refuses to
// edit it in place and writes nothing into the pipe, where a reader
// would take the fixed book for what came next.
TEST(FixAndPruneCli, InPlaceOnlyARegularFile)
{
    if (under_runner())
        GTEST_SKIP() << "named pipes do not pass through the runner";
    Sandbox box;
    const std::string pipe = box.path("pipe.book");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The feeder writes the book, then reads what booktool writes back,
    // until the pipe's last writer (booktool's, or the test's own once
    // booktool is done) closes it.
    std::string written_back;
    std::thread feeder([&] {
        int out = open(pipe.c_str(), O_WRONLY);
        if (out < 0)
            return;
        (void)!write(out, faulty.data(), faulty.size());
        close(out);
        int in = open(pipe.c_str(), O_RDONLY);
        char chunk[4096];
        for (ssize_t got; in >= 0 && (got = read(in, chunk, sizeof chunk)) > 0;)
            written_back.append(chunk, static_cast<std::size_t>(got));
        if (in >= 0)
            close(in);
    });
    RunResult result = box.run(booktool_command({"fix", "pipe.book"}));
    // Wakes the feeder's open for reading where booktool wrote nothing.
    int last = -1;
    for (int tries = 0; last < 0 && tries < 1000; ++tries) {
        last = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (last < 0)
            usleep(1000);
    }
    if (last >= 0)
        close(last);
    feeder.join();
    EXPECT_EQ(result.err,
              "booktool: pipe.book is not a regular file, to be edited in place: nothing is "
              "written\n");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(written_back, "");
}

// A pruned book's results on the same games list no opening's row below
// the bar with enough games.
TEST(FixAndPruneCli, ResultsOfAPrunedBook)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), prune_book_text);
    write_file(box.path("match.pgn"), match);
    // Prunes in place, so the results command below reads the book that this run wrote.
    RunResult pruned_run =
        box.run(booktool_command({"prune", "--engine", "Kel", "--min-games", "2", "match.pgn"}));
    ASSERT_EQ(pruned_run.exit_status, 0);
    RunResult results =
        box.run(booktool_command({"results", "--engine", "Kel", "--min-games", "2", "match.pgn"}));
    // The rows at 0.0% and 25.0% are positions where games left the book, not openings, so prune
    // keeps them; the one opening listed scores 50.0%. The 2, 4 and 2 games make up all 8 of the
    // match. Lines are counted in the pruned book.
    EXPECT_EQ(results.out,
              "line            games   won drawn  lost  score unfinished as     moves\n"
              "kelvaran.book:5     2     0     0     2   0.0%          0 white  1.d4 (left the "
              "book after ply 1)\n"
              "kelvaran.book:2     4     1     0     3  25.0%          0 both   1.e4 (left the "
              "book after ply 1)\n"
              "kelvaran.book:2     2     1     0     1  50.0%          0 white  1.e4 e5 2.Nf3\n"
              "no line: 0 games matched no book line, 0 self-play games not scored\n");
}

// Read from standard input, the fixed book goes to standard output.
TEST(FixAndPruneCli, FixOfStandardInput)
{
    Sandbox box;
    write_file(box.path("in.book"), "E2E4\n!\n");
    // The messages name the book <stdin>, as there is no file name to give.
    RunResult result = box.run(booktool_command({"fix", "-"}), 0, box.path("in.book"));
    EXPECT_EQ(result.out, "e2e4\n!\n");
    EXPECT_EQ(result.err, "<stdin>:1:1: fixed: 'E2E4' -> 'e2e4'\n");
    // A change was made but no finding is left, so the status is 0.
    EXPECT_EQ(result.exit_status, 0);
}

} // namespace
