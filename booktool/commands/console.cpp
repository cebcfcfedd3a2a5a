#include "booktool/commands/console.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "booktool/commands/command_table.h"
#include "src/book_types.h"

int usage_error(const std::string &what)
{
    // The string from usage_text() is a temporary that lasts until the end of this statement, long
    // enough for its c_str().
    std::fprintf(stderr, "booktool: %s\n%s", what.c_str(), usage_text().c_str());
    return exit_usage;
}

int command_usage_error(const std::string &command, const std::string &what)
{
    std::fprintf(stderr, "booktool %s: %s\ntry 'booktool %s --help'\n", command.c_str(),
                 what.c_str(), command.c_str());
    return exit_usage;
}

void say(const std::string &what)
{
    std::fprintf(stderr, "booktool: %s\n", what.c_str());
}

void say_text(const std::string &text)
{
    std::fputs(text.c_str(), stderr);
}

void say_too_many_openings(const std::string &what, std::size_t openings, const std::string &hint)
{
    say(what + " " + std::to_string(openings) + " openings, more than the " +
        std::to_string(opening_count_max) + " a book can hold" + (hint.empty() ? "" : "; " + hint));
}

void say_no_game_by(const std::string &name, const std::string &question)
{
    say("no game in the files was played by '" + name + "'" + question);
}

void say_export_stopped(const Opening &opening, std::size_t ply)
{
    if (opening.words[ply] == 0)
        std::fprintf(stderr,
                     "%s: warning: ply %zu is stored as 0 (a token naming no two squares, or "
                     "a1a1), which ends this opening's run; exported up to the move before it\n",
                     opening.place.c_str(), ply + 1);
    else
        std::fprintf(stderr,
                     "%s: warning: illegal move %s (ply %zu): exported up to the move before it\n",
                     opening.place.c_str(), move_text(opening.words[ply]).c_str(), ply + 1);
}

void say_cannot_read(const Input &input, const std::string &why)
{
    if (why.empty())
        std::fprintf(stderr, "booktool: cannot read %s\n", input.name.c_str());
    else
        std::fprintf(stderr, "booktool: cannot read %s: %s\n", input.name.c_str(), why.c_str());
}

void say_input_warnings(const std::vector<Input> &inputs, const InputWarnings &warnings)
{
    for (const auto &warning : warnings)
        std::fprintf(stderr, "%s: warning: %s\n", inputs[warning.first].name.c_str(),
                     warning.second.c_str());
}

namespace {

// What makes of a kind of input what a command wants.
std::string what_to_use(input_kind kind, input_kind wanted)
{
    if (kind == kind_image)
        return " (booktool dump writes its book)";
    if (kind == kind_pgn)
        return " (booktool import makes a book of them)";
    if (kind == kind_book && wanted == kind_image)
        return " (bookconv converts it to one)";
    return "";
}

} // namespace

void say_not_wanted(const Input &input, const InputKind &kind, input_kind wanted)
{
    const char *name = input.name.c_str();
    if (kind.kind == kind_damaged_image) {
        std::fprintf(stderr, "booktool: %s is a damaged image: offset %zu: %s\n", name,
                     kind.fault.offset, kind.fault.text.c_str());
    } else if (kind.kind == kind_binary) {
        std::fprintf(stderr,
                     "booktool: %s is neither a text book nor an image: binary data, a 0 byte "
                     "at offset %zu\n",
                     name, kind.fault.offset);
    } else {
        std::string is = kind.kind == kind_pgn ? " holds " : " is ";
        std::fprintf(stderr, "booktool: %s%s%s, not %s%s\n", name, is.c_str(),
                     kind_name(kind.kind).c_str(), kind_name(wanted).c_str(),
                     what_to_use(kind.kind, wanted).c_str());
    }
}

void say_cannot_write(const std::string &name, const std::string &why)
{
    if (why.empty())
        std::fprintf(stderr, "booktool: cannot write %s\n", name.c_str());
    else
        std::fprintf(stderr, "booktool: cannot write %s: %s\n", name.c_str(), why.c_str());
}

bool output_apart(const std::string &output, const std::vector<Input> &inputs)
{
    if (output.empty() || output == "-")
        return true;
    for (const Input &input : inputs) {
        if (same_file(input, output)) {
            std::fprintf(stderr, "booktool: -o %s is the input %s: nothing is written\n",
                         output.c_str(), input.name.c_str());
            return false;
        }
    }
    return true;
}

bool read_input(const Input &input, std::vector<unsigned char> *data, InputKind *kind)
{
    std::string why;
    if (!load_input(input, data, &why)) {
        say_cannot_read(input, why);
        return false;
    }
    *kind = input_kind_of(data->data(), data->size());
    return true;
}

bool read_input_as(const Input &input, input_kind wanted, std::vector<unsigned char> *data)
{
    InputKind kind;
    if (!read_input(input, data, &kind))
        return false;
    if (kind.kind == wanted)
        return true;
    say_not_wanted(input, kind, wanted);
    return false;
}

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

bool open_text_book(const Input &input, BookSource *source)
{
    std::string why;
    std::FILE *file = open_input(input, &source->owned, &why);
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0) {
        say_cannot_read(input, file == nullptr ? why : system_reason());
        return false;
    }
    bool regular = S_ISREG(info.st_mode);
    if (!read_head(input, file, regular, &source->whole))
        return false;
    if (regular) {
        std::vector<unsigned char>().swap(source->whole);
        source->buffer.resize(book_buffer_size);
        source->size = static_cast<std::size_t>(info.st_size);
        open_book_file(source->stream, file, source->buffer.data(), source->buffer.size());
    } else {
        source->size = source->whole.size();
        open_book_memory(source->stream, source->whole.data(), source->whole.size());
    }
    return true;
}

void say_read_failed(const Input &input, const BookStream &stream)
{
    say_cannot_read(input,
                    stream.read_error != 0 ? std::strerror(stream.read_error) : "a read failed");
}

bool read_book_or_image(const Input &input, bool image, BookInput *book)
{
    if (!read_input(input, &book->data, &book->kind))
        return false;
    input_kind kind = book->kind.kind;
    if (kind == kind_image || (kind == kind_book && !image))
        return true;
    say_not_wanted(input, book->kind, image ? kind_image : kind_book);
    return false;
}

bool load_book(const std::string &path, bool image, std::vector<Opening> *openings)
{
    Input input = input_named(path);
    BookInput book;
    if (!read_book_or_image(input, image, &book))
        return false;
    read_openings(book.data.data(), book.data.size(), book.kind.kind == kind_image, input.name,
                  openings);
    return true;
}

void print_diagnostic(const std::string &file, const Diagnostic &diagnostic)
{
    std::fputs(format_diagnostic(file, diagnostic).c_str(), stderr);
}

void print_diagnostics(const std::string &file, const std::vector<Diagnostic> &diagnostics)
{
    std::fputs(format_diagnostics(file, diagnostics).c_str(), stderr);
}

bool finish_output(OutputWriter &writer)
{
    if (writer.commit())
        return true;
    if (!writer.refusal().empty())
        std::fprintf(stderr, "booktool: %s: nothing is written\n", writer.refusal().c_str());
    else
        say_cannot_write(writer.target(), writer.reason());
    return false;
}

// Goes through finish_output, so a failed write is reported here and the caller adds no message.
bool write_result(const std::string &path, const std::string &text)
{
    OutputWriter writer(path);
    writer.put(text);
    return finish_output(writer);
}

bool write_edited(const std::string &path, const std::string &text)
{
    OutputWriter writer(path, true);
    writer.put(text);
    return finish_output(writer);
}
