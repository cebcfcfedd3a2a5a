// booktool fix [--keep-image] [--diff] [-o OUT] [BOOK]: mends the book
// where check names a single reading of what was meant, keeping every
// other byte, and reports what is left.
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/check/book_check.h"
#include "booktool/lib/check/book_fix.h"
#include "src/book_reader.h"

int fix_command(const FixSettings &settings, const Operands &operands)
{
    FixOptions options;
    options.keep_image = settings.keep_image;
    bool diff = settings.diff;
    const std::string &out = settings.output;
    Input input = input_named(file_operand(operands, false));

    // -o is never the book itself: in place is fix without it.
    if (!diff && !output_apart(out, {input}))
        return 2;
    std::vector<unsigned char> data;
    if (!read_input_as(input, kind_book, &data))
        return 2;
    std::string original(data.begin(), data.end());
    BookFix fix = fix_book(original, options);
    CheckSummary summary;
    std::vector<Diagnostic> left = findings_left(fix, &summary);

    // The book is rewritten in place unless -o names another file; read
    // from standard input, it goes to standard output.
    std::string target = !out.empty() ? out : input.path == "-" ? "" : input.path;
    if (diff) {
        std::string shown_name = out.empty() ? input.name : out;
        if (!write_result("", fix.edits.unified_diff(original, input.name, shown_name)))
            return 2;
    } else if (!fix.edits.empty() || target != input.path) {
        if (!(target == input.path ? write_edited(target, fix.fixed)
                                   : write_result(target, fix.fixed)))
            return 2;
    }
    // The changes are at places of the book as it was; what is left at
    // places of the fixed book, under the name it is written to.
    print_diagnostics(input.name, fix.changes);
    print_diagnostics(out.empty() ? input.name : out, left);
    return summary.warnings == 0 && summary.illegal_moves == 0 ? 0 : 1;
}
