// booktool convert [-o IMAGE] [BOOK]: the converter's own reader and
// writer under booktool's names: the image bookconv makes of the book,
// byte for byte, written where -o says and replaced only once all of it
// is written.
#include <cerrno>
#include <cstdio>
#include <string>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/base/files.h"
#include "booktool/lib/base/output.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

// Says why the converter's reader gave up on the book; the exit status.
int say_unread(const Input &input, const BookStream &stream, read_status status)
{
    if (status == read_too_many) {
        say(input.name + " holds more openings than the " + std::to_string(opening_count_max) +
            " a book can hold; no image written");
        return 1;
    }
    if (status == read_out_of_memory)
        say("not enough memory for the openings of " + input.name);
    else
        say_read_failed(input, stream);
    return 2;
}

} // namespace

int convert_command(const ConvertSettings &settings, const Operands &operands)
{
    Input input = input_named(file_operand(operands, false));
    std::string output = settings.output.value_or(default_file(true));
    if (!output_apart(output, {input}))
        return 2;

    BookSource source;
    if (!open_text_book(input, &source))
        return 2;
    init_square_table();
    read_status status = read_book_stream(source.stream);
    if (status != read_ok)
        return say_unread(input, source.stream, status);

    OutputWriter writer(output);
    std::FILE *image = writer.stream();
    errno = 0;
    if (image != nullptr && write_book_image(image, opening_count, opening_list) != 0)
        writer.fail_for(errno);
    // A file refused, or a write that failed, is said here, with why.
    if (!finish_output(writer))
        return 2;
    say_text("convert: " + input.name + ": " + plural(opening_count, "opening") + " written to " +
             writer.target() + "\n");
    return 0;
}
