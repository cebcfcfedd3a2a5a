// The floor under the converter's time: the input and output it cannot
// avoid, through the same kind of calls. Reads BOOK to its end in 64 KiB
// blocks with fread, then creates OUT (truncating it) and writes SIZE
// bytes to it in 64 KiB blocks with fwrite, and closes it.
//
//   io_floor BOOK SIZE OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: io_floor BOOK SIZE OUT\n");
        return 2;
    }
    static unsigned char block[64 * 1024];
    std::FILE *book = std::fopen(argv[1], "rb");
    if (book == nullptr)
        return 1;
    unsigned long sum = 0; // touches every byte, as the converter does
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof block, book);
        for (std::size_t i = 0; i < got; i += 64)
            sum += block[i];
        if (got < sizeof block)
            break;
    }
    bool read_ok = std::ferror(book) == 0;
    std::fclose(book);

    std::size_t left = std::strtoul(argv[2], nullptr, 10);
    std::FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr)
        return 1;
    static char out_buffer[64 * 1024];
    std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
    std::memset(block, static_cast<int>(sum & 1), sizeof block);
    bool write_ok = true;
    while (left != 0 && write_ok) {
        std::size_t size = left < sizeof block ? left : sizeof block;
        write_ok = std::fwrite(block, 1, size, out) == size;
        left -= size;
    }
    write_ok = std::fclose(out) == 0 && write_ok;
    return read_ok && write_ok ? 0 : 1;
}
