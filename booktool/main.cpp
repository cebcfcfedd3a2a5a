// booktool: looks inside book images and checks text books.
//
//   booktool dump [IMAGE]   the image (default RevaZora.hex) as a text book
//   booktool check [BOOK]   what the converter will drop or alter in the
//                           book (default kelvaran.book)
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "book_check.h"
#include "book_reader.h"
#include "book_writer.h"
#include "image_dump.h"

namespace {

const char *const usage_text = "usage: booktool dump [--] [IMAGE] | booktool check [--] [BOOK] | "
                               "booktool --help | booktool --version\n";

const char *const help_text =
    "booktool " BOOKCONV_VERSION ": looks inside book images and checks text books\n"
    "\n"
    "  booktool dump [IMAGE]   print the image (default RevaZora.hex) as a text book that\n"
    "                          converts back to the same image; exit 1 if it is malformed\n"
    "  booktool check [BOOK]   report what the converter will drop or alter in the book\n"
    "                          (default kelvaran.book) and the first illegal move of each\n"
    "                          opening; exit 1 with warnings, 2 if unreadable\n"
    "\n"
    "  A file named - is standard input; -- ends the options.\n"
    "  booktool --help         this text\n"
    "  booktool --version      the version\n";

constexpr int exit_usage = 2;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

using unique_file = std::unique_ptr<std::FILE, FileCloser>;

// Standard output, written in blocks; remembers a failed write.
class Output {
  public:
    void put(const std::string &text)
    {
        pending_ += text;
        if (pending_.size() >= block_size)
            write_pending();
    }
    // Writes what is left; false if any write failed.
    bool finish()
    {
        write_pending();
        if (std::fflush(stdout) != 0)
            failed_ = true;
        return !failed_;
    }

  private:
    static constexpr std::size_t block_size = std::size_t{64} * 1024;
    void write_pending()
    {
        if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size())
            failed_ = true;
        pending_.clear();
    }
    std::string pending_;
    bool failed_ = false;
};

// An input named on the command line: "-" is standard input.
struct Input {
    std::string path;
    std::string name; // in messages
};

Input input_named(const std::string &path)
{
    return path == "-" ? Input{path, "<stdin>"} : Input{path, path};
}

void say_cannot_read(const Input &input)
{
    std::fprintf(stderr, "booktool: cannot read %s\n", input.name.c_str());
}

void say_cannot_write()
{
    std::fprintf(stderr, "booktool: cannot write standard output\n");
}

// The rest of `file`, or false when a read fails (a directory included).
bool read_rest(std::FILE *file, std::vector<unsigned char> *data)
{
    unsigned char chunk[64 * 1024];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        data->insert(data->end(), chunk, chunk + got);
        if (got < sizeof chunk)
            return !std::ferror(file);
    }
}

// The whole input, or false after saying on the error stream that it
// cannot be read.
bool load_input(const Input &input, std::vector<unsigned char> *data)
{
    if (input.path == "-") {
        if (read_rest(stdin, data))
            return true;
    } else {
        unique_file file(std::fopen(input.path.c_str(), "rb"));
        if (file && read_rest(file.get(), data))
            return true;
    }
    say_cannot_read(input);
    return false;
}

int dump_command(const Input &input)
{
    std::vector<unsigned char> image;
    if (!load_input(input, &image))
        return 1;
    std::vector<image_run> runs;
    ImageFault fault;
    image_status status = parse_book_image(image.data(), image.size(), &runs, &fault);
    if (status == image_bad) {
        std::fprintf(stderr, "booktool: %s: offset %zu: %s\n", input.name.c_str(), fault.offset,
                     fault.text.c_str());
        return 1;
    }
    if (status == image_no_book) {
        std::fprintf(stderr, "booktool: %s: FF FF: the converter could read no book\n",
                     input.name.c_str());
        return 0;
    }
    Output out;
    out.put(book_text_of_runs(runs));
    if (!out.finish()) {
        say_cannot_write();
        return 1;
    }
    return 0;
}

int check_command(const Input &input)
{
    unique_file file;
    std::FILE *source = stdin;
    if (input.path != "-") {
        file.reset(std::fopen(input.path.c_str(), "rb"));
        source = file.get();
    }
    struct stat info;
    if (source == nullptr || fstat(fileno(source), &info) != 0 || S_ISDIR(info.st_mode)) {
        say_cannot_read(input);
        return 2;
    }
    // A regular file is read through the reader's buffer, however large;
    // anything else (a pipe, a device) is read whole first, for only then
    // is its size known.
    static unsigned char buffer[book_buffer_size];
    std::vector<unsigned char> whole;
    std::size_t size = 0;
    BookStream stream;
    if (S_ISREG(info.st_mode)) {
        size = static_cast<std::size_t>(info.st_size);
        open_book_file(stream, source, buffer, sizeof buffer);
    } else {
        if (!read_rest(source, &whole)) {
            say_cannot_read(input);
            return 2;
        }
        size = whole.size();
        open_book_memory(stream, whole.data(), whole.size());
    }

    Output out;
    CheckSummary summary;
    check_book(
        stream, size,
        [&](const Diagnostic &diagnostic) { out.put(format_diagnostic(input.name, diagnostic)); },
        &summary);
    if (stream.read_failed) {
        out.finish();
        say_cannot_read(input);
        return 2;
    }
    out.put(format_summary(input.name, summary));
    if (!out.finish()) {
        say_cannot_write();
        return 2;
    }
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}

int usage_error(const std::string &what)
{
    std::fprintf(stderr, "booktool: %s; %s", what.c_str(), usage_text);
    return exit_usage;
}

int run(const std::vector<std::string> &args)
{
    if (args.empty())
        return usage_error("no command");
    const std::string &command = args[0];
    if (command == "--help" || command == "--version") {
        if (args.size() > 1)
            return usage_error("too many arguments");
        Output out;
        out.put(command == "--help" ? help_text : "booktool " BOOKCONV_VERSION "\n");
        if (out.finish())
            return 0;
        say_cannot_write();
        return 2;
    }
    if (command != "dump" && command != "check")
        return usage_error(command[0] == '-' ? "unknown option '" + command + "'"
                                             : "unknown command '" + command + "'");
    std::vector<std::string> operands;
    bool options_ended = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (!options_ended && arg == "--")
            options_ended = true;
        else if (!options_ended && arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg + "'");
        else
            operands.push_back(arg);
    }
    if (operands.size() > 1)
        return usage_error("too many arguments");
    if (command == "dump")
        return dump_command(input_named(operands.empty() ? image_file_name : operands[0]));
    return check_command(input_named(operands.empty() ? book_file_name : operands[0]));
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "booktool: out of memory\n");
        return 2;
    }
}
