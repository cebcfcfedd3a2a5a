// Findings at places of a file, and the one way they are printed.
#ifndef BOOKTOOL_DIAGNOSTICS_H
#define BOOKTOOL_DIAGNOSTICS_H

#include <cstddef>
#include <string>
#include <vector>

enum diagnostic_kind : int {
    diagnostic_warning,
    diagnostic_illegal_move, // a warning, counted apart
    diagnostic_note,
    diagnostic_fixed, // a change a command made at that place
};

// A finding at a place of a file, counted as an editor shows it (lines
// and columns from 1, the column in bytes, carriage returns and a leading
// byte-order mark not counted).
struct Diagnostic {
    std::size_t offset = 0; // of the byte it is about, in the raw file
    std::size_t line = 1;
    std::size_t column = 1;
    diagnostic_kind kind = diagnostic_warning;
    std::string text;
};

struct PgnProblem;
// A warning of the PGN reader (chess/pgn_game.h) at its place.
Diagnostic diagnostic_of(const PgnProblem &problem);

// "1 move", "3 moves": a count and its noun, which takes an s unless
// the count is one.
std::string plural(long count, const char *noun);

// Bytes as a message shows them: printable ASCII as it is, anything else
// (spaces, tabs, control bytes, UTF-8) as \xNN, and "..." after them when
// `more` says the text went on.
std::string printable(const unsigned char *bytes, std::size_t size, bool more);

// "FILE:LINE:COLUMN: warning: TEXT" (or "note:", or "fixed:"), with its
// line feed.
std::string format_diagnostic(const std::string &file, const Diagnostic &diagnostic);
std::string format_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics);

#endif
