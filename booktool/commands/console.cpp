/*
 * Words the commands' messages for the error stream and wraps loading a book and finishing output,
 * so that a caller need only test a bool. load_book and finish_output have already reported the
 * failures they name when they return false.
 */
#include "booktool/commands/console.h"

#include <cstdio>

#include "booktool/commands/command_table.h"

int usage_error(const std::string &what)
{
    // The string from usage_text() is a temporary that lasts until the end of this statement, long
    // enough for its c_str().
    std::fprintf(stderr, "booktool: %s\n%s", what.c_str(), usage_text().c_str());
    return exit_usage;
}

void say_cannot_read(const Input &input)
{
    std::fprintf(stderr, "booktool: cannot read %s\n", input.name.c_str());
}

void say_image_not_book(const Input &input)
{
    std::fprintf(stderr,
                 "booktool: %s is an image, not a text book (booktool dump writes its book)\n",
                 input.name.c_str());
}

// With an empty `why` this falls back to the shorter message, so no colon is left dangling.
void say_cannot_read(const Input &input, const std::string &why)
{
    if (why.empty())
        say_cannot_read(input);
    else
        std::fprintf(stderr, "booktool: cannot read %s: %s\n", input.name.c_str(), why.c_str());
}

void say_bad_image(const Input &input, const ImageFault &fault)
{
    std::fprintf(stderr, "booktool: %s: offset %zu: %s\n", input.name.c_str(), fault.offset,
                 fault.text.c_str());
}

void say_cannot_write(const std::string &name)
{
    std::fprintf(stderr, "booktool: cannot write %s\n", name.c_str());
}

bool load_book(const std::string &path, bool image, std::vector<Opening> *openings)
{
    ImageFault fault;
    load_status status = load_openings(path, image, openings, &fault);
    // `fault` is read only for this status; a failed read has no offset to name.
    if (status == load_bad_image)
        say_bad_image(input_named(path), fault);
    else if (status == load_cannot_read)
        say_cannot_read(input_named(path));
    return status == load_ok;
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
    say_cannot_write(writer.target());
    return false;
}

// Goes through finish_output, so a failed write is reported here and the caller adds no message.
bool write_result(const std::string &path, const std::string &text)
{
    OutputWriter writer(path);
    writer.put(text);
    return finish_output(writer);
}
