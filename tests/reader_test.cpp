// The byte source and the tokenizer, fed from memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>
#include <random>
#include <string>

#include "booktool/lib/book/openings.h"
#include "src/book_reader.h"
#include "tests/support/book_test_support.h"

namespace {

using namespace std::string_literals;

// Every byte the stream delivers, with "|" for the end of data.
std::string delivered_bytes(const std::string &input)
{
    BookStream stream;
    bytes data = to_bytes(input);
    open_book_memory(stream, data.data(), data.size());
    std::string out;
    for (int i = 0; i < 1000; ++i) {
        int byte = next_book_byte(stream);
        if (byte == book_end) {
            // The end stays the end.
            EXPECT_EQ(next_book_byte(stream), book_end);
            return out + "|";
        }
        out += static_cast<char>(byte);
    }
    return out + "(no end)";
}

struct ByteCase {
    const char *name;
    std::string input;
    std::string expected;
};

const ByteCase byte_cases[] = {
    {"plain", "ab\n", "ab\n|"},
    {"crlf_becomes_lf", "a\r\nb\r\n", "a\nb\n|"},
    {"lone_cr_dropped_inside_a_word", "a\rb", "ab|"},
    {"cr_cr_lf_keeps_the_second_cr", "a\r\r\n", "a\r\n|"},
    {"cr_as_last_byte_ends_the_data", "ab\r", "ab|"},
    {"ctrl_z_ends_the_data",
     "ab\x1a"
     "cd\n",
     "ab|"},
    {"cr_before_ctrl_z_ends_the_data",
     "ab\r\x1a"
     "cd",
     "ab|"},
    {"ctrl_z_first",
     "\x1a"
     "e2e4\n",
     "|"},
    {"empty", "", "|"},
    {"byte_order_mark_skipped",
     "\xef\xbb\xbf"
     "ab",
     "ab|"},
    {"byte_order_mark_only_at_the_start", "a\xef\xbb\xbf", "a\xef\xbb\xbf|"},
    {"part_of_a_byte_order_mark_kept", "\xef\xbb", "\xef\xbb|"},
    {"nul_is_an_ordinary_byte", "a\0b"s, "a\0b|"s},
};

TEST(ByteSource, AppliesTheTextRules)
{
    for (const ByteCase &c : byte_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delivered_bytes(c.input), c.expected);
    }
}

// Every result of read_book_token until the end of data: a move as its
// word in hex, "drop" for 0, "end" for -1. Each call short of the end
// takes at least one byte, so `limit` calls are enough.
std::string token_results(BookStream &stream, side_t side, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < limit; ++i) {
        move_word word = 0xFFFF;
        int result = read_book_token(stream, &word, side);
        if (!out.empty())
            out += ' ';
        if (result == -1)
            return out + "end";
        if (result == 0) {
            EXPECT_EQ(word, 0xFFFF) << "the word is written only for a move";
            out += "drop";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x", word);
            out += hex;
        }
    }
    return out + "(no end)";
}

std::string token_results(const std::string &input, side_t side)
{
    init_square_table();
    BookStream stream;
    bytes data = to_bytes(input);
    open_book_memory(stream, data.data(), data.size());
    return token_results(stream, side, data.size() + 2);
}

struct TokenCase {
    const char *name;
    std::string input;
    side_t side;
    std::string expected;
};

const TokenCase token_cases[] = {
    // Moves and their words.
    {"move_ended_by_space", "e2e4 ", side_white, "0c1c end"},
    {"move_ended_by_line_feed", "e2e4\n", side_white, "0c1c end"},
    {"worked_words", "g1f3 e7e5 b8c6 a1h8 h8a1 a1a1\n", side_white,
     "0615 3424 392a 003f 3f00 0000 end"},
    {"spaces_before_a_token", "   e2e4   d2d4\n", side_white, "0c1c 0b1b end"},
    {"move_running_into_the_end_is_dropped", "e2e4 d2d4", side_white, "0c1c end"},
    {"promotion_suffix_ignored", "e7e8q e7e8N\n", side_white, "343c 343c end"},
    {"characters_after_the_fourth_ignored", "e2e4zzzzzzzz\n", side_white, "0c1c end"},

    // What ends an opening.
    {"blank_line", "e2e4\n\nd2d4\n", side_white, "0c1c drop 0b1b end"},
    {"line_of_spaces", "   \n", side_white, "drop end"},
    {"bang_line", "!\nd2d4\n", side_white, "drop 0b1b end"},
    {"bang_word_drops_its_line", "!comment e2e4\nd2d4\n", side_white, "drop 0b1b end"},
    {"bang_inside_a_move_line", "e2e4 e7e5 !comment d2d4\nc2c4\n", side_white,
     "0c1c 3424 drop 0a1a end"},
    {"single_character_drops_the_rest_of_the_line", "e2e4 x e7e5\nd2d4\n", side_white,
     "0c1c drop 0b1b end"},
    {"trailing_space_ends_the_opening", "e2e4 \nd2d4\n", side_white, "0c1c drop 0b1b end"},
    {"last_bang_without_line_feed_closes_nothing", "e2e4\n!", side_white, "0c1c end"},
    {"last_bang_with_text_without_line_feed", "e2e4\n! some text", side_white, "0c1c drop end"},
    {"empty_token_at_the_end", "", side_white, "end"},

    // Separators: only space and line feed.
    {"tab_joins_two_moves", "e2e4\te7e5\n", side_white, "0c1c end"},
    {"tab_before_a_move_makes_it_no_square", "\te2e4\n", side_white, "0000 end"},

    // Text rules seen through tokens.
    {"crlf_lines", "e2e4\r\n!\r\nd2d4\r\n", side_white, "0c1c drop 0b1b end"},
    {"cr_inside_a_move", "e2\re4\n", side_white, "0c1c end"},
    {"cr_cr_lf_makes_a_two_character_token", "x\r\r\ne2e4\n", side_white, "0000 0c1c end"},
    {"ctrl_z_ends_the_book", "e2e4 \x1a\n!\nd2d4\n", side_white, "0c1c end"},
    {"ctrl_z_while_dropping_a_line",
     "! comment\x1a"
     "d2d4\n",
     side_white, "drop end"},

    // Castling, by the side to move; position 4 is tested first.
    {"short_castling_white", "o-o\n", side_white, "0406 end"},
    {"short_castling_black", "o-o\n", side_black, "3c3e end"},
    {"long_castling_white", "o-o-o\n", side_white, "0402 end"},
    {"long_castling_black", "o-o-o\n", side_black, "3c3a end"},
    {"o_at_position_four_is_long_castling", "e2e4o abcdo\n", side_black, "3c3a 3c3a end"},
    {"any_token_starting_with_o_is_short_castling", "ox oo o1o1\n", side_white,
     "0406 0406 0406 end"},
    {"two_character_token_sees_no_earlier_o", "abcdo ox e2\n", side_white, "0402 0406 0000 end"},

    // The lenient notation, only where the strict reading names no square.
    {"upper_case_squares", "E2E4 e2E4\n", side_white, "0c1c 0c1c end"},
    {"dash_or_x_between_the_squares", "e2-e4 e4xd5 e4Xd5\n", side_white, "0c1c 1c23 1c23 end"},
    {"castling_with_capitals", "O-O O-O-O\n", side_black, "3c3e 3c3a end"},
    {"castling_with_zeros", "0-0 0-0-0\n", side_white, "0406 0402 end"},
    {"lenient_promotion", "E7-E8Q\n", side_white, "343c end"},
    {"strict_reading_wins", "e2e4O\n", side_white, "0c1c end"},

    // Tokens naming no two squares give 0 and still count as a move.
    {"no_squares", "Nf3 e9e4 i2e4 ab e2 e2e\n", side_white, "0000 0000 0000 0000 0000 0000 end"},
    {"nul_in_a_square", "e2\0e4 \0\0\n"s, side_white, "0000 0000 end"},
    {"bytes_above_0x7f",
     "\xe9"
     "2e4 e\xb2"
     "e4\n",
     side_white, "0000 0000 end"},
    {"dash_elsewhere_not_dropped", "e-2e4 -e2e4\n", side_white, "0000 0000 end"},
};

TEST(Tokenizer, TokenTable)
{
    for (const TokenCase &c : token_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(token_results(c.input, c.side), c.expected);
        EXPECT_EQ(token_path_difference(to_bytes(c.input)), "");
    }
}

TEST(Tokenizer, LongTokensAreClassifiedWhole)
{
    // Nothing of a token is lost or overruns however long it is: only its
    // first characters and its length matter.
    EXPECT_EQ(token_results("e2e4" + std::string(9996, 'z') + "\nd2d4\n", side_white),
              "0c1c 0b1b end");
    EXPECT_EQ(token_results("e2e4o" + std::string(9995, 'z') + "\n", side_white), "0402 end");
    EXPECT_EQ(token_results("!" + std::string(200, '=') + " e2e4\nd2d4\n", side_white),
              "drop 0b1b end");
    EXPECT_EQ(token_results(std::string(10000, ' ') + "e2e4\n", side_white), "0c1c end");
}

// The same book read through a file, whose buffer refills every 64 KiB,
// and from memory in one piece: a carriage return or a token cut by a
// refill must read the same, token by token and as a whole book (where
// common tokens take the shortcut straight from the buffer).
TEST(ByteSource, FileAndMemoryReadAlike)
{
    std::mt19937 random(12345);
    const char *pieces[] = {"e2e4 ", "g1f3\n", "\r\n",   "\r",     "\r\r", "!x\n",
                            " ",     "\n",     "o-o-o ", "E2-E4 ", "x ",   "a1a1\t"};
    std::string book;
    while (book.size() < 3 * book_buffer_size)
        book += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    // A CR as the last byte of a buffer, another CR first in the next.
    book[book_buffer_size - 1] = '\r';
    book[book_buffer_size] = '\r';

    std::string from_memory = token_results(book, side_white);

    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(book.data(), 1, book.size(), file), book.size());
    std::rewind(file);
    std::vector<unsigned char> buffer(book_buffer_size);
    BookStream stream;
    open_book_file(stream, file, buffer.data(), buffer.size());
    std::string from_file = token_results(stream, side_white, book.size() + 2);
    EXPECT_FALSE(stream.read_failed);
    EXPECT_EQ(from_file, from_memory);

    bytes image;
    ASSERT_EQ(convert_in_memory(to_bytes(book), &image), read_ok);
    std::vector<std::vector<move_word>> from_memory_runs = stored_runs();
    std::rewind(file);
    open_book_file(stream, file, buffer.data(), buffer.size());
    ASSERT_EQ(read_book_stream(stream), read_ok);
    std::fclose(file);
    EXPECT_EQ(stored_runs(), from_memory_runs);
    EXPECT_EQ(image_fault(image), "");
}

// A read that fails is told with the system's error number, for the
// message: a directory opened as a file fails its first read on Linux.
TEST(ByteSource, FailedReadKeepsItsErrorNumber)
{
    std::FILE *directory = std::fopen(".", "rb");
    if (directory == nullptr)
        GTEST_SKIP() << "this system opens no directory as a file";
    std::vector<unsigned char> buffer(64);
    BookStream stream;
    open_book_file(stream, directory, buffer.data(), buffer.size());
    TokenInfo info;
    move_word word = 0;
    EXPECT_EQ(read_book_token(stream, &word, side_white, &info), -1);
    std::fclose(directory);
    EXPECT_TRUE(stream.read_failed);
    EXPECT_EQ(stream.read_error, EISDIR);
}

} // namespace

namespace {

// What a tool learns of every token of `input`, one line per token:
// "LINE:COLUMN@OFFSET head delimiter" and the facts that hold, in order.
std::string token_facts(const std::string &input)
{
    init_square_table();
    BookStream stream;
    bytes data = to_bytes(input);
    open_book_memory(stream, data.data(), data.size());
    std::string out;
    for (std::size_t i = 0; i < data.size() + 2; ++i) {
        TokenInfo info;
        move_word word = 0;
        int result = read_book_token(stream, &word, side_white, &info);
        std::string head(info.head, info.head + std::min(info.length, token_head_size));
        for (char &c : head)
            if (c == '\t' || c == '\r')
                c = c == '\t' ? 'T' : 'R';
        out += std::to_string(info.line) + ":" + std::to_string(info.column) + "@" +
               std::to_string(info.offset) + " '" + head + "' " +
               (info.delimiter == ' '    ? "sp"
                : info.delimiter == '\n' ? "lf"
                                         : "end@" + std::to_string(info.delimiter_offset));
        out += info.delimiter == book_end ? "" : " d" + std::to_string(info.delimiter_column);
        if (!info.first_on_line)
            out += " after" + std::to_string(info.spaces_before);
        if (info.tab_inside)
            out += " tab";
        if (info.carriage_return_inside)
            out += " cr";
        if (info.ended_by_ctrl_z)
            out += " ctrl-z";
        if (result == 1 && info.reading != reading_strict)
            out += info.reading == reading_lenient ? " lenient" : " none";
        if (result == 0)
            out += " line-end@" + std::to_string(info.line_end_offset);
        out += "\n";
        if (result == -1)
            return out;
    }
    return out + "(no end)";
}

struct FactCase {
    const char *name;
    std::string input;
    std::string expected;
};

const FactCase fact_cases[] = {
    {"places_on_two_lines", "e2e4  e7e5\n!\nd2d4\n",
     "1:1@0 'e2e4' sp d5\n1:7@6 'e7e5' lf d11 after2\n2:1@11 '!' lf d2 line-end@12\n3:1@13 'd2d4' "
     "lf d5\n"
     "4:1@18 '' end@18\n"},
    // A carriage return is no column, wherever it stands on the line.
    {"carriage_return_inside_a_line", "e2e4\r e7e5 x\r\n",
     "1:1@0 'e2e4' sp d5\n1:6@6 'e7e5' sp d10 after1\n1:11@11 'x' lf d12 after1 line-end@13\n"
     "2:1@14 '' end@14\n"},
    // Nor is the byte-order mark, though offsets count it.
    {"byte_order_mark",
     "\xef\xbb\xbf"
     "e2e4 x\n",
     "1:1@3 'e2e4' sp d5\n1:6@8 'x' lf d7 after1 line-end@9\n2:1@10 '' end@10\n"},
    {"trailing_space_token", "e2e4 \n",
     "1:1@0 'e2e4' sp d5\n1:6@5 '' lf d6 after1 line-end@5\n2:1@6 '' end@6\n"},
    {"tab_and_carriage_return_inside", "e2e4\te7e5 e2\re4 e2e4\t\n",
     "1:1@0 'e2e4Te7e5' sp d10 tab\n1:11@10 'e2e4' sp d15 after1 cr\n"
     "1:16@16 'e2e4T' lf d21 after1\n2:1@22 '' end@22\n"},
    {"carriage_return_first_and_before_the_line_feed", "\re2e4\r\n",
     "1:1@1 'e2e4' lf d5\n2:1@7 '' end@7\n"},
    {"second_carriage_return_is_a_byte", "\r\re2e4\n",
     "1:1@1 'Re2e4' lf d5 none\n2:1@7 '' end@7\n"},
    {"ctrl_z_ends_the_data", "e2e4\n!\n \x1azz",
     "1:1@0 'e2e4' lf d5\n2:1@5 '!' lf d2 line-end@6\n3:2@8 '' end@8 ctrl-z\n"},
    {"ctrl_z_while_a_line_is_dropped", "! a\x1a b",
     "1:1@0 '!' sp d2 line-end@3\n1:4@3 '' end@3 after0 ctrl-z\n"},
    // The line that closes an opening ends at its line feed, or where the
    // data ends, whatever stands on it.
    {"closing_line_dropped_to_its_end", "e2e4 ! Ruy Lopez \r\n! x",
     "1:1@0 'e2e4' sp d5\n1:6@5 '!' sp d7 after1 line-end@18\n2:1@19 '!' sp d2 line-end@22\n"
     "2:4@22 '' end@22 after0\n"},
    {"long_token_keeps_its_length_and_head", "e2e4" + std::string(100, 'z') + " O-O\n",
     "1:1@0 'e2e4zzzzzzzzzzzz' sp d105\n1:106@105 'O-O' lf d109 after1 lenient\n"
     "2:1@109 '' end@109\n"},
};

// How the reader took each move token: its castling word, and what
// stands after its squares. Every tool replays a token by these facts.
std::string move_facts(const std::string &input)
{
    BookStream stream;
    bytes data = to_bytes(input);
    open_book_memory(stream, data.data(), data.size());
    std::string out;
    side_t side = side_white;
    for (;;) {
        TokenInfo info;
        move_word word = 0;
        int result = read_book_token(stream, &word, side, &info);
        if (result == -1)
            return out;
        if (result == 0)
            continue;
        side = next_side[side];
        static const char *const castlings[] = {"", " short", " long"};
        static const char *const tails[] = {"", " promotion", " bad", " other"};
        out += std::string(info.head, info.head + std::min(info.length, token_head_size)) +
               castlings[info.castling] + tails[info.tail];
        if (info.promotion != 0)
            out += std::string(" ") + info.promotion;
        out += "\n";
    }
}

const FactCase move_fact_cases[] = {
    {"promotion_letters", "e7e8q e7e8N e7e8=R e7e8=b+ E7E8Q e7-e8n!? g7h8q#\n",
     "e7e8q promotion q\ne7e8N promotion n\ne7e8=R promotion r\ne7e8=b+ promotion b\n"
     "E7E8Q promotion q\ne7-e8n!? promotion n\ng7h8q# promotion q\n"},
    // A letter counts only where nothing but marks follows it.
    {"letters_with_more_after_them", "b7a8nn h7g8nzz e7e8=Nq e2e4x e2e4+\n",
     "b7a8nn other\nh7g8nzz other\ne7e8=Nq other\ne2e4x other\ne2e4+\n"},
    {"letters_that_name_no_piece", "e7e8k e7e8P e7e8=x e7e8=\n",
     "e7e8k bad k\ne7e8P bad P\ne7e8=x bad x\ne7e8= other\n"},
    // The o rules, white then black to move.
    {"castling_by_the_o_rules", "o-o o-o-o O-O 0-0-0 oops e2e4o\n",
     "o-o short\no-o-o long\nO-O short\n0-0-0 long\noops short\ne2e4o long\n"},
    {"no_squares_tell_no_tail", "Nf3q a1a1q\n", "Nf3q\na1a1q promotion q\n"},
};

TEST(TokenInfo, HowMovesWereRead)
{
    for (const FactCase &c : move_fact_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move_facts(c.input + "!\n"), c.expected);
        EXPECT_EQ(token_path_difference(to_bytes(c.input + "!\n")), "");
    }
}

TEST(TokenInfo, PlacesAndFacts)
{
    for (const FactCase &c : fact_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(token_facts(c.input), c.expected);
        EXPECT_EQ(token_path_difference(to_bytes(c.input)), "");
    }
}

// The line that closes each opening, as booktool keeps it, and the name it
// gives: "LINE closing|name" an opening.
std::string closing_lines(const std::string &input)
{
    bytes data = to_bytes(input);
    std::vector<Opening> openings;
    std::vector<OpeningBytes> at;
    read_book_openings(data.data(), data.size(), "b", &openings, &at);
    std::string out;
    for (std::size_t i = 0; i < openings.size(); ++i)
        out += std::to_string(openings[i].line) + " " + openings[i].closing + "|" +
               opening_name(openings[i]) + "@" + std::to_string(at[i].close) + "-" +
               std::to_string(at[i].line_end) + "\n";
    return out;
}

TEST(Openings, ClosingLineAndName)
{
    const FactCase cases[] = {
        {"bare_mark", "e2e4\n!\n", "1 !|@5-6\n"},
        {"named", "e2e4 e7e5\n!  Ruy Lopez, closed \t\nd2d4\n!\n",
         "1 !  Ruy Lopez, closed \t|Ruy Lopez, closed@10-32\n3 !|@38-39\n"},
        {"on_the_line_of_its_moves", "e2e4 ! King's pawn\n", "1 ! King's pawn|King's pawn@5-18\n"},
        {"glued_to_the_mark", "e2e4\n!Sicilian\n", "1 !Sicilian|Sicilian@5-14\n"},
        // Carriage returns are dropped as the reader drops them.
        {"carriage_returns", "e2e4\r\n! a\rb \r\n", "1 ! ab |ab@6-13\n"},
        // Other closings give no name; an empty line closes with nothing.
        {"other_closing_token", "e2e4 x Ruy\n", "1 x Ruy|@5-10\n"},
        {"empty_line", "e2e4\n\n", "1 |@5-5\n"},
        {"at_the_end_of_data", "e2e4 ! end", "1 ! end|end@5-10\n"},
        {"ctrl_z_ends_it", "e2e4 ! end\x1a! more\n", "1 ! end|end@5-10\n"},
        // What an import writes.
        {"import_note", "e2e4\n! g.pgn:1 Ann - ?\n", "1 ! g.pgn:1 Ann - ?|g.pgn:1 Ann - ?@5-22\n"},
    };
    for (const FactCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(closing_lines(c.input), c.expected);
    }
}

} // namespace
