// bookconv: converts the text book "kelvaran.book" in the current
// directory into the book image "RevaZora.hex". Takes no arguments and
// reads no environment.
//
// Exit status 0 when the book was read and the whole image written, 1
// otherwise (a missing book included, which still leaves the image FF FF).

#include <cstdio>
#if defined(__linux__) && defined(__GLIBC__)
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "book_reader.h"
#include "book_writer.h"

namespace {

// Every line the program prints. Nothing goes to the error stream.
enum console_line {
    line_cannot_open,
    line_cannot_read,
    line_too_many,
    line_out_of_memory,
    line_cannot_write,
    line_done,
};

const char *const console_lines[] = {
    "Error: Cannot open kelvaran.book\n",
    "Error: Cannot read kelvaran.book\n",
    "Error: kelvaran.book holds more than 32767 openings\n",
    "Error: Not enough memory for kelvaran.book\n",
    "Error: Cannot write RevaZora.hex\n",
    "done.\n",
};

// The limit is spelled out in the line above.
static_assert(opening_count_max == 32767, "the too-many line names the limit");

const char *const count_line_format = "%d openings found in kelvaran.book\n";

void print_line(console_line line)
{
    std::fputs(console_lines[line], stdout);
}

// The read errors after which the image is left untouched. Every status
// is named, so that one added later cannot pass for another.
console_line failure_line(read_status status)
{
    switch (status) {
    case read_cannot_read: return line_cannot_read;
    case read_too_many: return line_too_many;
    case read_out_of_memory: return line_out_of_memory;
    case read_ok:
    case read_cannot_open: break;
    }
    return line_cannot_read; // not reached: main handles both itself
}

// The openings take some 240 bytes of heap each, 8 MB on the largest
// books, which Linux would fault in 4 KiB at a time: on such a book the
// faults cost more than reading it. So for a book of a few megabytes the
// heap grows once, up front, by more than the largest book needs, advised
// for huge pages, and faults in 2 MiB at a time; a smaller book would not
// fill one. Only advice: where a step fails, the heap works as it would
// have, and memory that is never touched is never taken.
void prepare_heap()
{
#if defined(__linux__) && defined(__GLIBC__)
    constexpr off_t large_book = off_t{2} << 20;
    constexpr std::size_t reserve = std::size_t{24} << 20;
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    struct stat book;
    if (stat(book_file_name, &book) != 0 || book.st_size < large_book)
        return;
    // Otherwise a block this large would be mapped on its own, and the
    // heap's free top given back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    void *block = std::malloc(reserve);
    if (block == nullptr)
        return;
    // The whole huge pages inside the block.
    std::size_t misalignment = reinterpret_cast<std::uintptr_t>(block) % huge_page;
    std::size_t skip = misalignment == 0 ? 0 : huge_page - misalignment;
    std::size_t length = (reserve - skip) / huge_page * huge_page;
    madvise(static_cast<char *>(block) + skip, length, MADV_HUGEPAGE);
    std::free(block);
#endif
}

} // namespace

int main()
{
    prepare_heap();
    init_square_table();
    opening_count = -1;

    read_status status = read_book();
    if (status == read_cannot_open) {
        // The run goes on: the image records that no book was read.
        print_line(line_cannot_open);
    } else if (status != read_ok) {
        print_line(failure_line(status));
        return 1;
    }

    std::FILE *image = std::fopen(image_file_name, "wb");
    if (image == nullptr) {
        print_line(line_cannot_write);
        return 1;
    }
    // The image goes out in 64 KiB writes rather than stdio's default 4 KiB:
    // on the largest books the system calls of the writes are most of the
    // cost. Should this fail, the default buffer still works.
    static char image_buffer[64 * 1024];
    std::setvbuf(image, image_buffer, _IOFBF, sizeof image_buffer);

    std::printf(count_line_format, static_cast<int>(opening_count));
    std::fflush(stdout);

    int written = write_book_image(image, opening_count, opening_list);
    int closed = close_book_image(image);
    if (written != 0 || closed != 0) {
        print_line(line_cannot_write);
        return 1;
    }
    print_line(line_done);
    return status == read_ok ? 0 : 1;
}
