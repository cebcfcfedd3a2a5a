// booktool check [--transpositions] [BOOK]: what the converter will drop
// or alter in the book, and the first illegal move of each opening.
#include <string>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/check/book_check.h"
#include "src/book_reader.h"

int check_command(const CheckSettings &settings, const Operands &operands)
{
    CheckOptions options;
    options.transpositions = settings.transpositions;
    Input input = input_named(file_operand(operands, false));

    BookSource source;
    if (!open_text_book(input, &source))
        return 2;

    OutputWriter out("");
    CheckSummary summary;
    bool read = check_book(
        source.stream, source.size, options,
        [&](const Diagnostic &diagnostic) { out.put(format_diagnostic(input.name, diagnostic)); },
        &summary);
    if (!read) {
        out.commit();
        say_read_failed(input, source.stream);
        return 2;
    }
    out.put(format_summary(input.name, summary, options));
    if (!finish_output(out))
        return 2;
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}
