// booktool dump [IMAGE]: the image as a text book that converts back to
// the same image.

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/book/image.h"
#include "src/book_writer.h"

int dump_command(const NoSettings &, const Operands &operands)
{
    Input input = input_named(file_operand(operands, true));

    std::vector<unsigned char> image;
    if (!read_input_as(input, kind_image, &image))
        return 2;
    std::vector<image_run> runs;
    ImageFault fault;
    image_status status = parse_book_image(image.data(), image.size(), &runs, &fault);
    if (status == image_no_book) {
        say(input.name + ": FF FF: the converter could read no book");
        return 0;
    }
    return write_result("", book_text_of_runs(runs)) ? 0 : 2;
}
