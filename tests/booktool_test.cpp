// booktool: image checking and dumping, book checking, and the program
// end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "booktool/lib/check/book_check.h"
#include "tests/support/book_test_support.h"
#include "booktool/lib/book/image.h"
#include "tests/sandbox.h"
#include "chess/board.h"
#include "chess/notation.h"
#include "chess/position_key.h"

namespace {

using namespace std::string_literals;

// One image and the verdict expected of the parser. The offset and text of the fault count only in
// rows whose status is image_bad; the others carry 0 and an empty string as fillers.
struct ImageCase {
    const char *name;
    std::string image; // hex
    image_status status;
    std::size_t fault_offset;
    std::string fault;
};

// Offsets count bytes from the start of the image, the count word included. In
// fewer_runs_than_counted the runs are 0c1c 0000 and a bare 0000, which end at 2 + 4 + 2 = 8, the
// length of the image, with the third run still due. In odd_length the run also lacks its end, but
// the lone byte at offset 4 is what gets reported. A single byte is odd too, yet it is reported as
// shorter than the count word.
const ImageCase image_cases[] = {
    {"empty_book", "0000", image_ok, 0, ""},
    {"two_runs", "0002 0b1b 0000 0c1c 3424 0000", image_ok, 0, ""},
    {"empty_run", "0001 0000", image_ok, 0, ""},
    {"no_book", "ffff", image_no_book, 0, ""},
    {"no_bytes", "", image_bad, 0, "image of 0 bytes is shorter than its count word"},
    {"one_byte", "00", image_bad, 0, "image of 1 bytes is shorter than its count word"},
    {"odd_length", "0001 0c1c 00", image_bad, 4, "odd length: a lone byte after the last word"},
    {"square_above_63", "0001 0c40 0000", image_bad, 3, "square byte 64 above 63"},
    {"from_square_above_63", "0001 ff1c 0000", image_bad, 2, "square byte 255 above 63"},
    {"fewer_runs_than_counted", "0003 0c1c 0000 0000", image_bad, 8,
     "image ends after 2 of 3 runs"},
    {"run_without_its_end", "0001 0c1c", image_bad, 4, "image ends after 0 of 1 runs"},
    {"bytes_after_the_last_run", "0001 0c1c 0000 0b1b", image_bad, 6,
     "bytes after the last of 1 runs"},
    {"bytes_after_no_book", "ffff 0000", image_bad, 2,
     "bytes after the count -1, which records that no book was read"},
    {"negative_count", "fffe", image_bad, 0, "negative count -2"},
};

// Parses the hex of each row and compares the status, so image_no_book is held apart from both a
// good image and a bad one.
TEST(ImageDump, ChecksTheImage)
{
    for (const ImageCase &c : image_cases) {
        SCOPED_TRACE(c.name);
        bytes image = from_hex(c.image);
        std::vector<image_run> runs;
        ImageFault fault;
        EXPECT_EQ(parse_book_image(image.data(), image.size(), &runs, &fault), c.status);
        // Good and no-book images have no fault to describe, so the fault is not looked at for
        // them.
        if (c.status == image_bad) {
            EXPECT_EQ(fault.offset, c.fault_offset);
            EXPECT_EQ(fault.text, c.fault);
        }
    }
}

// The dump reverses the runs, because the image holds the newest opening first and the text must
// list the oldest first to convert back to the same image.
TEST(ImageDump, PrintsTheBookInBookOrder)
{
    // A square is file + 8 * rank, both from 0: e2 is 4 + 8 = 12 = 0c and e4 is 4 + 24 = 28 = 1c,
    // so 0c1c prints as e2e4. The three runs are an empty one, the castling pair 0406 3c3e, and
    // eleven moves. The eleven come out first, ten on a line with h6e8 alone on the next. The
    // empty run comes out last as a1a1, since a closing line without moves would store no opening.
    bytes image = from_hex("0003 0000 0406 3c3e 0000 0c1c 3424 0615 392a 0521 3028 2118 0605 "
                           "3d34 0704 2f3c 0000");
    std::vector<image_run> runs;
    ImageFault fault;
    ASSERT_EQ(parse_book_image(image.data(), image.size(), &runs, &fault), image_ok);
    EXPECT_EQ(book_text_of_runs(runs), "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g1f1 f8e7 h1e1\n"
                                       "h6e8\n"
                                       "!\n"
                                       "e1g1 e8g8\n"
                                       "!\n"
                                       "a1a1\n"
                                       "!\n");
}

// Compares images and not texts, because the dump may spell a book differently: O-O comes back as
// e1g1, and moves lost after a 0 word do not come back at all.
TEST(ImageDump, RoundTripGivesTheSameImage)
{
    // The books cover no opening at all, a 0 word in first and in last place, lenient notation, a
    // token that names no square, moves that are illegal in chess, an opening split by a trailing
    // space, and a line of 50 leading spaces before eleven moves.
    const std::string books[] = {
        "",
        "e2e4 e7e5\n!\nd2d4\n!\n",
        "a1a1 e2e4\n!\ne2e4 a1a1\n!\n",
        "o-o o-o-o O-O e2-e4 Nf3\n!\nc2c4 c7c5 c1c3 h8h7 a8h1\n!\n",
        "e2e4 \n\n\ne7e5 x d2d4\r\n! x\n",
        std::string(50, ' ') + "b1c3 g8f6 b1c3 g8f6 b1c3 g8f6 b1c3 g8f6 b1c3 g8f6 b1c3\n!\n",
    };
    for (const std::string &book : books) {
        SCOPED_TRACE(book);
        // Convert, dump, convert again: the same image, byte for byte.
        bytes image;
        ASSERT_EQ(convert_in_memory(to_bytes(book), &image), read_ok);
        EXPECT_EQ(round_trip_fault(image), "");
    }
}

// Everything `booktool check` prints for a book, the summary line aside.
std::string check_output(const std::string &book, CheckSummary *summary)
{
    bytes data = to_bytes(book);
    std::vector<Diagnostic> diagnostics;
    check_book(data.data(), data.size(), &diagnostics, summary);
    // The name b becomes the start of each expected line, as in b:line:column: kind: text.
    return format_diagnostics("b", diagnostics);
}

// One book with the exact text check prints for it. The field warnings counts neither notes nor
// illegal moves, although an illegal move is also printed with the word warning; the
// lenient_notation row has output and still expects 0.
struct CheckCase {
    const char *name;
    std::string book;
    std::string output;
    long warnings;
};

const CheckCase check_cases[] = {
    {"clean_book", "! Ruy Lopez\ne2e4 e7e5 g1f3\n!\n\nd2d4 d7d5\n! x\n", "", 0},
    {"unclosed_moves_at_the_end", "e2e4\n!\nd2d4 d7d5\nc2c4",
     "b:3:1: warning: 3 moves after the last stored opening are dropped: nothing closes them "
     "(end the opening with a '!' line)\n",
     1},
    {"last_bang_without_line_feed", "e2e4\n!",
     "b:1:1: warning: 1 move after the last stored opening is dropped: the last '!' line has "
     "no line feed after it\n",
     1},
    {"last_single_character_without_line_feed", "e2e4\nx",
     "b:1:1: warning: 1 move after the last stored opening is dropped: the single character "
     "'x' at the end has no line feed after it, so it closes nothing\n",
     1},
    {"last_line_ends_in_a_space_without_line_feed", "e2e4 e7e5 ",
     "b:1:1: warning: 2 moves after the last stored opening are dropped: the space that ends "
     "the last line has no line feed after it, so it closes nothing\n",
     1},
    {"trailing_space", "e2e4 e7e5  \r\ng1f3\n!\n",
     "b:1:10: warning: line ends with a space, which ends the opening here; the next line "
     "starts a new one\n",
     1},
    {"line_of_spaces_is_a_blank_line", "e2e4\n   \n", "", 0},
    {"single_character_mid_line", "e2e4 x e7e5\n!\n",
     "b:1:6: warning: single character 'x' ends the opening and drops the rest of the line\n", 1},
    {"single_character_first_with_more_after", "x e2e4\n",
     "b:1:1: warning: single character 'x' ends the opening and drops the rest of the line\n", 1},
    {"single_character_alone_on_its_line", "e2e4\nx\n", "", 0},
    {"bang_after_moves", "e2e4 e7e5 !comment g1f3\n!\n",
     "b:1:11: warning: '!' after moves ends the opening and drops the rest of the line\n", 1},
    {"tab_inside_a_token", "e2e4\te7e5 e7e5\n!\n",
     "b:1:1: warning: tab inside the token 'e2e4\\x09e7e5': only spaces and line feeds "
     "separate moves, so this reads as one move\n",
     1},
    {"no_square", "e2e4 e7e5 Sicilian d7d5\n!\n",
     "b:1:11: warning: 'Sicilian' names no two squares: stored as 0, which ends this opening's "
     "run; the moves after it are lost\n",
     1},
    // A token in SAN: the move it names where the position has one, else
    // why not, as probe says it.
    {"san_names_its_move", "e2e4 e7e5 Nf3 Nc6\n!\n",
     "b:1:11: warning: 'Nf3' names no two squares, though as SAN it is g1f3 here: stored as 0, "
     "which ends this opening's run; the moves after it are lost; write g1f3 (and 1 more like it "
     "in this opening)\n",
     1},
    {"san_pawn_promotion", "e2e4 d7d5 e4d5 c7c6 d5c6 d8d7 c6b7 d7d6 bxa8=Q\n!\n",
     "b:1:41: warning: 'bxa8=Q' names no two squares, though as SAN it is b7a8q here: stored as "
     "0, which ends this opening's run; the moves after it are lost; write b7a8q\n",
     1},
    {"san_ambiguous", "d2d4 g8f6 g1f3 e7e6 Nd2\n!\n",
     "b:1:21: warning: 'Nd2' names no two squares: stored as 0, which ends this opening's run; "
     "the moves after it are lost; as SAN, white knights on b1 and f3 can both move to d2\n",
     1},
    {"san_illegal", "e2e4 Nf3 d7d5\n!\n",
     "b:1:6: warning: 'Nf3' names no two squares: stored as 0, which ends this opening's run; "
     "the moves after it are lost; as SAN, no black knight can move to f3\n",
     1},
    // A move number is no move: alone it is to be deleted; before a move,
    // the move after it is read as SAN.
    {"move_numbers", "1. e4 e5 2. Nf3\n!\n",
     "b:1:1: warning: '1.' is a move number, which the converter reads as a move: stored as 0, "
     "which ends this opening's run; the moves after it are lost; delete it (and 4 more like it "
     "in this opening)\n",
     1},
    {"move_number_before_its_move", "1.e4 e5\n!\n",
     "b:1:1: warning: '1.e4' names no two squares, though as SAN it is e2e4 here: stored as 0, "
     "which ends this opening's run; the moves after it are lost; write e2e4 (and 1 more like it "
     "in this opening)\n",
     1},
    {"tab_before_a_move", "\td2d4 d7d5\n!\n",
     "b:1:1: warning: '\\x09d2d4' names no two squares: stored as 0, which ends this opening's "
     "run; the moves after it are lost\n"
     "b:1:1: warning: '\\x09d2d4' starts with a tab, which the converter reads as part of the "
     "move: only spaces and line feeds separate moves\n",
     2},
    {"a1a1", "a1a1\n!\n",
     "b:1:1: warning: a1a1 is the word 0: it ends this opening's run; the moves after it are "
     "lost\n",
     1},
    {"ctrl_z_before_the_end",
     "e2e4\n!\n\x1a"
     "d2d4\n!\n",
     "b:3:1: warning: Ctrl-Z ends the book here: the 7 bytes after it are ignored\n", 1},
    {"ctrl_z_as_the_last_byte", "e2e4\n!\n\x1a", "", 0},
    {"lenient_notation", "E2E4 e7-e5 g1f3 b8c6 f1c4 g8f6 O-O\n!\n",
     "b:1:1: note: 'E2E4' read as e2e4 (lenient notation) (and 2 more like it in this "
     "opening)\n",
     0},
    // Places count neither a carriage return inside a line nor the
    // byte-order mark as a column.
    {"carriage_return_inside_a_line_is_no_column", "e2e4\r e7e5 x d2d4\n!\n",
     "b:1:11: warning: single character 'x' ends the opening and drops the rest of the line\n", 1},
    {"byte_order_mark_is_no_column",
     "\xef\xbb\xbf"
     "e2e4 x d2d4\n",
     "b:1:6: warning: single character 'x' ends the opening and drops the rest of the line\n", 1},
    {"places_in_a_crlf_book_as_in_its_lf_copy",
     "\xef\xbb\xbf"
     "e2e4\r\n!\r\nd2d4 x y\r\n",
     "b:3:6: warning: single character 'x' ends the opening and drops the rest of the line\n", 1},
};

// The output and the warning count of one row; returns the summary.
CheckSummary expect_check(const CheckCase &c)
{
    // Checks the text and the warnings only. The number of illegal moves is left to the caller,
    // since the two tables that share this helper expect different things of it.
    CheckSummary summary;
    EXPECT_EQ(check_output(c.book, &summary), c.output);
    EXPECT_EQ(summary.warnings, c.warnings);
    return summary;
}

// The moves replayed in these rows must be legal, because the loop expects no illegal move for any
// row. A new row with an illegal move belongs in one of the other tables.
TEST(BookCheck, CheckTable)
{
    for (const CheckCase &c : check_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_check(c).illegal_moves, 0);
    }
}

// Each book holds one illegal move; the replay of its opening stops there.
const CheckCase illegal_cases[] = {
    {"pawn_cannot_move_so", "e2e5 e7e5\n!\n",
     "b:1:1: warning: illegal move e2e5 (ply 1, white to move): the pawn on e2 cannot move to "
     "e5\n",
     0},
    {"wrong_side", "e2e4 d2d4\n!\n",
     "b:1:6: warning: illegal move d2d4 (ply 2, black to move): no black piece on d2\n", 0},
    {"castling_after_the_king_moved", "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 g1f3 g8f6 f1c4 f8c5 o-o\n!\n",
     "b:1:51: warning: illegal move e1g1 (ply 11, white to move): castling without the right: "
     "the king has moved (ply 3)\n",
     0},
    {"castling_through_check", "e2e4 b7b6 g1f3 c8a6 g2g3 e7e6 f1g2 d7d6 O-O\n!\n",
     "b:1:41: note: 'O-O' read as e1g1 (lenient notation)\n"
     "b:1:41: warning: illegal move e1g1 (ply 9, white to move): castling through check\n",
     0},
    {"leaves_the_king_in_check", "e2e4 f7f6 d1h5 a7a6 h5e8\n!\n",
     "b:1:16: warning: illegal move a7a6 (ply 4, black to move): it leaves the black king in "
     "check\n",
     0},
    {"each_opening_starts_afresh", "e2e4\n!\ne2e4 e7e5\n!\ne2e4 e2e4\n!\n",
     "b:5:6: warning: illegal move e2e4 (ply 2, black to move): no black piece on e2\n"
     "b:1:1: note: is the first 1 move of the opening at line 3\n",
     0},
    {"no_san_read_after_an_illegal_move", "e2e4 e2e4 Nf3\n!\n",
     "b:1:6: warning: illegal move e2e4 (ply 2, black to move): no black piece on e2\n"
     "b:1:11: warning: 'Nf3' names no two squares: stored as 0, which ends this opening's run; "
     "the moves after it are lost\n",
     1},
    {"nothing_after_a_0_word", "e2e4 a1a1 e2e4\n!\n",
     "b:1:6: warning: a1a1 is the word 0: it ends this opening's run; the moves after it are "
     "lost\n",
     1},
};

// Runs the same helper as CheckTable and then expects an illegal move where the row's text speaks
// of one. The column follows from the ply: moves of four letters and a space take five columns, so
// the castling at ply 11 stands at 10 * 5 + 1 = 51.
TEST(BookCheck, IllegalMoveTable)
{
    for (const CheckCase &c : illegal_cases) {
        SCOPED_TRACE(c.name);
        // One is enough, as the replay of an opening stops at its first illegal move and no row
        // has two openings that go wrong. The last row expects 0: a1a1 ends the run, so the second
        // e2e4, which would be illegal for Black, is not replayed.
        long illegal = c.output.find("illegal move") == std::string::npos ? 0 : 1;
        EXPECT_EQ(expect_check(c).illegal_moves, illegal) << "counted apart from the warnings";
    }
}

// Silent losses that check must report, and harmless places where it
// must stay quiet; each row with its exact output and counts.
struct FindingCase {
    // Unlike CheckCase, this states the number of illegal moves outright, because many of these
    // rows have a warning about the notation and an illegal move that follows from it.
    const char *name;
    std::string book;
    std::string output;
    long warnings;
    long illegal_moves;
};

const FindingCase finding_cases[] = {
    {"glued_moves", "e2e4e7e5 g1f3\n!\n",
     "b:1:1: warning: 'e2e4e7e5' reads as e2e4 and drops the rest, 'e7e5': only spaces and line "
     "feeds separate moves\n"
     "b:1:10: warning: illegal move g1f3 (ply 2, black to move): no black piece on g1\n",
     1, 1},
    {"glued_by_comma", "e2e4,e7e5\n!\n",
     "b:1:1: warning: 'e2e4,e7e5' reads as e2e4 and drops the rest, ',e7e5': only spaces and line "
     "feeds separate moves\n",
     1, 0},
    {"lone_cr_between_moves", "e2e4\re7e5 g1f3\n!\n",
     "b:1:1: warning: carriage return inside 'e2e4e7e5': the converter drops every carriage "
     "return, so 'e7e5' runs into this move and is lost; a book whose lines end in a lone carriage "
     "return (old Mac files) reads as one line: save it with LF or CR LF line ends\n"
     "b:1:10: warning: illegal move g1f3 (ply 2, black to move): no black piece on g1\n",
     1, 1},
    {"old_mac_book", "e2e4 e7e5\r!\rd2d4 d7d5\r!\r",
     "b:1:1: warning: 3 moves after the last stored opening are dropped: the book's lines end in "
     "lone carriage returns, which the converter drops, so no line feed closes them\n"
     "b:1:6: warning: carriage return inside 'e7e5!d2d4': the converter drops every carriage "
     "return, so '!d2d4' runs into this move and is lost; a book whose lines end in a lone "
     "carriage return (old Mac files) reads as one line: save it with LF or CR LF line ends\n",
     2, 0},
    {"cr_cr_lf_after_a_move", "e2e4 e7e5\r\r\ng1f3\r\r\n!\r\r\n",
     "b:1:6: warning: 'e7e5\\x0d': its line ends in CR CR LF (as when a file is converted twice), "
     "and the converter drops only the first carriage return, so the second is read as part of "
     "this move and dropped with what follows its squares; save the book with CR LF line ends\n",
     1, 0},
    {"cr_cr_lf_after_a_space_before_moves", "e2e4 e7e5 \r\r\ng1f3\r\n!\r\n",
     "b:1:10: warning: line ends with a space and CR CR LF (as when a file is converted twice): "
     "the converter drops only the first carriage return and reads the second as a single "
     "character, which ends the opening here; the next line starts a new one\n",
     1, 0},
    {"cr_cr_lf_after_a_space_before_a_bang", "e2e4 e7e5 \r\r\n!\r\r\n", "", 0, 0},
    {"cr_cr_lf_after_a_bang_after_moves", "e2e4 !\r\r\n", "", 0, 0},
    {"suffixes_are_harmless", "e2e4+ e7e5!? g1f3# b8c6?? f1b5!\n!\n", "", 0, 0},
    {"promotion_with_equals", "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8=N d7d6 a8b6\n!\n",
     "b:1:41: warning: 'b7a8=N' is an underpromotion: the image stores only the two squares, so "
     "the knight is lost\n",
     1, 0},
    {"promotion_letters", "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8k\n!\n",
     "b:1:41: warning: 'b7a8k': 'k' names no promotion piece (q, r, b or n); it is replayed as a "
     "queen\n",
     1, 0},
    {"promotion_then_junk", "e2e4 e7e5 e4e5qxyz\n!\n",
     "b:1:11: warning: 'e4e5qxyz' reads as e4e5 and drops the rest, 'qxyz': only spaces and line "
     "feeds separate moves\n"
     "b:1:11: warning: illegal move e4e5 (ply 3, white to move): the pawn on e4 cannot move to "
     "e5\n",
     1, 1},
    {"oops_is_castling", "oops\n!\n",
     "b:1:1: warning: 'oops' is read as short castling (e1g1): any token that starts with 'o' is "
     "short castling\n"
     "b:1:1: warning: illegal move e1g1 (ply 1, white to move): 'oops' was read as castling, which "
     "is not legal here\n",
     1, 1},
    {"opening_word_is_castling", "e2e4 opening\n!\n",
     "b:1:6: warning: 'opening' is read as short castling (e8g8): any token that starts with 'o' "
     "is short castling\n"
     "b:1:6: warning: illegal move e8g8 (ply 2, black to move): 'opening' was read as castling, "
     "which is not legal here\n",
     1, 1},
    {"long_castling_written_short", "o-o-0\n!\n",
     "b:1:1: warning: 'o-o-0' is read as short castling (e1g1): only a lower-case 'o' as fifth "
     "character makes long castling\n"
     "b:1:1: warning: illegal move e1g1 (ply 1, white to move): 'o-o-0' was read as castling, "
     "which is not legal here\n",
     1, 1},
    {"mixed_case_long_castling", "o-O-O\n!\n",
     "b:1:1: warning: 'o-O-O' is read as short castling (e1g1): only a lower-case 'o' as fifth "
     "character makes long castling\n"
     "b:1:1: warning: illegal move e1g1 (ply 1, white to move): 'o-O-O' was read as castling, "
     "which is not legal here\n",
     1, 1},
    {"fifth_o_is_long_castling", "e2e4 e7e5 e2e4o\n!\n",
     "b:1:11: warning: 'e2e4o' is read as long castling (e1c1): an 'o' as fifth character makes "
     "any token long castling\n"
     "b:1:11: warning: illegal move e1c1 (ply 3, white to move): 'e2e4o' was read as castling, "
     "which is not legal here\n",
     1, 1},
    {"trailing_space_before_bang", "e2e4 \n!\n", "", 0, 0},
    {"trailing_space_before_blank", "e2e4 \n\nd2d4\n!\n", "", 0, 0},
    {"trailing_space_at_the_end", "e2e4 e7e5 \n", "", 0, 0},
    {"trailing_space_before_moves", "e2e4 \ne7e5\n!\n",
     "b:1:5: warning: line ends with a space, which ends the opening here; the next line starts a "
     "new one\n"
     "b:2:1: warning: illegal move e7e5 (ply 1, white to move): no white piece on e7\n",
     1, 1},
    {"bang_alone_after_moves", "e2e4 e7e5 !\ng1f3\n!\n", "", 0, 0},
    {"single_char_at_line_end_before_bang", "e2e4 x\n!\n", "", 0, 0},
    {"single_char_at_line_end_before_moves", "e2e4 x\ne7e5\n!\n",
     "b:1:6: warning: single character 'x' ends the opening here; the next line starts a new one\n"
     "b:2:1: warning: illegal move e7e5 (ply 1, white to move): no white piece on e7\n",
     1, 1},
    {"tab_at_the_end", "e2e4\t\n!\n", "", 0, 0},
    {"empty_book", "", "", 0, 0},
    {"ctrl_z_one_byte_after", "e2e4\n!\n\x1az",
     "b:3:1: warning: Ctrl-Z ends the book here: the 1 byte after it is ignored\n", 1, 0},
    {"castling_after_the_rook_moved", "g2g3 g7g6 g1f3 g8f6 f1g2 f8g7 h1g1 e7e6 g1h1 e6e5 e1g1\n!\n",
     "b:1:51: warning: illegal move e1g1 (ply 11, white to move): castling without the right: "
     "the rook on h1 has moved (ply 7)\n",
     0, 1},
    {"castling_rook_captured", "b2b3 g7g6 c1b2 f8g7 b2g7 g8f6 g7h8 o-o\n!\n",
     "b:1:36: warning: illegal move e8g8 (ply 8, black to move): castling without the right: the "
     "rook on h8 was captured (ply 7)\n",
     0, 1},
};

// Compares text, warnings and illegal moves separately, so a finding that keeps its wording but
// moves from one count to the other still fails.
TEST(BookCheck, FindingTable)
{
    for (const FindingCase &c : finding_cases) {
        SCOPED_TRACE(c.name);
        CheckSummary summary;
        EXPECT_EQ(check_output(c.book, &summary), c.output);
        EXPECT_EQ(summary.warnings, c.warnings);
        EXPECT_EQ(summary.illegal_moves, c.illegal_moves);
    }
}

// A kind of finding repeated in one opening is reported once, with the
// count, so that the output stays proportional to what is worth reading.
TEST(BookCheck, RepeatsAreCountedOncePerOpening)
{
    std::string book;
    for (int i = 0; i < 90; ++i)
        book += "Nf3 ";
    book += "\n!\nNf3 a1a1\n!\n";
    CheckSummary summary;
    EXPECT_EQ(check_output(book, &summary),
              "b:1:1: warning: 'Nf3' names no two squares, though as SAN it is g1f3 here: stored "
              "as 0, which ends this opening's run; the moves after it are lost; write g1f3 (and "
              "89 more like it in this opening)\n"
              "b:3:1: warning: 'Nf3' names no two squares, though as SAN it is g1f3 here: stored "
              "as 0, which ends this opening's run; the moves after it are lost; write g1f3\n"
              "b:3:5: warning: a1a1 is the word 0: it ends this opening's run; the moves after it "
              "are lost\n");
    EXPECT_EQ(summary.warnings, 3);
}

// The second bang in a row closes nothing and adds no opening, and the last e2e4 is never closed,
// so two openings remain. Their moves are 2 + 3 = 5: a1a1 and the d7d5 after it count, although
// the image's run stops before them.
TEST(BookCheck, CountsAsTheConverterStores)
{
    CheckSummary summary;
    check_output("e2e4 e7e5\n!\n!\nd2d4 a1a1 d7d5\n! x\ne2e4", &summary);
    EXPECT_EQ(summary.openings, 2);
    EXPECT_EQ(summary.moves, 5);
}

TEST(BookCheck, LongOpeningsAndTooManyOpenings)
{
    std::string opening;
    // Four moves take both knights out and home again, so a hundred of them stay legal and leave
    // White to move for the last g1f3.
    const char *shuffle[] = {"g1f3 ", "g8f6 ", "f3g1 ", "f6g8 "};
    for (int i = 0; i < 100; ++i)
        opening += shuffle[i % 4];
    opening += "g1f3\n!\n";
    CheckSummary summary;
    // The note points at the first move past the limit of 99. Ninety-nine moves of five characters
    // come before it, so it stands at column 99 * 5 + 1 = 496.
    EXPECT_EQ(check_output(opening, &summary),
              "b:1:496: note: opening of 101 moves: a consumer built for the classic limit of 99 "
              "may not hold it\n");
    // A long opening earns a note, and notes do not raise the warning count.
    EXPECT_EQ(summary.warnings, 0);

    // 32,768 openings, no two alike: three moves to h8 from squares that
    // spell the opening's number.
    std::string book;
    // The from-squares are the digits of i in base 64, lowest first. The last digit reaches only
    // 32767 / 4096 = 7. For i = 65 the squares are b1, b1 and a1. Were two openings alike, the
    // second would be reported as a repeat and the single warning expected below would no longer
    // hold.
    for (int i = 0; i < 32768; ++i)
        book += square_name(i % 64) + "h8 " + square_name(i / 64 % 64) + "h8 " +
                square_name(i / 4096) + "h8\n!\n";
    CheckSummary many;
    std::string output = check_output(book, &many);
    // Their illegal first moves aside, that is the one warning.
    EXPECT_EQ(many.warnings, 1);
    EXPECT_NE(output.find("b:65535:1: warning: opening 32768: the book holds more than 32767 "
                          "openings, so bookconv refuses the whole book and leaves the image as "
                          "it was\n"),
              std::string::npos);
}

// Findings between openings, and notation the image cannot hold.
struct SharedCase {
    // One book, whether transpositions are asked for, and the counts expected. A repeat is also a
    // warning, while contained and transposed openings are notes and leave the warnings at 0.
    const char *name;
    std::string book;
    bool transpositions;
    std::string output;
    long repeated, contained, transposed, warnings, illegal_moves;
};

// Openings are compared as the image holds them, so e7e8q and e7e8 are the same. In the
// transposition rows g1f3 g8f6 g2g3 and g2g3 g8f6 g1f3 meet after ply 3, and a note is due only if
// the next moves differ; it points at the fourth move, column 3 * 5 + 1 = 16. An en passant square
// separates two positions only if a pawn can take there: after e2e4 g8f6 e4e5 d7d5 White can, but
// not once the black pawn has come by d7d6 and d6d5, so that row expects silence.
const SharedCase shared_cases[] = {
    {"repeat_names_the_first", "e2e4 e7e5\n!\nd2d4\n!\ne2e4 e7e5\n!\ne2e4 e7e5\n!\n", false,
     "b:5:1: warning: repeats the opening at line 1\n"
     "b:7:1: warning: repeats the opening at line 1\n",
     2, 0, 0, 2, 0},
    {"repeat_as_the_image_holds_it", "e7e8q\n!\ne7e8\n!\n", false,
     "b:1:1: warning: illegal move e7e8 (ply 1, white to move): no white piece on e7\n"
     "b:3:1: warning: illegal move e7e8 (ply 1, white to move): no white piece on e7\n"
     "b:3:1: warning: repeats the opening at line 1\n",
     1, 0, 0, 1, 2},
    {"first_moves_of_a_later_opening", "d2d4 d7d5\n!\nd2d4 d7d5 c2c4 e7e6 b1c3 g8f6\n!\n", false,
     "b:1:1: note: is the first 2 moves of the opening at line 3\n", 0, 1, 0, 0, 0},
    {"first_moves_of_an_earlier_opening",
     "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6\n!\nc2c4\n!\nd2d4 d7d5 c2c4\n!\n", false,
     "b:5:1: note: is the first 3 moves of the opening at line 1\n", 0, 1, 0, 0, 0},
    {"transposition_that_goes_on_differently", "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\n",
     true,
     "b:3:16: note: after ply 3 reaches the position of line 1 by another move order; there "
     "g7g6, here d7d5\n",
     0, 0, 1, 0, 0},
    {"transposition_against_a_later_continuation",
     "g1f3 g8f6 g2g3\n!\ng1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\n", true,
     "b:5:16: note: after ply 3 reaches the position of line 3 by another move order; there "
     "g7g6, here d7d5\n"
     "b:1:1: note: is the first 3 moves of the opening at line 3\n",
     0, 1, 1, 0, 0},
    {"transposition_against_the_second_order",
     "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\n", true,
     "b:5:16: note: after ply 3 reaches the position of line 1 by another move order; there "
     "g7g6, here d7d5\n",
     0, 0, 1, 0, 0},
    {"a_repeated_continuation_is_noted_once",
     "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\ng1f3 g8f6 g2g3 g7g6 f1g2\n!\n", true,
     "b:3:16: note: after ply 3 reaches the position of line 1 by another move order; there "
     "g7g6, here d7d5\n"
     "b:1:1: note: is the first 4 moves of the opening at line 5\n",
     0, 1, 1, 0, 0},
    {"a_continuation_seen_before_is_not_noted_though_not_the_first",
     "g1f3 g8h6\n!\ng1f3 b8a6\n!\ng1f3 g8f6 b1a3 f6g8 a3b1 b8c6\n!\ng1f3 g8f6\n!\n", true,
     "b:5:26: note: after ply 5 reaches the position of line 1 by another move order; there "
     "g8h6, here b8c6\n"
     "b:7:1: note: is the first 2 moves of the opening at line 5\n",
     0, 1, 1, 0, 0},
    {"transposition_back_to_the_start",
     "e2e4\n!\ng1f3 g8f6 f3g1 f6g8 d2d4\n!\ng1f3 g8f6 f3g1 f6g8 e2e4\n!\n", true,
     "b:3:21: note: after ply 4 reaches the position of line 1 by another move order; there "
     "e2e4, here d2d4\n"
     "b:5:21: note: after ply 4 reaches the position of line 3 by another move order; there "
     "g1f3, here e2e4\n",
     0, 0, 2, 0, 0},
    {"an_opening_coming_back_is_no_transposition_of_itself", "g1f3 g8f6 f3g1 f6g8 e2e4\n!\n", true,
     "", 0, 0, 0, 0, 0},
    {"transposition_that_goes_on_alike", "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 g7g6\n!\n", true,
     "", 0, 0, 0, 0, 0},
    {"transpositions_only_when_asked", "g1f3 g8f6 g2g3 g7g6\n!\ng2g3 g8f6 g1f3 d7d5\n!\n", false,
     "", 0, 0, 0, 0, 0},
    {"superfluous_en_passant_square_hides_nothing",
     "e2e4 e7e6 d2d4 d7d5\n!\nd2d4 e7e6 e2e4 c7c5\n!\n", true,
     "b:3:16: note: after ply 3 reaches the position of line 1 by another move order; there "
     "d7d5, here c7c5\n",
     0, 0, 1, 0, 0},
    {"en_passant_square_that_counts",
     "e2e4 g8f6 e4e5 d7d5 b1c3\n!\ne2e3 d7d6 e3e4 d6d5 e4e5 g8f6 g1f3\n!\n", true, "", 0, 0, 0, 0,
     0},
    {"underpromotion", "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8r\n!\n", false,
     "b:1:41: warning: 'b7a8r' is an underpromotion: the image stores only the two squares, so "
     "the rook is lost\n",
     0, 0, 0, 1, 0},
    {"queen_promotion_is_no_underpromotion", "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q\n!\n",
     false, "", 0, 0, 0, 0, 0},
    {"king_takes_rook_castling", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1\n!\n", false,
     "b:1:31: warning: illegal move e1h1 (ply 7, white to move): castling written as king "
     "takes rook; write e1g1 or o-o\n",
     0, 0, 0, 0, 1},
    {"king_takes_rook_long_black", "d2d4 d7d5 c1f4 c8f5 b1c3 b8c6 d1d2 d8d7 e2e3 e8a8\n!\n", false,
     "b:1:46: warning: illegal move e8a8 (ply 10, black to move): castling written as king "
     "takes rook; write e8c8 or o-o-o\n",
     0, 0, 0, 0, 1},
    {"king_takes_rook_with_pieces_between", "e2e4 e7e5 e1h1\n!\n", false,
     "b:1:11: warning: illegal move e1h1 (ply 3, white to move): castling written as king takes "
     "rook, and e1g1 is not legal either: castling with a piece between king and rook\n",
     0, 0, 0, 0, 1},
    {"king_takes_rook_in_check", "e2e4 e7e5 g1f3 b8c6 f1c4 c6d4 d2d3 d4f3 e1h1\n!\n", false,
     "b:1:41: warning: illegal move e1h1 (ply 9, white to move): castling written as king takes "
     "rook, and e1g1 is not legal either: castling out of check\n",
     0, 0, 0, 0, 1},
    {"king_takes_rook_without_the_right_is_plainly_illegal",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 h1g1 f8c5 g1h1 c5f8 e1h1\n!\n", false,
     "b:1:51: warning: illegal move e1h1 (ply 11, white to move): the king on e1 cannot move "
     "to h1\n",
     0, 0, 0, 0, 1},
};

// Besides the text it compares all five counts, so a note added to the wrong total is caught even
// when the printed line is right.
TEST(BookCheck, SharedFindingTable)
{
    for (const SharedCase &c : shared_cases) {
        SCOPED_TRACE(c.name);
        bytes data = to_bytes(c.book);
        std::vector<Diagnostic> diagnostics;
        CheckSummary summary;
        CheckOptions options;
        // Taken from the row, so the same transposing book can be checked with the option on and
        // with it off, where it must print nothing.
        options.transpositions = c.transpositions;
        check_book(data.data(), data.size(), &diagnostics, &summary, options);
        EXPECT_EQ(format_diagnostics("b", diagnostics), c.output);
        EXPECT_EQ(summary.repeated, c.repeated);
        EXPECT_EQ(summary.contained, c.contained);
        EXPECT_EQ(summary.transposed, c.transposed);
        EXPECT_EQ(summary.warnings, c.warnings);
        EXPECT_EQ(summary.illegal_moves, c.illegal_moves);
    }
}

// Transpositions as the rule states them, the slow way: every position by
// its key, with every continuation every earlier opening played from it.
// An opening's first continuation that is new from its position and that
// an earlier opening's of another order and another move precedes is
// noted, against the earliest such opening.
std::vector<std::string> transposition_model(const std::vector<std::vector<move_word>> &openings,
                                             long *notes)
{
    // One visit to a position: the moves that led there, the move played from it and the index of
    // the opening. Two visits with equal paths came by the same order of moves, which is no
    // transposition.
    struct Seen {
        std::vector<move_word> path;
        move_word next;
        std::size_t opening;
    };
    // Searched from the front and only appended to. The visits to a position therefore stay in
    // book order, and the first match found is the earliest opening, the one the note must name.
    std::vector<std::pair<std::uint64_t, std::vector<Seen>>> positions;
    std::vector<std::string> found;
    *notes = 0;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const std::vector<move_word> &words = openings[index];
        Board board;
        set_start_position(&board);
        // An opening lists only its first transposition, though *notes goes on counting the later
        // ones. That matches check, which prints one line for the opening and adds how many more
        // there were.
        bool noted = false;
        for (std::size_t ply = 0; ply < words.size(); ++ply) {
            // Taken before the move is made, so the key belongs to the position words[ply] is
            // played from; at ply 0 that is the start position.
            std::uint64_t key = position_key(board);
            auto at = std::find_if(positions.begin(), positions.end(),
                                   [&](const auto &entry) { return entry.first == key; });
            if (at == positions.end())
                at = positions.insert(positions.end(), {key, {}});
            std::vector<move_word> path(words.begin(),
                                        words.begin() + static_cast<std::ptrdiff_t>(ply));
            std::vector<Seen> &seen = at->second;
            // True if an earlier opening came by the same moves and went on with the same one, so
            // a shared beginning is judged once. This opening's own visits cannot match, as their
            // paths have other lengths.
            bool again = std::any_of(seen.begin(), seen.end(), [&](const Seen &earlier) {
                return earlier.path == path && earlier.next == words[ply];
            });
            // The test on the index leaves out this opening's own visits. Without it g1f3 g8f6
            // f3g1 f6g8 e2e4 would be noted as a transposition of itself: it is back at the start
            // after ply 4 and goes on with e2e4 where it first played g1f3.
            auto other = std::find_if(seen.begin(), seen.end(), [&](const Seen &earlier) {
                return earlier.opening < index && earlier.path != path &&
                       earlier.next != words[ply];
            });
            // Ply 0 is left out because no move has been made yet. An earlier opening may have
            // come back to the start and gone on differently, but a first move has no other move
            // order behind it.
            if (!again && ply > 0 && other != seen.end()) {
                ++*notes;
                // The line number 2 * index + 1 holds only for books with all moves of an opening
                // on one line and its bang on the next, which is how the random test writes them.
                if (!noted)
                    found.push_back("b:" + std::to_string(2 * index + 1) + ": after ply " +
                                    std::to_string(ply) + " reaches the position of line " +
                                    std::to_string(2 * other->opening + 1) +
                                    " by another move order; there " + move_text(other->next) +
                                    ", here " + move_text(words[ply]));
                noted = true;
            }
            // Recorded whether or not a note was made, since later openings are compared with
            // every visit and not just with the noted ones.
            seen.push_back({path, words[ply], index});
            ChessMove move{};
            // The move filled in here is what make_move plays, so the model takes only openings
            // that are legal throughout and without promotions.
            EXPECT_EQ(
                check_move(board, word_from(words[ply]), word_to(words[ply]), no_piece, &move),
                move_legal);
            make_move(&board, move);
        }
    }
    return found;
}

// Random books of knights' moves, which transpose at every turn and come
// back to the start: check finds what the model finds.
TEST(BookCheck, TranspositionsAsTheModelFindsThem)
{
    // A fixed seed gives the same 200 books in every run, so the round number in a failure is
    // enough to find its book again.
    std::uint32_t state = 12345;
    auto next_random = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        // Gives a number from 0 to below - 1. The lowest eight bits are dropped because in a
        // generator that wraps at a power of two the low bits repeat after short periods.
        return (state >> 8) % below;
    };
    // Each knight's squares: home, and the two it goes to from there.
    const int knights[4][3] = {{6, 21, 23}, {1, 18, 16}, {62, 45, 47}, {57, 42, 40}};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::vector<move_word>> openings(1 + next_random(12));
        std::string book;
        for (std::vector<move_word> &words : openings) {
            // Where the knights stand now, in the order of the table above and starting at home:
            // g1, b1, g8 and b8.
            int at[4] = {6, 1, 62, 57};
            for (std::uint32_t ply = 0, plies = 1 + next_random(8); ply < plies; ++ply) {
                // The parity of the ply picks the side and the random bit one of its two knights:
                // ply 3 with bit 1 gives 1 * 2 + 1 = 3, the knight from b8.
                int knight = static_cast<int>(ply % 2 * 2 + next_random(2));
                const int *squares = knights[knight];
                // From home a knight goes to one of its two squares, and from there only back. No
                // square belongs to two knights and none of them attacks a king, so every move is
                // legal and nothing is captured, which the model depends on.
                int to = at[knight] == squares[0] ? squares[1 + next_random(2)] : squares[0];
                words.push_back(
                    make_move_word(static_cast<unsigned>(at[knight]), static_cast<unsigned>(to)));
                at[knight] = to;
                book += (ply == 0 ? "" : " ") + move_text(words.back());
            }
            book += "\n!\n";
        }
        long notes = 0;
        // The model replays the same words that were written into the book, so a difference below
        // comes from the rule for transpositions and not from reading the text.
        std::vector<std::string> expected = transposition_model(openings, &notes);
        bytes data = to_bytes(book);
        std::vector<Diagnostic> diagnostics;
        CheckSummary summary;
        CheckOptions options;
        options.transpositions = true;
        check_book(data.data(), data.size(), &diagnostics, &summary, options);
        std::vector<std::string> noted;
        for (const Diagnostic &diagnostic : diagnostics) {
            // Random books this short also repeat and contain one another; those findings are not
            // part of the model and are passed over.
            if (diagnostic.text.find("by another move order") == std::string::npos)
                continue;
            // Removes the count of further notes in the same opening, which the model does not put
            // in its text. Where there is no such ending, find gives npos and substr keeps the
            // whole text.
            std::string text = diagnostic.text.substr(0, diagnostic.text.find(" (and "));
            noted.push_back("b:" + std::to_string(diagnostic.line) + ": " + text);
        }
        EXPECT_EQ(noted, expected) << book;
        // The total also covers the notes folded into one line, so it can be larger than the
        // number of lines compared above.
        EXPECT_EQ(summary.transposed, notes);
    }
}

// The summary always ends with the repeated and contained counts, but the transposed count appears
// only with the option on. Without it the 1 set here must stay hidden, because a count that was
// not asked for would read as a result.
TEST(BookCheck, SummaryNamesTheNewCounts)
{
    CheckSummary summary;
    summary.openings = 3;
    summary.moves = 9;
    summary.repeated = 1;
    summary.contained = 2;
    summary.transposed = 1;
    EXPECT_EQ(format_summary("b", summary),
              "b: 3 openings, 9 moves, 0 warnings, 0 illegal moves, 1 repeated, 2 contained\n");
    CheckOptions options;
    options.transpositions = true;
    EXPECT_EQ(format_summary("b", summary, options),
              "b: 3 openings, 9 moves, 0 warnings, 0 illegal moves, 1 repeated, 2 contained, 1 "
              "transposed\n");
}

// The program itself, in a fresh directory.
RunResult run_booktool(const Sandbox &box, std::vector<std::string> args)
{
    return box.run(booktool_command(std::move(args)));
}

const std::string usage =
    "usage: booktool dump [IMAGE]\n"
    "       booktool check [--transpositions] [BOOK]\n"
    "       booktool convert [-o IMAGE] [BOOK]\n"
    "       booktool import [--max-ply N] [--min-games K] [--variations] [--keep-duplicates]\n"
    "                       [--min-score P] [--min-elo N] [--player NAME] [--jobs N] [-q]\n"
    "                       [--quiet] [-o BOOK] [FILE.pgn...]\n"
    "       booktool merge [-o OUT] BOOK...\n"
    "       booktool fix [--keep-image] [--diff] [-o OUT] [BOOK]\n"
    "       booktool prune --engine NAME [--below P] [--min-games K] [--diff] [-o OUT]\n"
    "                      [-f BOOK] GAMES.pgn...\n"
    "       booktool results --engine NAME [--min-games K] [--image] [-f BOOK] GAMES.pgn...\n"
    "       booktool export [--image] --format pgn|tree|epd|html [--max-ply N] [--variations]\n"
    "                       [--unique] [--cache FILE] [-o FILE] [FILE]\n"
    "       booktool probe [--image] [-f FILE] [--by-position] [--fen FEN] [MOVE...]\n"
    "       booktool stats [--image] [FILE]\n"
    "       booktool analyse [--engine PROGRAM] [--option NAME=VALUE] [--nodes N] [--depth N]\n"
    "                        [--movetime MS] [--timeout MS] [--max-ply N] [--threshold CP]\n"
    "                        [--jobs N] [--format text|epd] [--cache FILE] [--no-cache] [-q]\n"
    "                        [--quiet] [BOOK]\n"
    "       booktool --help | --version\n"
    "       booktool COMMAND --help\n";

// An empty book or image means that the file is not created, which is how the rows for missing
// files work. A file that exists but is empty cannot be written as a row; EmptyBook below covers
// it.
struct ToolCase {
    const char *name;
    std::string book;  // kelvaran.book, if not empty
    std::string image; // RevaZora.hex as hex, if not empty
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_status;
};

const ToolCase tool_cases[] = {
    {"dump_default_image",
     "",
     "0002 0b1b 0000 0c1c 3424 0000",
     {"dump"},
     "e2e4 e7e5\n!\nd2d4\n!\n",
     "",
     0},
    {"dump_named_image", "", "0001 0000", {"dump", "RevaZora.hex"}, "a1a1\n!\n", "", 0},
    {"dump_no_book",
     "",
     "ffff",
     {"dump"},
     "",
     "booktool: RevaZora.hex: FF FF: the converter could read no book\n",
     0},
    {"dump_malformed",
     "",
     "0002 0b1b 0000",
     {"dump"},
     "",
     "booktool: RevaZora.hex is a damaged image: offset 6: image ends after 1 of 2 runs\n",
     2},
    // What an input is comes from its bytes, whatever its name or option.
    {"dump_a_text_book",
     "e2e4\n!\n",
     "",
     {"dump", "kelvaran.book"},
     "",
     "booktool: kelvaran.book is a text book, not an image (bookconv converts it to one)\n",
     2},
    {"check_an_image",
     "",
     "0001 0c1c 0000",
     {"check", "RevaZora.hex"},
     "",
     "booktool: RevaZora.hex is an image, not a text book (booktool dump writes its book)\n",
     2},
    {"check_the_no_book_image",
     "",
     "ffff",
     {"check", "RevaZora.hex"},
     "",
     "booktool: RevaZora.hex is an image, not a text book (booktool dump writes its book)\n",
     2},
    {"check_pgn_games",
     "\n  [Event \"x\"]\n\n1. e4 *\n",
     "",
     {"check"},
     "",
     "booktool: kelvaran.book holds PGN games, not a text book (booktool import makes a book of "
     "them)\n",
     2},
    {"check_a_damaged_image",
     "",
     "0002 0c1c 0000 0b",
     {"check", "RevaZora.hex"},
     "",
     "booktool: RevaZora.hex is a damaged image: offset 6: odd length: a lone byte after the "
     "last word\n",
     2},
    // Cut at an odd offset before its first run ends, an image is still
    // a damaged image, not other binary data.
    {"dump_an_image_cut_inside_its_first_run",
     "",
     "0002 0b1b 0c",
     {"dump"},
     "",
     "booktool: RevaZora.hex is a damaged image: offset 4: odd length: a lone byte after the "
     "last word\n",
     2},
    {"dump_an_image_cut_after_its_count",
     "",
     "0002 0b",
     {"dump"},
     "",
     "booktool: RevaZora.hex is a damaged image: offset 2: odd length: a lone byte after the "
     "last word\n",
     2},
    {"stats_binary_data",
     std::string("\x7f"
                 "ELF\x02\x01\x01\x00\x00\x00",
                 10),
     "",
     {"stats"},
     "",
     "booktool: kelvaran.book is neither a text book nor an image: binary data, a 0 byte at "
     "offset 7\n",
     2},
    {"stats_reads_an_image_as_one",
     "",
     "0001 0c1c 0000",
     {"stats", "RevaZora.hex"},
     "RevaZora.hex\n"
     "openings                   1\n"
     "moves                      1\n"
     "plies per opening          min 1, median 1, mean 1.0, max 1\n"
     "  1               1 ########################################\n"
     "ending with white to move  0\n"
     "ending with black to move  1\n"
     "first moves                e4 1\n"
     "distinct final positions   1\n"
     "repeated openings          0\n"
     "contained openings         0\n"
     "transpositions             0\n"
     "illegal openings           0\n"
     "headroom                   32766 openings\n"
     "image size                 6 bytes\n",
     "",
     0},
    {"stats_image_insists_on_one",
     "e2e4\n!\n",
     "",
     {"stats", "--image", "kelvaran.book"},
     "",
     "booktool: kelvaran.book is a text book, not an image (bookconv converts it to one)\n",
     2},
    {"probe_reads_an_image_as_one",
     "",
     "0001 0c1c 0000",
     {"probe", "-f", "RevaZora.hex"},
     "after the start:\n  1.e4       e2e4   1 opening, first RevaZora.hex#1\n",
     "",
     0},
    {"dump_missing",
     "",
     "",
     {"dump", "none.hex"},
     "",
     "booktool: cannot read none.hex: No such file or directory\n",
     2},
    {"check_clean",
     "e2e4 e7e5\n!\n",
     "",
     {"check"},
     "kelvaran.book: 1 opening, 2 moves, 0 warnings, 0 illegal moves, 0 repeated, 0 contained\n",
     "",
     0},
    {"check_warnings",
     "e2e4 x e7e5\n!\ne2e4",
     "",
     {"check", "kelvaran.book"},
     "kelvaran.book:1:6: warning: single character 'x' ends the opening and drops the rest of "
     "the line\n"
     "kelvaran.book:3:1: warning: 1 move after the last stored opening is dropped: nothing "
     "closes them (end the opening with a '!' line)\n"
     "kelvaran.book: 1 opening, 1 move, 2 warnings, 0 illegal moves, 0 repeated, 0 contained\n",
     "",
     1},
    {"check_missing",
     "",
     "",
     {"check"},
     "",
     "booktool: cannot read kelvaran.book: No such file or directory\n",
     2},
    {"check_standard_input",
     "",
     "",
     {"check", "-"},
     "<stdin>: 0 openings, 0 moves, 0 warnings, 0 illegal moves, 0 repeated, 0 contained\n",
     "",
     0},
    {"check_a_device_read_whole",
     "",
     "",
     {"check", "/dev/null"},
     "/dev/null: 0 openings, 0 moves, 0 warnings, 0 illegal moves, 0 repeated, 0 contained\n",
     "",
     0},
    {"dump_standard_input_not_a_file_named_dash",
     "",
     "",
     {"dump", "-"},
     "",
     "booktool: <stdin> is a text book, not an image (bookconv converts it to one)\n",
     2},
    {"double_dash_ends_the_options",
     "",
     "",
     {"check", "--", "-x"},
     "",
     "booktool: cannot read -x: No such file or directory\n",
     2},
    {"help_takes_no_argument",
     "",
     "",
     {"--help", "x"},
     "",
     "booktool: too many arguments\n" + usage,
     2},
    {"check_directory", "", "", {"check", "."}, "", "booktool: cannot read .: Is a directory\n", 2},
    {"version", "", "", {"--version"}, "booktool " BOOKCONV_VERSION "\n", "", 0},
    {"no_command", "", "", {}, "", "booktool: no command\n" + usage, 2},
    {"unknown_command", "", "", {"show"}, "", "booktool: unknown command 'show'\n" + usage, 2},
    {"unknown_option", "", "", {"-x"}, "", "booktool: unknown option '-x'\n" + usage, 2},
    {"unknown_option_after_command",
     "",
     "",
     {"dump", "--raw"},
     "",
     usage_error_of("dump", "unknown option '--raw'"),
     2},
    {"too_many_arguments",
     "",
     "",
     {"check", "a", "b"},
     "",
     usage_error_of("check", "too many arguments"),
     2},
};

TEST(BooktoolCli, Commands)
{
    for (const ToolCase &c : tool_cases) {
        SCOPED_TRACE(c.name);
        bool names_a_device = std::any_of(c.args.begin(), c.args.end(), [](const std::string &arg) {
            return arg.rfind("/dev/", 0) == 0;
        });
        if (names_a_device && under_runner())
            continue; // a Unix device, which other systems do not have
        Sandbox box;
        if (!c.book.empty())
            write_file(box.path("kelvaran.book"), c.book);
        if (!c.image.empty()) {
            bytes image = from_hex(c.image);
            write_file(box.path("RevaZora.hex"), std::string(image.begin(), image.end()));
        }
        RunResult result = run_booktool(box, c.args);
        expect_run(result, c.out, c.err, c.exit_status);
    }
}

// A book named with accented and non-Latin letters arrives whole, and
// so does the book written under such a name.
TEST(BooktoolCli, FileNamesWithAnyLetters)
{
    Sandbox box;
    const std::string name = "B\xc3\xb6\xc3\xb6k-\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.book";
    write_file(box.path(name), "e2e4 e7e5\n!\n");
    RunResult result = box.run(booktool_command({"check", name}));
    EXPECT_EQ(result.out, name + ": 1 opening, 2 moves, 0 warnings, 0 illegal moves, 0 repeated, 0 "
                                 "contained\n");
    EXPECT_EQ(result.exit_status, 0);
    const std::string merged = "\xc3\xa9"
                               "checs-\xe6\xa3\x8b.book";
    result = box.run(booktool_command({"merge", "-o", merged, name}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file(box.path(merged)), "e2e4 e7e5\n!\n");
}

// -o never replaces an input, by its own name, a symbolic link or a hard
// link to it: exit 2, nothing written, for every command that has -o.
TEST(BooktoolCli, OutputIsNeverAnInput)
{
    struct OutputCase {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    };
    const OutputCase cases[] = {
        {"import", {"import", "-o", "g.pgn", "g.pgn"}, "-o g.pgn is the input g.pgn"},
        {"import_from_standard_input",
         {"import", "-o", "g.pgn", "-"},
         "-o g.pgn is the input <stdin>"},
        {"export",
         {"export", "--format", "pgn", "-o", "b.book", "b.book"},
         "-o b.book is the input b.book"},
        // Its evaluation cache is one of the page's inputs.
        {"export_over_its_cache",
         {"export", "--format", "html", "--cache", "hard.book", "-o", "b.book", "a.book"},
         "-o b.book is the input hard.book"},
        {"merge_through_a_hard_link",
         {"merge", "-o", "hard.book", "a.book", "b.book"},
         "-o hard.book is the input b.book"},
        {"merge_through_a_symbolic_link",
         {"merge", "-o", "soft.book", "b.book"},
         "-o soft.book is the input b.book"},
        {"fix", {"fix", "-o", "hard.book", "b.book"}, "-o hard.book is the input b.book"},
        {"prune_over_its_games",
         {"prune", "--engine", "Kel", "-f", "b.book", "-o", "g.pgn", "g.pgn"},
         "-o g.pgn is the input g.pgn"},
        {"prune_over_its_book",
         {"prune", "--engine", "Kel", "-f", "b.book", "-o", "soft.book", "g.pgn"},
         "-o soft.book is the input b.book"},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool links = std::string(c.name).find("link") != std::string::npos ||
                     std::find(c.args.begin(), c.args.end(), "soft.book") != c.args.end() ||
                     std::find(c.args.begin(), c.args.end(), "hard.book") != c.args.end();
        bool from_standard_input = std::find(c.args.begin(), c.args.end(), "-") != c.args.end();
        // Links made here, and a standard input opened here, which the
        // runner's system may not see as what they are.
        if ((links || from_standard_input) && under_runner())
            continue;
        Sandbox box;
        const std::string games = "[White \"Kel\"]\n1. e4 *\n", book = "e2e4\n! b\nd2d4\n!\n";
        write_file(box.path("g.pgn"), games);
        write_file(box.path("a.book"), "c2c4\n!\n");
        write_file(box.path("b.book"), book);
        ASSERT_EQ(link(box.path("b.book").c_str(), box.path("hard.book").c_str()), 0);
        ASSERT_EQ(symlink("b.book", box.path("soft.book").c_str()), 0);
        std::string input = from_standard_input ? box.path("g.pgn") : "/dev/null";
        RunResult result = box.run(booktool_command(c.args), 0, input);
        EXPECT_EQ(result.err, "booktool: " + c.err + ": nothing is written\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(read_file(box.path("g.pgn")), games);
        EXPECT_EQ(read_file(box.path("b.book")), book);
        EXPECT_EQ(box.files(), (std::vector<std::string>{"a.book", "b.book", "g.pgn", "hard.book",
                                                         "soft.book"}));
    }
}

// -o /dev/stdout writes where standard output goes, as the shell opened
// it: appended to a log, into a pipe, never replacing the file.
TEST(BooktoolCli, OutputToStandardOutputByName)
{
    if (under_runner())
        GTEST_SKIP() << "/dev/stdout does not pass through the runner";
    Sandbox box;
    write_file(box.path("b.book"), "e2e4\n!\n");
    write_file(box.path("log.txt"), "kept\n");
    std::string booktool = booktool_command({})[0];
    RunResult appended = box.run(
        {"/bin/sh", "-c",
         "'" + booktool + "' export --format epd -o /dev/stdout b.book >> log.txt; echo $?"});
    EXPECT_EQ(appended.out, "0\n") << appended.err;
    EXPECT_EQ(read_file(box.path("log.txt")),
              "kept\nrnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - id \"b.book:1\";\n");
    RunResult piped = box.run(
        {"/bin/sh", "-c", "'" + booktool + "' convert -o /dev/stdout b.book | od -An -tx1"});
    EXPECT_EQ(piped.out, " 00 01 0c 1c 00 00\n") << piped.err;
    EXPECT_EQ(box.files(), (std::vector<std::string>{"b.book", "log.txt"}));
}

// A book of zero bytes is readable and has nothing wrong with it, so check gives status 0 and not
// the 2 of a missing file.
TEST(BooktoolCli, EmptyBook)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), "");
    RunResult result = run_booktool(box, {"check"});
    EXPECT_EQ(result.out, "kelvaran.book: 0 openings, 0 moves, 0 warnings, 0 illegal moves, 0 "
                          "repeated, 0 contained\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST(BooktoolCli, FullStandardOutputIsAnError)
{
    if (under_runner())
        GTEST_SKIP() << "devices and memory limits do not pass through the runner";
    Sandbox box;
    write_file(box.path("kelvaran.book"), "e2e4\n!\n");
    RunResult check = box.run({BOOKTOOL_BINARY, "check"}, 0, "/dev/null", "/dev/full");
    EXPECT_EQ(check.err, "booktool: cannot write standard output: No space left on device\n");
    EXPECT_EQ(check.exit_status, 2);
    write_file(box.path("RevaZora.hex"), std::string("\x00\x01\x0c\x1c\x00\x00", 6));
    RunResult dump = box.run({BOOKTOOL_BINARY, "dump"}, 0, "/dev/null", "/dev/full");
    EXPECT_EQ(dump.err, "booktool: cannot write standard output: No space left on device\n");
    EXPECT_EQ(dump.exit_status, 2);
    RunResult out_of_book = box.run({BOOKTOOL_BINARY, "probe", "d4"}, 0, "/dev/null", "/dev/full");
    EXPECT_EQ(out_of_book.err, "booktool: cannot write standard output: No space left on device\n");
    EXPECT_EQ(out_of_book.exit_status, 2);
}

// A 20 MB book of tokens that each earn a warning: check reads it through
// the reader's buffer and reports the kind once per opening, so it runs
// within a memory limit that the converter meets.
TEST(BooktoolCli, LargeBookInBoundedMemory)
{
    if (under_runner())
        GTEST_SKIP() << "devices and memory limits do not pass through the runner";
#if defined(BOOKCONV_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
    Sandbox box;
    std::string book;
    book.reserve(20'000'010);
    for (int i = 0; i < 5'000'000; ++i)
        book += "Nf3 ";
    book += "\n!\n";
    write_file(box.path("kelvaran.book"), book);
    RunResult result = box.run({BOOKTOOL_BINARY, "check"}, rlim_t{64} << 20);
    EXPECT_EQ(result.out,
              "kelvaran.book:1:1: warning: 'Nf3' names no two squares, though as SAN it is g1f3 "
              "here: stored as 0, which ends this opening's run; the moves after it are lost; "
              "write g1f3 (and 4999999 more like it in this opening)\n"
              "kelvaran.book:1:397: note: opening of 5000000 moves: a consumer built for the "
              "classic limit of 99 may not hold it\n"
              "kelvaran.book: 1 opening, 5000000 moves, 1 warning, 0 illegal moves, 0 repeated, 0 "
              "contained\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
#endif
}

// convert reads a regular file through the reader's buffer too: a book
// larger than the memory limit converts, its comments never held.
TEST(BooktoolCli, ConvertReadsALargeBookInBoundedMemory)
{
    if (under_runner())
        GTEST_SKIP() << "devices and memory limits do not pass through the runner";
#if defined(BOOKCONV_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
    Sandbox box;
    std::string book = "e2e4 e7e5\n";
    book.reserve(std::size_t{48} << 20);
    while (book.size() < (std::size_t{48} << 20))
        book += "! a comment line that the converter reads past and never keeps, " +
                std::string(60, '.') + "\n";
    book += "d2d4\n!\n";
    write_file(box.path("kelvaran.book"), book);
    RunResult result = box.run({BOOKTOOL_BINARY, "convert"}, rlim_t{40} << 20);
    EXPECT_EQ(result.err, "convert: kelvaran.book: 2 openings written to RevaZora.hex\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(to_hex(to_bytes(read_file(box.path("RevaZora.hex")))),
              to_hex(from_hex("0002 0b1b 0000 0c1c 3424 0000")));
#endif
}

TEST(BooktoolCli, HelpNamesEveryCommand)
{
    Sandbox box;
    RunResult result = run_booktool(box, {"--help"});
    EXPECT_EQ(result.exit_status, 0);
    for (const char *command :
         {"booktool dump [IMAGE]", "booktool check [--transpositions] [BOOK]",
          "booktool convert [-o IMAGE] [BOOK]", "booktool import [OPTION...] [FILE.pgn...]",
          "booktool merge [-o OUT] BOOK...",
          "booktool results --engine NAME [OPTION...] GAMES.pgn...",
          "booktool export --format pgn|tree|epd|html [OPTION...] [FILE]",
          "booktool probe [OPTION...] [MOVE...]", "booktool stats [--image] [FILE]",
          "booktool analyse [OPTION...] [BOOK]"})
        EXPECT_NE(result.out.find(command), std::string::npos) << command;
    EXPECT_EQ(result.err, "");
}

// Takes the example book through both programs: convert, dump over the book, convert again. The
// two images must be equal byte for byte, which covers reading and writing real files as well as
// the conversion in memory.
TEST(BooktoolCli, DumpOfTheConvertersImageConvertsBack)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), read_file(EXAMPLE_BOOK));
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    // Kept in memory now, because the second conversion writes to the same file name.
    std::string image = read_file(box.path("RevaZora.hex"));
    RunResult dump = run_booktool(box, {"dump"});
    ASSERT_EQ(dump.exit_status, 0);
    // Replaces the example, so the second conversion and the check at the end both work on the
    // dumped text.
    write_file(box.path("kelvaran.book"), dump.out);
    ASSERT_EQ(box.run({BOOKCONV_BINARY}).exit_status, 0);
    EXPECT_EQ(read_file(box.path("RevaZora.hex")), image);
    RunResult check = run_booktool(box, {"check"});
    // The summary line is all that check may print here, so the dump has to be free of notes too,
    // including those on lenient notation.
    EXPECT_EQ(check.out, "kelvaran.book: 36 openings, 485 moves, 0 warnings, 0 illegal moves, 0 "
                         "repeated, 0 contained\n");
    EXPECT_EQ(check.exit_status, 0);
}

// The image bookconv writes of `book`, made in a sandbox of its own.
std::string bookconv_image(const std::string &book)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    RunResult made = box.run({BOOKCONV_BINARY});
    EXPECT_EQ(made.exit_status, 0) << made.out;
    return read_file(box.path("RevaZora.hex"));
}

// A book of random squares, so that every square byte turns up: `openings`
// openings of 1 to 99 moves, some tokens with a promotion letter.
std::string random_book(int openings)
{
    std::mt19937 random(40);
    std::string book;
    for (int opening = 0; opening < openings; ++opening) {
        int moves = 1 + static_cast<int>(random() % 99);
        for (int move = 0; move < moves; ++move) {
            for (int square = 0; square < 2; ++square) {
                book += static_cast<char>('a' + random() % 8);
                book += static_cast<char>('1' + random() % 8);
            }
            if (random() % 50 == 0)
                book += 'q';
            book += move % 10 == 9 || move == moves - 1 ? '\n' : ' ';
        }
        book += "!\n";
    }
    return book;
}

// convert writes bookconv's own image, byte for byte, by default to
// RevaZora.hex, with -o to any file or to standard output, and from
// standard input.
TEST(BooktoolCli, ConvertWritesBookconvsImage)
{
    Sandbox games;
    ASSERT_EQ(
        games.run({PGN_GAMES_BINARY, "300", "40"}, 0, "/dev/null", games.path("g.pgn")).exit_status,
        0);
    RunResult imported =
        games.run(booktool_command({"import", "-q", "--max-ply", "40", "-o", "g.book", "g.pgn"}));
    ASSERT_EQ(imported.exit_status, 0) << imported.err;
    std::string long_opening = "e2e4" + std::string(9996, 'q') + "\n!\n";
    for (int i = 0; i < 5000; ++i)
        long_opening += i % 2 == 0 ? "g1f3 " : "g8f6 ";
    const std::pair<const char *, std::string> books[] = {
        {"example", read_file(EXAMPLE_BOOK)},
        {"empty", ""},
        {"bom_crlf_lone_cr_and_ctrl_z", "\xef\xbb\xbf"
                                        "e2e4 e7e\r5\r\n!\r\nd2d4\r\r\n!\n\x1a"
                                        "c2c4\n!\n"},
        {"lenient_notation_and_dropped_tokens", "E2-E4 e7e5 O-O x\nNf3 o-o-o\n!\n0-0 h7h8=N\n"},
        {"long_token_and_long_opening", long_opening},
        {"random_squares", random_book(2000)},
        {"most_openings_the_count_holds", many_openings(32767)},
        {"imported_games", read_file(games.path("g.book"))},
    };
    for (const auto &book : books) {
        SCOPED_TRACE(book.first);
        std::string expected = bookconv_image(book.second);
        ASSERT_GE(expected.size(), 2u);
        int count = (static_cast<unsigned char>(expected[0]) << 8) |
                    static_cast<unsigned char>(expected[1]);
        std::string told = std::to_string(count) + (count == 1 ? " opening" : " openings");
        Sandbox box;
        write_file(box.path("kelvaran.book"), book.second);
        RunResult result = run_booktool(box, {"convert"});
        EXPECT_EQ(result.err, "convert: kelvaran.book: " + told + " written to RevaZora.hex\n");
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(read_file(box.path("RevaZora.hex")) == expected);
        result = run_booktool(box, {"convert", "-o", "-", "kelvaran.book"});
        EXPECT_EQ(result.err, "convert: kelvaran.book: " + told + " written to standard output\n");
        EXPECT_TRUE(result.out == expected);
        result = box.run(booktool_command({"convert", "-o", "in.hex", "-"}), 0,
                         box.path("kelvaran.book"));
        EXPECT_EQ(result.err, "convert: <stdin>: " + told + " written to in.hex\n");
        EXPECT_TRUE(read_file(box.path("in.hex")) == expected);
        EXPECT_EQ(box.files(),
                  (std::vector<std::string>{"RevaZora.hex", "in.hex", "kelvaran.book"}));
    }
}

// What convert refuses, and that it then leaves the image as it was and
// no file behind.
TEST(BooktoolCli, ConvertRefusesAndLeavesTheImage)
{
    struct RefusalCase {
        const char *name;
        std::string book; // kelvaran.book; none for "-"
        std::vector<std::string> args;
        std::string err;
        int exit_status;
        bool read_only_image = false;
    };
    const std::string old_image = "old image";
    bytes image = from_hex("0002 0b1b 0000 0c1c 3424 0000");
    const RefusalCase cases[] = {
        {"too_many_openings",
         many_openings(32768),
         {"convert"},
         "booktool: kelvaran.book holds more openings than the 32767 a book can hold; no image "
         "written\n",
         1},
        {"missing_book",
         "-",
         {"convert"},
         "booktool: cannot read kelvaran.book: No such file or directory\n",
         2},
        {"an_image_for_the_book",
         std::string(image.begin(), image.end()),
         {"convert"},
         "booktool: kelvaran.book is an image, not a text book (booktool dump writes its book)\n",
         2},
        {"pgn_for_the_book",
         "[Event \"x\"]\n\n1. e4 *\n",
         {"convert"},
         "booktool: kelvaran.book holds PGN games, not a text book (booktool import makes a book "
         "of them)\n",
         2},
        {"image_is_a_directory",
         "e2e4\n!\n",
         {"convert", "-o", "."},
         "booktool: cannot write .: Is a directory\n",
         2},
        {"full_device",
         "e2e4\n!\n",
         {"convert", "-o", "/dev/full"},
         "booktool: cannot write /dev/full: No space left on device\n",
         2},
        // Refused as every command refuses it, not as a failed write.
        {"read_only_image",
         "e2e4\n!\n",
         {"convert"},
         "booktool: RevaZora.hex is read-only: nothing is written\n",
         2,
         true},
        {"image_is_the_book",
         "e2e4\n!\n",
         {"convert", "-o", "kelvaran.book"},
         "booktool: -o kelvaran.book is the input kelvaran.book: nothing is written\n",
         2},
        {"two_books",
         "e2e4\n!\n",
         {"convert", "kelvaran.book", "kelvaran.book"},
         usage_error_of("convert", "too many arguments"),
         2},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (under_runner() && c.args.back() == "/dev/full")
            continue;
        Sandbox box;
        if (c.book != "-")
            write_file(box.path("kelvaran.book"), c.book);
        write_file(box.path("RevaZora.hex"), old_image);
        if (c.read_only_image) {
            ASSERT_EQ(chmod(box.path("RevaZora.hex").c_str(), 0444), 0);
        }
        RunResult result = run_booktool(box, c.args);
        expect_run(result, "", c.err, c.exit_status);
        EXPECT_EQ(read_file(box.path("RevaZora.hex")), old_image);
        EXPECT_EQ(box.files().size(), c.book == "-" ? 1u : 2u);
        if (c.book != "-") {
            EXPECT_EQ(read_file(box.path("kelvaran.book")), c.book);
        }
    }
}

} // namespace
