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
#include "booktool/lib/book/input_kind.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/base/output.h"
#include "src/book_reader.h"

constexpr int exit_usage = 2;

// "booktool: WHAT" and the usage of every command; exit_usage. For what
// is wrong before there is a command.
int usage_error(const std::string &what);
// "booktool COMMAND: WHAT" and "try 'booktool COMMAND --help'";
// exit_usage.
int command_usage_error(const std::string &command, const std::string &what);

// "booktool: WHAT" and a line feed.
void say(const std::string &what);
// `text` as it is, lines whole: a command's report on the error stream.
void say_text(const std::string &text);
// "booktool: WHAT N openings, more than the 32767 a book can hold; HINT".
void say_too_many_openings(const std::string &what, std::size_t openings, const std::string &hint);
// "booktool: no game in the files was played by 'NAME'" and `question`
// ("; did you mean ...?", where there were names like it).
void say_no_game_by(const std::string &name, const std::string &question);
// "PLACE: warning: illegal move ... exported up to the move before it",
// of an opening export stopped at `ply` (from 0).
void say_export_stopped(const Opening &opening, std::size_t ply);

// "booktool: cannot read NAME: WHY", or without ": WHY" for an empty `why`.
void say_cannot_read(const Input &input, const std::string &why);
// What the input is, where a command wants `wanted` (a text book, an
// image) and it is something else, and what to use on it: "booktool: NAME
// is an image, not a text book (booktool dump writes its book)".
void say_not_wanted(const Input &input, const InputKind &kind, input_kind wanted);
// "NAME: warning: WHAT" for each input read whole with something to tell
// of it as a whole.
void say_input_warnings(const std::vector<Input> &inputs, const InputWarnings &warnings);
// "booktool: cannot write NAME: WHY", or without ": WHY" for an empty
// `why`.
void say_cannot_write(const std::string &name, const std::string &why);

// False after saying so where `output` (-o; "" or "-" for standard
// output) is one of the inputs, which it would replace.
bool output_apart(const std::string &output, const std::vector<Input> &inputs);

// The input read whole, and what it is; false after saying why it cannot
// be read.
bool read_input(const Input &input, std::vector<unsigned char> *data, InputKind *kind);
// The same for a command that takes only `wanted`: false after saying
// what it is instead.
bool read_input_as(const Input &input, input_kind wanted, std::vector<unsigned char> *data);

// A text book opened for the converter's reader: a regular file is read
// through the reader's buffer, however large, once its head shows it is
// text; anything else (a pipe, a device) is read whole first, for only
// then is its size known. `stream` reads the bytes of `size`; the source
// stays where it was opened while it is read.
struct BookSource {
    unique_file owned;
    std::vector<unsigned char> whole;
    std::vector<unsigned char> buffer;
    std::size_t size = 0;
    BookStream stream;
};
// False after saying why the book cannot be read or what it is instead.
bool open_text_book(const Input &input, BookSource *source);
// Says why the book's stream stopped on a failed read: the system's reason.
void say_read_failed(const Input &input, const BookStream &stream);

// How a command that reads books and images takes its input: as what it
// is, or, with `image` (--image), only as an image.
struct BookInput {
    std::vector<unsigned char> data;
    InputKind kind;
};
bool read_book_or_image(const Input &input, bool image, BookInput *book);
// The openings of the book or the image at `path`; false after saying
// why they cannot be had.
bool load_book(const std::string &path, bool image, std::vector<Opening> *openings);

// Findings as "FILE:LINE:COLUMN: warning: ...", on the error stream.
void print_diagnostic(const std::string &file, const Diagnostic &diagnostic);
void print_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics);

// Commits the writer; false after saying what could not be written.
bool finish_output(OutputWriter &writer);
// `text` as the whole result, to standard output or the file `path`.
bool write_result(const std::string &path, const std::string &text);
// `text` as the book at `path` edited in place: only a regular file is.
bool write_edited(const std::string &path, const std::string &text);

#endif
