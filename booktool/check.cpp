// booktool check [BOOK]: what the converter will drop or alter in the
// book, and the first illegal move of each opening.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "book_check.h"
#include "book_reader.h"
#include "cli.h"
#include "commands.h"

int check_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, {{"--transpositions", false}}, &arguments, &error))
        return usage_error(error);
    if (arguments.operands.size() > 1)
        return usage_error("too many arguments");
    CheckOptions options;
    options.transpositions = !arguments.options.empty();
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

    Output out;
    CheckSummary summary;
    bool read = check_book(
        stream, size, options,
        [&](const Diagnostic &diagnostic) { out.put(format_diagnostic(input.name, diagnostic)); },
        &summary);
    if (!read) {
        out.finish();
        say_cannot_read(input);
        return 2;
    }
    out.put(format_summary(input.name, summary, options));
    if (!out.finish()) {
        say_cannot_write("standard output");
        return 2;
    }
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}
