// booktool: looks inside book images and checks text books.
//
//   booktool dump [IMAGE]   the image (default RevaZora.hex) as a text book
//   booktool check [BOOK]   what the converter will drop or alter in the
//                           book (default kelvaran.book)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "book_check.h"
#include "book_reader.h"
#include "book_writer.h"
#include "image_dump.h"

namespace {

const char *const usage_text =
    "usage: booktool dump [IMAGE] | booktool check [BOOK] | booktool --help | booktool --version\n";

const char *const help_text =
    "booktool " BOOKCONV_VERSION ": looks inside book images and checks text books\n"
    "\n"
    "  booktool dump [IMAGE]   print the image (default RevaZora.hex) as a text book that\n"
    "                          converts back to the same image; exit 1 if it is malformed\n"
    "  booktool check [BOOK]   report what the converter will drop or alter in the book\n"
    "                          (default kelvaran.book); exit 1 with warnings, 2 if unreadable\n"
    "  booktool --help         this text\n"
    "  booktool --version      the version\n";

constexpr int exit_usage = 2;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The whole file, or false when it cannot be opened or read (a directory
// included).
bool read_whole_file(const std::string &path, std::vector<unsigned char> *data)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::unique_ptr<std::FILE, FileCloser> owner(file);
    unsigned char chunk[64 * 1024];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        data->insert(data->end(), chunk, chunk + got);
        if (got < sizeof chunk)
            return !std::ferror(file);
    }
}

// The whole file, or false after saying on the error stream that it
// cannot be read.
bool load_file(const std::string &path, std::vector<unsigned char> *data)
{
    if (read_whole_file(path, data))
        return true;
    std::fprintf(stderr, "booktool: cannot read %s\n", path.c_str());
    return false;
}

bool write_stdout(const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

int dump_command(const std::string &path)
{
    std::vector<unsigned char> image;
    if (!load_file(path, &image))
        return 1;
    std::vector<image_run> runs;
    ImageFault fault;
    image_status status = parse_book_image(image.data(), image.size(), &runs, &fault);
    if (status == image_bad) {
        std::fprintf(stderr, "booktool: %s: offset %zu: %s\n", path.c_str(), fault.offset,
                     fault.text.c_str());
        return 1;
    }
    if (status == image_no_book) {
        std::fprintf(stderr, "booktool: %s: FF FF: the converter could read no book\n",
                     path.c_str());
        return 0;
    }
    return write_stdout(book_text_of_runs(runs)) ? 0 : 1;
}

int check_command(const std::string &path)
{
    std::vector<unsigned char> book;
    if (!load_file(path, &book))
        return 2;
    std::vector<Diagnostic> diagnostics;
    CheckSummary summary;
    check_book(book.data(), book.size(), &diagnostics, &summary);
    std::string out = format_diagnostics(path, diagnostics);
    out += path + ": " + std::to_string(summary.openings) + " openings, " +
           std::to_string(summary.moves) + " moves, " + std::to_string(summary.warnings) +
           " warnings, " + std::to_string(summary.illegal_moves) + " illegal moves\n";
    if (!write_stdout(out))
        return 2;
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}

int usage_error(const std::string &what)
{
    std::fprintf(stderr, "booktool: %s; %s", what.c_str(), usage_text);
    return exit_usage;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage_error("no command");
    const std::string &command = args[0];
    if (command == "--help" && args.size() == 1)
        return write_stdout(help_text) ? 0 : 1;
    if (command == "--version" && args.size() == 1)
        return write_stdout("booktool " BOOKCONV_VERSION "\n") ? 0 : 1;
    if (command != "dump" && command != "check")
        return usage_error(command[0] == '-' ? "unknown option '" + command + "'"
                                             : "unknown command '" + command + "'");
    if (args.size() > 2)
        return usage_error("too many arguments");
    if (args.size() == 2 && args[1].size() > 1 && args[1][0] == '-')
        return usage_error("unknown option '" + args[1] + "'");
    if (command == "dump")
        return dump_command(args.size() == 2 ? args[1] : image_file_name);
    return check_command(args.size() == 2 ? args[1] : book_file_name);
}
