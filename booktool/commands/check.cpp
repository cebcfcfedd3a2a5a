// booktool check [--transpositions] [BOOK]: what the converter will drop
// or alter in the book, and the first illegal move of each opening.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/check/book_check.h"
#include "src/book_reader.h"

namespace {

// Reads as much of the input as tells whether it is a text book: its
// head, and where that shows no text, all of it; the whole of anything
// but a regular file. A regular text file is left at its start again.
// False after saying why it cannot be read or what it is instead.
bool read_head(const Input &input, std::FILE *source, bool regular,
               std::vector<unsigned char> *data)
{
    std::fpos_t start{};
    if (regular && std::fgetpos(source, &start) != 0) {
        say_cannot_read(input, system_reason());
        return false;
    }
    data->resize(input_head_size);
    std::size_t got = std::fread(data->data(), 1, data->size(), source);
    data->resize(got);
    std::string why;
    if (std::ferror(source)) {
        say_cannot_read(input, system_reason());
        return false;
    }
    bool whole = got < input_head_size;
    if (regular && text_kind_of(data->data(), data->size(), whole) == kind_book) {
        if (std::fsetpos(source, &start) == 0)
            return true;
        say_cannot_read(input, system_reason());
        return false;
    }
    if (!whole && !read_rest(source, data, &why)) {
        say_cannot_read(input, why);
        return false;
    }
    InputKind kind = input_kind_of(data->data(), data->size());
    if (kind.kind == kind_book)
        return true;
    say_not_wanted(input, kind, kind_book);
    return false;
}

} // namespace

int check_command(const Arguments &arguments)
{
    if (arguments.operands.size() > 1)
        return usage_error("too many arguments");
    CheckOptions options;
    options.transpositions = arguments.has("--transpositions");
    Input input = input_named(arguments.operands.empty() ? book_file_name : arguments.operands[0]);

    unique_file owned;
    std::string why;
    std::FILE *source = open_input(input, &owned, &why);
    struct stat info;
    if (source == nullptr || fstat(fileno(source), &info) != 0) {
        say_cannot_read(input, source == nullptr ? why : system_reason());
        return 2;
    }
    // A regular file is read through the reader's buffer, however large,
    // once its head shows it is text; anything else (a pipe, a device) is
    // read whole first, for only then is its size known.
    static unsigned char buffer[book_buffer_size];
    std::vector<unsigned char> whole;
    std::size_t size = 0;
    BookStream stream;
    bool regular = S_ISREG(info.st_mode);
    if (!read_head(input, source, regular, &whole))
        return 2;
    if (regular) {
        size = static_cast<std::size_t>(info.st_size);
        open_book_file(stream, source, buffer, sizeof buffer);
    } else {
        size = whole.size();
        open_book_memory(stream, whole.data(), whole.size());
    }

    OutputWriter out("");
    CheckSummary summary;
    bool read = check_book(
        stream, size, options,
        [&](const Diagnostic &diagnostic) { out.put(format_diagnostic(input.name, diagnostic)); },
        &summary);
    if (!read) {
        out.commit();
        say_cannot_read(input, "a read failed");
        return 2;
    }
    out.put(format_summary(input.name, summary, options));
    if (!finish_output(out))
        return 2;
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}
