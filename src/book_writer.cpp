#include "book_writer.h"

#include <cstddef>

namespace {

// Words are put byte by byte with shifts, high byte first, so the image
// is the same whatever the byte order of the machine that writes it.
inline unsigned char *put_word(unsigned char *out, unsigned word)
{
    out[0] = static_cast<unsigned char>((word >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(word & 0xFF);
    return out + 2;
}

bool write_bytes(std::FILE *image, const unsigned char *bytes, std::size_t size)
{
    return std::fwrite(bytes, 1, size, image) == size;
}

// The run of one opening: its words before the first 0 word (a1a1 ends a
// run as well), then the 0 word. A run is written with one call unless it
// is longer than the work buffer.
bool write_run(std::FILE *image, const move_word *moves)
{
    constexpr std::size_t work_words = 4096;
    unsigned char work[2 * work_words];
    unsigned char *out = work;
    for (const move_word *move = moves;; ++move) {
        out = put_word(out, *move);
        bool last = *move == 0;
        if (last || out == work + sizeof work) {
            if (!write_bytes(image, work, static_cast<std::size_t>(out - work)))
                return false;
            out = work;
        }
        if (last)
            return true;
    }
}

} // namespace

int write_book_image(std::FILE *image, std::int16_t count, const OpeningNode *list)
{
    unsigned char count_word[2];
    put_word(count_word, static_cast<std::uint16_t>(count));
    if (!write_bytes(image, count_word, sizeof count_word))
        return -1;
    for (const OpeningNode *node = list; node != nullptr; node = node->next.get())
        if (!write_run(image, node->moves.get()))
            return -1;
    return 0;
}

int close_book_image(std::FILE *image)
{
    bool flushed = std::fflush(image) == 0;
    bool closed = std::fclose(image) == 0;
    return flushed && closed ? 0 : -1;
}
