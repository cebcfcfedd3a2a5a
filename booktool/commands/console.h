// What booktool's commands tell on the error stream, in one wording for
// every command: usage errors, files that cannot be read or written,
// images that are no images, findings at places of a file.
#ifndef BOOKTOOL_CONSOLE_H
#define BOOKTOOL_CONSOLE_H

#include <string>
#include <vector>

#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/base/files.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/base/output.h"

constexpr int exit_usage = 2;

// "booktool: WHAT" and the usage of every command; exit_usage.
int usage_error(const std::string &what);

void say_cannot_read(const Input &input);
// "booktool: NAME is an image, not a text book ...", for a command that
// takes text books.
void say_image_not_book(const Input &input);
// "booktool: cannot read NAME: WHY", or the line above for an empty `why`.
void say_cannot_read(const Input &input, const std::string &why);
// "booktool: NAME: offset N: WHY" for an image that is no image.
void say_bad_image(const Input &input, const ImageFault &fault);
void say_cannot_write(const std::string &name);
// The openings of the book (or the image) at `path`; false after saying
// why they cannot be had.
bool load_book(const std::string &path, bool image, std::vector<Opening> *openings);

// Findings as "FILE:LINE:COLUMN: warning: ...", on the error stream.
void print_diagnostic(const std::string &file, const Diagnostic &diagnostic);
void print_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics);

// Commits the writer; false after saying what could not be written.
bool finish_output(OutputWriter &writer);
// `text` as the whole result, to standard output or the file `path`.
bool write_result(const std::string &path, const std::string &text);

#endif
