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

int check_command(const Arguments &arguments)
{
    if (arguments.operands.size() > 1)
        return usage_error("too many arguments");
    CheckOptions options;
    options.transpositions = arguments.has("--transpositions");
    Input input = input_named(arguments.operands.empty() ? book_file_name : arguments.operands[0]);

    unique_file owned;
    std::FILE *source = open_input(input, &owned);
    struct stat info;
    if (source == nullptr || fstat(fileno(source), &info) != 0) {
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

    OutputWriter out("");
    CheckSummary summary;
    bool read = check_book(
        stream, size, options,
        [&](const Diagnostic &diagnostic) { out.put(format_diagnostic(input.name, diagnostic)); },
        &summary);
    if (!read) {
        out.commit();
        say_cannot_read(input);
        return 2;
    }
    out.put(format_summary(input.name, summary, options));
    if (!finish_output(out))
        return 2;
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}
