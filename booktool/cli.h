// What booktool's commands share at the command line: arguments, inputs,
// standard output and the files they write.
#ifndef BOOKTOOL_CLI_H
#define BOOKTOOL_CLI_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int exit_usage = 2;

// The usage of every command, one line each.
extern const char *const usage_text;

// Says "booktool: WHAT; usage: ..." on the error stream; exit_usage.
int usage_error(const std::string &what);

struct KnownOption {
    const char *name; // "--max-ply", "-o"
    bool takes_value;
};

struct Option {
    std::string name;
    std::string value;
};

struct Arguments {
    std::vector<Option> options; // in the order given
    std::vector<std::string> operands;
};

// Splits `args` into the options of `known` and operands. A value follows
// its option as the next argument or after '=' (--max-ply=8); "--" ends
// the options; "-" is an operand. False with *error for anything else.
bool parse_arguments(const std::vector<std::string> &args, const std::vector<KnownOption> &known,
                     Arguments *parsed, std::string *error);

// A whole number option value from `low` up; false if it is not one.
bool parse_count(const std::string &text, long low, long *value);
// The same for an option given: false with *error naming the option and
// what it needs.
bool count_option(const Option &option, long low, long *value, std::string *error);

// An input named on the command line: "-" is standard input.
struct Input {
    std::string path;
    std::string name; // in messages
};
Input input_named(const std::string &path);

// Files by their UTF-8 names, on every system (Windows opens them by
// their UTF-16 form).
std::FILE *open_file(const std::string &path, const char *mode);
bool remove_file(const std::string &path);
// Puts `from` in the place of `to`, replacing it.
bool rename_file(const std::string &from, const std::string &to);
// The program's arguments after its name, in UTF-8.
std::vector<std::string> command_line_arguments(int argc, char **argv);

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, FileCloser>;

// Opens an input for reading in binary: standard input for "-". Null when
// it cannot be opened or is a directory; *owned keeps a named file open.
std::FILE *open_input(const Input &input, unique_file *owned);

// The rest of `file`, or false when a read fails.
bool read_rest(std::FILE *file, std::vector<unsigned char> *data);
// The whole input, or false after saying that it cannot be read.
bool load_input(const Input &input, std::vector<unsigned char> *data);

void say_cannot_read(const Input &input);
// "booktool: NAME: offset N: WHY" for an image that is no image.
void say_bad_image(const Input &input, std::size_t offset, const std::string &why);
void say_cannot_write(const std::string &name);

// Standard output, written in blocks; remembers a failed write.
class Output {
  public:
    void put(const std::string &text);
    // Writes what is left; false if any write failed.
    bool finish();

  private:
    void write_pending();
    std::string pending_;
    bool failed_ = false;
};

// A command's result: standard output, or, when `path` is not empty, a
// new file beside it that replaces `path` on commit, so that a failed run
// leaves an existing file as it was. Written in blocks as it comes.
class ResultWriter {
  public:
    explicit ResultWriter(const std::string &path);
    ~ResultWriter();
    ResultWriter(const ResultWriter &) = delete;
    ResultWriter &operator=(const ResultWriter &) = delete;

    void put(const std::string &text);
    // Writes the rest and puts the file in place; false after saying
    // what failed.
    bool commit();

  private:
    void write_pending();
    std::string path_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    std::string pending_;
    bool failed_ = false;
    bool committed_ = false;
};

// `text` as the whole result.
bool write_result(const std::string &path, const std::string &text);

#endif
