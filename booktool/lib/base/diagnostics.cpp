#include "booktool/lib/base/diagnostics.h"

#include "chess/pgn_game.h"

std::string format_diagnostic(const std::string &file, const Diagnostic &diagnostic)
{
    const char *label = diagnostic.kind == diagnostic_note    ? ": note: "
                        : diagnostic.kind == diagnostic_fixed ? ": fixed: "
                                                              : ": warning: ";
    return file + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
           label + diagnostic.text + "\n";
}

std::string format_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics)
{
    std::string out;
    for (const Diagnostic &diagnostic : diagnostics)
        out += format_diagnostic(file, diagnostic);
    return out;
}

std::string plural(long count, const char *noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string printable(const unsigned char *bytes, std::size_t size, bool more)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return more ? out + "..." : out;
}

Diagnostic diagnostic_of(const PgnProblem &problem)
{
    Diagnostic diagnostic;
    diagnostic.line = problem.line;
    diagnostic.column = problem.column;
    diagnostic.text = problem.text;
    return diagnostic;
}
