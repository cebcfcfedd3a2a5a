/*
 * Turns a command's arguments into options and operands, opens and reads its inputs, and writes
 * its output in large blocks. parse_arguments splits the list; count_option then checks the number
 * an option carries. Inputs pass through input_named, open_input and read_rest, which load_input
 * joins into one call with its own message on failure. Output and ResultWriter gather text in
 * pending_ and remember a failed write in failed_, so a caller may keep putting text and learn of
 * the failure from finish or commit. A named result appears only through commit.
 */
#include "cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

const char *const usage_text =
    "usage: booktool dump [IMAGE]\n"
    "       booktool check [--transpositions] [BOOK]\n"
    "       booktool import [--max-ply N] [--min-games K] [--variations] [--keep-duplicates]\n"
    "                       [-o BOOK] [FILE.pgn...]\n"
    "       booktool merge [-o OUT] BOOK...\n"
    "       booktool results --engine NAME [--min-games K] [--image] [-f BOOK] GAMES.pgn...\n"
    "       booktool export [--image] --format pgn|tree|epd [--max-ply N] [--variations] [FILE]\n"
    "       booktool probe [--image] [-f FILE] [--by-position] [MOVE...]\n"
    "       booktool stats [--image] [FILE]\n"
    "       booktool --help | --version\n";

int usage_error(const std::string &what)
{
    std::fprintf(stderr, "booktool: %s\n%s", what.c_str(), usage_text);
    return exit_usage;
}

#ifdef _WIN32
namespace {

// File names travel as UTF-8 inside booktool; Windows opens them by their
// UTF-16 form, so that any letter arrives whole.
std::wstring wide(const std::string &utf8)
{
    // The length -1 makes the call count the ending null too: "e4" gives 3, and the text is cut
    // back to 2 below. A failed conversion gives 0, which leaves one null to cut and so an empty
    // string.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], size);
    text.resize(text.size() - 1);
    return text;
}

std::string narrow(const wchar_t *utf16)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16, -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

} // namespace

std::FILE *open_file(const std::string &path, const char *mode)
{
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

bool remove_file(const std::string &path)
{
    return _wremove(wide(path).c_str()) == 0;
}

bool rename_file(const std::string &from, const std::string &to)
{
    // Windows renames over no existing file.
    _wremove(wide(to).c_str());
    return _wrename(wide(from).c_str(), wide(to).c_str()) == 0;
}

std::vector<std::string> command_line_arguments(int argc, char **argv)
{
    int count = 0;
    // Windows gives argv in the active code page, so the arguments are split anew from the UTF-16
    // command line; argv serves only if that fails.
    wchar_t **wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args == nullptr)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(narrow(wide_args[i]));
    // The array and its strings are one block that the caller must free; narrow has copied each
    // string by now.
    LocalFree(wide_args);
    return args;
}
#else
std::FILE *open_file(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

bool remove_file(const std::string &path)
{
    return std::remove(path.c_str()) == 0;
}

bool rename_file(const std::string &from, const std::string &to)
{
    // On POSIX systems rename replaces an existing file in one step, so nothing is removed first.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> command_line_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

namespace {

// The result points into `known` and is good only as long as that vector is.
const KnownOption *find_known(const std::vector<KnownOption> &known, const std::string &name)
{
    for (const KnownOption &kind : known)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

} // namespace

bool parse_arguments(const std::vector<std::string> &args, const std::vector<KnownOption> &known,
                     Arguments *parsed, std::string *error)
{
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // An empty argument and a lone "-" are too short to be options, and after "--" even "-x"
        // is an operand.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            parsed->operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Without '=' the name is the whole argument, as substr takes npos for the rest.
        // "--max-ply=8" has its '=' at 9, which gives the name "--max-ply" and, further down, the
        // value "8".
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const KnownOption *kind = find_known(known, name);
        if (kind == nullptr) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        Option option{name, ""};
        if (kind->takes_value) {
            if (equals != std::string::npos) {
                option.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as it stands, even if it begins with '-', and is
                // stepped over so that it is not parsed again.
                option.value = args[++i];
            } else {
                *error = "option '" + name + "' needs a value";
                return false;
            }
        } else if (equals != std::string::npos) {
            *error = "option '" + name + "' takes no value";
            return false;
        }
        parsed->options.push_back(option);
    }
    return true;
}

bool parse_count(const std::string &text, long low, long *value)
{
    // Nine digits at most keep the number within a 32-bit long (999999999 is below 2147483647).
    // Signs and spaces are no digits, so "+8" is refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    // *value is already set when a number below `low` is refused.
    return *value >= low;
}

bool count_option(const Option &option, long low, long *value, std::string *error)
{
    if (parse_count(option.value, low, value))
        return true;
    *error = option.name + " needs a whole number from " + std::to_string(low) + ", not '" +
             option.value + "'";
    return false;
}

Input input_named(const std::string &path)
{
    return path == "-" ? Input{path, "<stdin>"} : Input{path, path};
}

std::FILE *open_input(const Input &input, unique_file *owned)
{
    std::FILE *file = stdin;
    if (input.path != "-") {
        // Only a named file goes to *owned; stdin stays outside it and is not closed with it.
        owned->reset(open_file(input.path, "rb"));
        file = owned->get();
    }
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
        return nullptr;
    return file;
}

bool read_rest(std::FILE *file, std::vector<unsigned char> *data)
{
    unsigned char chunk[64 * 1024];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        data->insert(data->end(), chunk, chunk + got);
        // A short count means the end or an error, which ferror tells apart. Input of exactly 64
        // KiB takes a second round that gets 0.
        if (got < sizeof chunk)
            return !std::ferror(file);
    }
}

bool load_input(const Input &input, std::vector<unsigned char> *data)
{
    unique_file owned;
    std::FILE *file = open_input(input, &owned);
    if (file != nullptr && read_rest(file, data))
        return true;
    say_cannot_read(input);
    return false;
}

void say_cannot_read(const Input &input)
{
    std::fprintf(stderr, "booktool: cannot read %s\n", input.name.c_str());
}

void say_bad_image(const Input &input, std::size_t offset, const std::string &why)
{
    std::fprintf(stderr, "booktool: %s: offset %zu: %s\n", input.name.c_str(), offset, why.c_str());
}

void say_cannot_write(const std::string &name)
{
    std::fprintf(stderr, "booktool: cannot write %s\n", name.c_str());
}

namespace {
constexpr std::size_t output_block_size = std::size_t{64} * 1024;
}

void Output::put(const std::string &text)
{
    pending_ += text;
    if (pending_.size() >= output_block_size)
        write_pending();
}

bool Output::finish()
{
    write_pending();
    // Bytes may still wait in stdout's own buffer after fwrite, so some failures show only here.
    if (std::fflush(stdout) != 0)
        failed_ = true;
    return !failed_;
}

void Output::write_pending()
{
    // After one failure nothing more is written, so the output breaks off there without a gap;
    // pending_ is still cleared so that it does not grow.
    if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size())
        failed_ = true;
    pending_.clear();
}

ResultWriter::ResultWriter(const std::string &path) : path_(path)
{
    if (path_.empty()) {
        file_ = stdout;
        return;
    }
    // Beside the file it replaces, so that the rename stays on one file
    // system and is whole.
    temporary_ = path_ + ".booktool-new";
    file_ = open_file(temporary_, "wb");
    // The constructor reports nothing: failed_ keeps write_pending away from a null file_, and
    // commit gives the message.
    failed_ = file_ == nullptr;
}

ResultWriter::~ResultWriter()
{
    // A writer dropped without commit, as on an early return, closes and removes its temporary
    // file. Standard output has none.
    if (committed_ || temporary_.empty())
        return;
    if (file_ != nullptr) {
        std::fclose(file_);
        remove_file(temporary_);
    }
}

void ResultWriter::put(const std::string &text)
{
    pending_ += text;
    if (pending_.size() >= output_block_size)
        write_pending();
}

void ResultWriter::write_pending()
{
    if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
        failed_ = true;
    pending_.clear();
}

bool ResultWriter::commit()
{
    write_pending();
    // Set before the outcome is known, so that the destructor does not close file_ a second time
    // after a failure.
    committed_ = true;
    if (temporary_.empty()) {
        if (std::fflush(stdout) != 0 || failed_) {
            say_cannot_write("standard output");
            return false;
        }
        return true;
    }
    // fclose writes the last buffered bytes, so it can fail where every fwrite succeeded; it comes
    // before the rename so that only a complete file takes the final name.
    bool written = !failed_;
    if (file_ != nullptr && std::fclose(file_) != 0)
        written = false;
    if (written && rename_file(temporary_, path_))
        return true;
    // A null file_ means that the temporary file could not be opened, so there is nothing of this
    // run to remove.
    if (file_ != nullptr)
        remove_file(temporary_);
    file_ = nullptr;
    say_cannot_write(path_);
    return false;
}

bool write_result(const std::string &path, const std::string &text)
{
    ResultWriter writer(path);
    writer.put(text);
    return writer.commit();
}
