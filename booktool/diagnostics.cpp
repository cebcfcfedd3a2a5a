/*
 * Turns diagnostics into lines such as "book.txt:3:5: warning: text", one for each; any kind but
 * diagnostic_note is worded as a warning.
 */
#include "diagnostics.h"

std::string format_diagnostic(const std::string &file, const Diagnostic &diagnostic)
{
    return file + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
           (diagnostic.kind == diagnostic_note ? ": note: " : ": warning: ") + diagnostic.text +
           "\n";
}

std::string format_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics)
{
    std::string out;
    for (const Diagnostic &diagnostic : diagnostics)
        out += format_diagnostic(file, diagnostic);
    return out;
}
