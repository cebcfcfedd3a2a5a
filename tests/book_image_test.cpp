// Whole books to whole images, in memory: the reader and the writer
// together.
#include <gtest/gtest.h>

#include <string>

#include "src/book_reader.h"
#include "tests/support/book_test_support.h"

namespace {

using namespace std::string_literals;

struct BookCase {
    const char *name;
    std::string book;
    std::string image; // hex
};

const BookCase book_cases[] = {
    {"empty_book", "", "0000"},
    {"no_complete_opening", "e2e4 e7e5\nd2d4", "0000"},
    {"ctrl_z_first",
     "\x1a"
     "e2e4\n!\n",
     "0000"},
    {"two_openings_newest_first", "e2e4 e7e5\n!\nd2d4\n!\n", "0002 0b1b 0000 0c1c 3424 0000"},
    {"a1a1_cuts_the_run", "e2e4 a1a1 e7e5\n!\n", "0001 0c1c 0000"},
    {"a1a1_first_is_a_counted_empty_run", "a1a1 e2e4\n!\n", "0001 0000"},
    {"token_naming_no_square_cuts_the_run", "e2e4 Nf3 e7e5\n!\n", "0001 0c1c 0000"},
    {"last_bang_with_line_feed_stores", "e2e4\n!\n", "0001 0c1c 0000"},
    {"last_bang_without_line_feed_stores_nothing", "e2e4\n!", "0000"},
    {"last_bang_with_text_stores", "e2e4\n! the end", "0001 0c1c 0000"},
    {"moves_go_on_across_lines", "e2e4\ne7e5\n!\n", "0001 0c1c 3424 0000"},
    {"trailing_space_splits_an_opening", "e2e4 \ne7e5\n!\n", "0002 3424 0000 0c1c 0000"},
    {"single_character_loses_the_rest_of_its_line", "e2e4 x e7e5\n!\n", "0001 0c1c 0000"},
    {"several_bang_lines_store_nothing_extra", "e2e4\n!\n!\n\n!\ne7e5\n!\n",
     "0002 3424 0000 0c1c 0000"},
    {"side_restarts_with_every_opening", "e2e4 o-o\n!\no-o o-o-o o-o\n!\n",
     "0002 0406 3c3a 0406 0000 0c1c 3c3e 0000"},
    {"crlf_book", "e2e4 e7e5\r\n!\r\nd2d4\r\n!\r\n", "0002 0b1b 0000 0c1c 3424 0000"},
    {"ctrl_z_before_the_end", "d2d4\n!\ne2e4\n\x1a!\n", "0001 0b1b 0000"},
    {"byte_order_mark",
     "\xef\xbb\xbf"
     "e2e4 e7e5\n!\nd2d4\n!\n",
     "0002 0b1b 0000 0c1c 3424 0000"},
    {"square_bytes_0a_and_1a", "c2c4 c7c5\n!\n", "0001 0a1a 3222 0000"},
};

TEST(BookImage, BookTable)
{
    for (const BookCase &c : book_cases) {
        SCOPED_TRACE(c.name);
        bytes image;
        EXPECT_EQ(convert_in_memory(to_bytes(c.book), &image), read_ok);
        EXPECT_EQ(to_hex(image), to_hex(from_hex(c.image)));
        EXPECT_EQ(image_fault(image), "");
        read_status reference_status = read_ok;
        EXPECT_EQ(to_hex(reference_image(to_bytes(c.book), &reference_status)), to_hex(image));
        EXPECT_EQ(token_path_difference(to_bytes(c.book)), "");
    }
}

// An opening of n moves c2c4 a7a6 c2c4 a7a6 ..., ten a line, closed by "!".
std::string long_opening(std::size_t moves)
{
    std::string book;
    for (std::size_t i = 0; i < moves; ++i) {
        book += i % 2 == 0 ? "c2c4" : "a7a6";
        book += (i % 10 == 9 || i + 1 == moves) ? "\n" : " ";
    }
    return book + "!\n";
}

std::string long_run_hex(std::size_t moves)
{
    std::string hex;
    for (std::size_t i = 0; i < moves; ++i)
        hex += i % 2 == 0 ? "0a1a" : "3028";
    return hex + "0000";
}

TEST(BookImage, LongOpeningsKeepEveryMove)
{
    for (std::size_t moves : {99u, 100u, 5000u, 70000u}) {
        SCOPED_TRACE(moves);
        bytes image;
        EXPECT_EQ(convert_in_memory(to_bytes(long_opening(moves)), &image), read_ok);
        EXPECT_EQ(image, from_hex("0001" + long_run_hex(moves)));
    }
}

TEST(BookImage, MostOpeningsTheCountHolds)
{
    bytes image;
    ASSERT_EQ(convert_in_memory(to_bytes(many_openings(32767)), &image), read_ok);
    ASSERT_EQ(image.size(), 2u + 4u * 32767u);
    EXPECT_EQ(image[0], 0x7F);
    EXPECT_EQ(image[1], 0xFF);
    // Newest first: the last opening of the book, 32766 % 64 = 62, leads.
    EXPECT_EQ(to_hex(bytes(image.begin() + 2, image.begin() + 10)), "3e 3f 00 00 3d 3f 00 00");
    EXPECT_EQ(image_fault(image), "");
}

TEST(BookImage, OneOpeningTooManyIsRefused)
{
    bytes image;
    EXPECT_EQ(convert_in_memory(to_bytes(many_openings(32768)), &image), read_too_many);
    // Moves after the last stored opening that nothing closes do not count.
    EXPECT_EQ(convert_in_memory(to_bytes(many_openings(32767) + "e2e4\n"), &image), read_ok);
}

// The converter reads runs of common tokens eight at a time, two by two,
// and goes token by token from the first pair that holds anything else.
// One byte of one token changed, at every place of a run longer than two
// steps and to bytes that end, split or spoil a token, must read as the
// token-by-token reader does.
TEST(BookImage, EveryBreakInARunOfCommonTokens)
{
    const std::string run = "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 d2d4 d7d5 c2c4 e7e6 "
                            "b1c3 g8f6 c1g5 f8e7 e2e3 o-o\n";
    const char replacements[] = {'i', '0', '9', 'A', '\t', '\r', '\x1a', '!', ' ', '\n', '-'};
    const std::string unchanged = "h2h3\n!\n" + run + "!\n" + run + "!\n";
    for (std::size_t place = 0; place < run.size(); ++place) {
        for (char replacement : replacements) {
            std::string book = unchanged;
            book[7 + place] = replacement;
            SCOPED_TRACE(to_hex(to_bytes(book)));
            bytes image;
            ASSERT_EQ(convert_in_memory(to_bytes(book), &image), read_ok);
            read_status reference_status = read_ok;
            ASSERT_EQ(to_hex(reference_image(to_bytes(book), &reference_status)), to_hex(image));
            ASSERT_EQ(token_path_difference(to_bytes(book)), "");
        }
    }
}

// Every from-square and to-square pair as a common token, ten a line:
// the eight-at-a-time tables must name each square as the square table
// does. a1a1 words cut runs, so each opening holds the moves of one
// from-square without it.
TEST(BookImage, EverySquarePairAsACommonToken)
{
    std::string book;
    for (char from_file = 'a'; from_file <= 'h'; ++from_file) {
        for (char from_rank = '1'; from_rank <= '8'; ++from_rank) {
            int count = 0;
            for (char to_file = 'a'; to_file <= 'h'; ++to_file) {
                for (char to_rank = '1'; to_rank <= '8'; ++to_rank) {
                    if (from_file == 'a' && from_rank == '1' && to_file == 'a' && to_rank == '1')
                        continue;
                    book += {from_file, from_rank, to_file, to_rank};
                    book += ++count % 10 == 0 ? '\n' : ' ';
                }
            }
            book += "\n!\n";
        }
    }
    bytes image;
    ASSERT_EQ(convert_in_memory(to_bytes(book), &image), read_ok);
    EXPECT_EQ(opening_count, 64);
    read_status reference_status = read_ok;
    EXPECT_EQ(to_hex(reference_image(to_bytes(book), &reference_status)), to_hex(image));
    EXPECT_EQ(token_path_difference(to_bytes(book)), "");
}

// Every prefix of real books goes through the reader and the writer with
// a sane result: this is where a read past the end of data would show.
TEST(BookImage, EveryPrefixOfARealBook)
{
    const std::string books[] = {
        "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\nb5a4 g8f6 o-o f8e7\n!Ruy Lopez\n"
        "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6\r\n!\r\n\r\ne2e4 c7c5 g1f3 d7d6 d2d4\n! x\n",
        "\xef\xbb\xbf"
        "E2-E4 e7e5 O-O-O\r\r\n!\rx\n e2e4 \n\x1a"
        "d2d4\n!\n",
        "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5 f1g2 d5b6 g1f3 b8c6 o-o f8e7\n"
        "d2d3 o-o c1e3 f7f5 e7e8q a1a1 h7h8n\n! end",
    };
    for (const std::string &book : books) {
        for (std::size_t length = 0; length <= book.size(); ++length) {
            SCOPED_TRACE(to_hex(to_bytes(book.substr(0, length))));
            bytes image;
            ASSERT_EQ(convert_in_memory(to_bytes(book.substr(0, length)), &image), read_ok);
            ASSERT_EQ(image_fault(image), "");
            ASSERT_EQ(token_path_difference(to_bytes(book.substr(0, length))), "");
            read_status reference_status = read_ok;
            ASSERT_EQ(reference_image(to_bytes(book.substr(0, length)), &reference_status), image);
        }
    }
}

} // namespace
