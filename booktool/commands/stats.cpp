// booktool stats [--image] [FILE]: the book's shape at a glance.
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/book/image.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

int stats_command(const StatsSettings &settings, const Operands &operands)
{
    bool image = settings.image;
    Input input = input_named(file_operand(operands, image));
    BookInput book;
    if (!read_book_or_image(input, image, &book))
        return 2;
    const std::vector<unsigned char> &data = book.data;
    long image_size = -1;
    if (book.kind.kind == kind_image) {
        // The image's openings as a book, checked as the converter's own
        // reader would read it, and its empty runs as openings of no moves.
        std::vector<image_run> runs;
        ImageFault fault;
        parse_book_image(data.data(), data.size(), &runs, &fault);
        image_size = static_cast<long>(data.size());
        return write_result("", stats_report(input.name, image_figures(runs), image_size)) ? 0 : 2;
    }
    BookFigures figures = book_figures(data.data(), data.size());
    return write_result("", stats_report(input.name, figures, image_size)) ? 0 : 2;
}
