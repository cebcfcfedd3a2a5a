// End to end: the real bookconv, run in a fresh directory, with its exact
// console text, exit status and image bytes compared.
//
// BOOKCONV_BINARY names another build of the program to run (default: the
// one built here), BOOKCONV_RUNNER a program to start it with (an
// emulator), and BOOKCONV_CONSOLE_CRLF=1 says the console shows each line
// feed as CR LF. Rows that need a Unix file system (links to /dev/full and
// /proc/self/mem) then run only without a runner.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/book_test_support.h"
#include "tests/sandbox.h"

namespace {

// Console text as the platform shows it.
std::string console(const std::string &text)
{
    if (env_or("BOOKCONV_CONSOLE_CRLF", "0") != "1")
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Runs the converter (through the runner, if one is set) in the sandbox.
RunResult run_bookconv(const Sandbox &box, const std::vector<std::string> &args = {},
                       rlim_t memory_limit = 0)
{
    std::vector<std::string> argv;
    if (under_runner())
        argv.push_back(env_or("BOOKCONV_RUNNER", ""));
    argv.push_back(env_or("BOOKCONV_BINARY", BOOKCONV_BINARY));
    argv.insert(argv.end(), args.begin(), args.end());
    return box.run(argv, memory_limit);
}

enum class Book { file, missing, directory, unreadable_device };
enum class Image { none, existing, directory, full_device };

// What the image must be after the run.
const char *const image_absent = "absent";
const char *const image_untouched = "untouched";
const char *const image_directory = "directory";

struct CliCase {
    const char *name;
    Book book_kind;
    std::string book;
    Image image_kind;
    std::string console;
    std::string image; // hex, or one of the words above
    int exit_status;
};

const std::string old_image = "old image, longer than the new one";
const std::string two_openings = "e2e4 e7e5\n!\nd2d4\n!\n";
const std::string two_openings_image = "0002 0b1b 0000 0c1c 3424 0000";

const std::string count_2 = "2 openings found in kelvaran.book\n";
const std::string cannot_open = "Error: Cannot open kelvaran.book\n";
const std::string cannot_write = "Error: Cannot write RevaZora.hex\n";
const std::string cannot_read = "Error: Cannot read kelvaran.book\n";
const std::string no_book = "-1 openings found in kelvaran.book\n";

const CliCase cli_cases[] = {
    {"book_converted", Book::file, two_openings, Image::none, count_2 + "done.\n",
     two_openings_image, 0},
    {"existing_longer_image_truncated", Book::file, two_openings, Image::existing,
     count_2 + "done.\n", two_openings_image, 0},
    {"empty_book", Book::file, "", Image::none, "0 openings found in kelvaran.book\ndone.\n",
     "0000", 0},
    {"missing_book", Book::missing, "", Image::none, cannot_open + no_book + "done.\n", "ffff", 1},
    {"missing_book_overwrites_the_image", Book::missing, "", Image::existing,
     cannot_open + no_book + "done.\n", "ffff", 1},
    {"book_is_a_directory", Book::directory, "", Image::none, cannot_open + no_book + "done.\n",
     "ffff", 1},
    {"image_is_a_directory", Book::file, two_openings, Image::directory, cannot_write,
     image_directory, 1},
    {"neither_book_nor_image", Book::missing, "", Image::directory, cannot_open + cannot_write,
     image_directory, 1},
    {"image_write_fails", Book::file, two_openings, Image::full_device, count_2 + cannot_write,
     image_absent, 1},
    {"book_read_fails", Book::unreadable_device, "", Image::existing, cannot_read, image_untouched,
     1},
    {"book_read_fails_no_image_created", Book::unreadable_device, "", Image::none, cannot_read,
     image_absent, 1},
    {"square_bytes_0a_and_1a", Book::file, "c2c4 c7c5\n!\nc2c3 a1b1\n!\n", Image::none,
     count_2 + "done.\n", "0002 0a12 0001 0000 0a1a 3222 0000", 0},
    {"crlf_lone_cr_and_ctrl_z", Book::file,
     "e2e4 e7e\r5\r\n!\r\nd2d4\r\r\n!\n\x1a"
     "c2c4\n!\n",
     Image::none, count_2 + "done.\n", two_openings_image, 0},
    {"byte_order_mark", Book::file, "\xef\xbb\xbf" + two_openings, Image::none, count_2 + "done.\n",
     two_openings_image, 0},
};

bool needs_unix_files(const CliCase &c)
{
    return c.book_kind == Book::unreadable_device || c.image_kind == Image::full_device;
}

void set_up(const Sandbox &box, const CliCase &c)
{
    std::string book = box.path("kelvaran.book");
    std::string image = box.path("RevaZora.hex");
    switch (c.book_kind) {
    case Book::file: write_file(book, c.book); break;
    case Book::missing: break;
    case Book::directory: mkdir(book.c_str(), 0755); break;
    case Book::unreadable_device:
        // Opens, but every read fails with an I/O error.
        ASSERT_EQ(symlink("/proc/self/mem", book.c_str()), 0);
        break;
    }
    switch (c.image_kind) {
    case Image::none: break;
    case Image::existing: write_file(image, old_image); break;
    case Image::directory: mkdir(image.c_str(), 0755); break;
    case Image::full_device:
        // Opens and takes writes into its buffer; the flush fails.
        ASSERT_EQ(symlink("/dev/full", image.c_str()), 0);
        break;
    }
}

void check_image(const Sandbox &box, const CliCase &c)
{
    std::string image = box.path("RevaZora.hex");
    struct stat info;
    bool exists = lstat(image.c_str(), &info) == 0;
    std::string expected = c.image;
    if (expected == image_directory) {
        EXPECT_TRUE(exists && S_ISDIR(info.st_mode));
    } else if (expected == image_absent) {
        // A link to a device stays a link; a plain file must not appear.
        EXPECT_TRUE(!exists || S_ISLNK(info.st_mode));
    } else if (expected == image_untouched) {
        EXPECT_EQ(read_file(image), old_image);
    } else {
        EXPECT_EQ(to_hex(to_bytes(read_file(image))), to_hex(from_hex(expected)));
    }
}

TEST(Cli, ConsoleImageAndExitStatus)
{
    for (const CliCase &c : cli_cases) {
        if (under_runner() && needs_unix_files(c))
            continue;
        SCOPED_TRACE(c.name);
        Sandbox box;
        set_up(box, c);
        RunResult result = run_bookconv(box);
        // Nothing goes to the error stream.
        expect_run(result, console(c.console), "", c.exit_status);
        check_image(box, c);
    }
}

TEST(Cli, ArgumentsAreIgnored)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), two_openings);
    RunResult result = run_bookconv(box, {"--help", "other.book", "-o", "x.hex"});
    EXPECT_EQ(result.out, console(count_2 + "done.\n"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(to_hex(to_bytes(read_file(box.path("RevaZora.hex")))),
              to_hex(from_hex(two_openings_image)));
}

TEST(Cli, MostOpeningsTheCountHolds)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), many_openings(32767));
    RunResult result = run_bookconv(box);
    EXPECT_EQ(result.out, console("32767 openings found in kelvaran.book\ndone.\n"));
    EXPECT_EQ(result.exit_status, 0);
    std::string image = read_file(box.path("RevaZora.hex"));
    ASSERT_EQ(image.size(), 2u + 4u * 32767u);
    EXPECT_EQ(to_hex(to_bytes(image.substr(0, 6))), "7f ff 3e 3f 00 00");
    EXPECT_EQ(to_hex(to_bytes(image.substr(image.size() - 4))), "00 3f 00 00");
}

TEST(Cli, MoreOpeningsThanTheCountHoldsLeaveTheImageAlone)
{
    Sandbox box;
    write_file(box.path("kelvaran.book"), many_openings(32768));
    write_file(box.path("RevaZora.hex"), old_image);
    RunResult result = run_bookconv(box);
    EXPECT_EQ(result.out, console("Error: kelvaran.book holds more than 32767 openings\n"));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(read_file(box.path("RevaZora.hex")), old_image);
}

// A book of several megabytes, the size at which the program prepares its
// heap before reading, converts as the reader and writer do in memory.
TEST(Cli, LargeBookConvertsAsInMemory)
{
    std::mt19937 random(2024);
    std::string book;
    while (book.size() < (std::size_t{3} << 20)) {
        for (int move = 0; move < 99; ++move) {
            book += static_cast<char>('a' + random() % 8);
            book += static_cast<char>('1' + random() % 8);
            book += static_cast<char>('a' + random() % 8);
            book += static_cast<char>('1' + random() % 8);
            book += move % 10 == 9 || move == 98 ? '\n' : ' ';
        }
        book += "!\n";
    }
    bytes expected;
    ASSERT_EQ(convert_in_memory(to_bytes(book), &expected), read_ok);

    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    RunResult result = run_bookconv(box);
    EXPECT_EQ(result.out,
              console(std::to_string(opening_count) + " openings found in kelvaran.book\ndone.\n"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(to_bytes(read_file(box.path("RevaZora.hex"))) == expected);
}

TEST(Cli, LongOpeningAndLongToken)
{
    std::string book;
    std::string image = "0002";
    for (int i = 0; i < 5000; ++i)
        book += i % 2 == 0 ? "g1f3 " : "g8f6 ";
    book += "\n!\n";
    // A 10,000-byte token reads as its first four characters.
    book = "e2e4" + std::string(9996, 'q') + "\n!\n" + book;
    for (int i = 0; i < 5000; ++i)
        image += i % 2 == 0 ? "0615" : "3e2d";
    image += "0000 0c1c 0000";

    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    RunResult result = run_bookconv(box);
    EXPECT_EQ(result.out, console(count_2 + "done.\n"));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(to_hex(to_bytes(read_file(box.path("RevaZora.hex")))), to_hex(from_hex(image)));
}

TEST(Cli, OutOfMemoryLeavesTheImageAlone)
{
#ifdef BOOKCONV_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#else
    if (under_runner())
        GTEST_SKIP() << "an address-space limit does not pass through the runner";
    // The program itself maps about 6 MiB; one opening of three million
    // moves needs 12 MiB of move buffer while the buffer grows past 4 MiB.
    std::string line;
    for (int i = 0; i < 10; ++i)
        line += i < 9 ? "e2e4 " : "e2e4\n";
    std::string book;
    book.reserve(line.size() * 300000 + 4);
    for (int i = 0; i < 300000; ++i)
        book += line;
    book += "!\n";
    Sandbox box;
    write_file(box.path("kelvaran.book"), book);
    write_file(box.path("RevaZora.hex"), old_image);
    RunResult result = run_bookconv(box, {}, 16u << 20);
    EXPECT_EQ(result.out, console("Error: Not enough memory for kelvaran.book\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(read_file(box.path("RevaZora.hex")), old_image);
#endif
}

} // namespace
