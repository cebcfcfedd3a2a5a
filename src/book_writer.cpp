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

// The number of words before the first 0 word: the run of an opening
// ends there (a1a1 ends a run as well).
std::size_t run_length(const move_word *moves)
{
    // Eight words a step while none of them is 0: the runs are long and
    // this is most of the writer's work.
    const move_word *move = moves;
    while (move[0] != 0 && move[1] != 0 && move[2] != 0 && move[3] != 0 && move[4] != 0 &&
           move[5] != 0 && move[6] != 0 && move[7] != 0)
        move += 8;
    while (*move != 0)
        ++move;
    return static_cast<std::size_t>(move - moves);
}

// Writes one opening's run, its words and then the 0 word, with one call
// unless it is longer than the work buffer.
bool write_run(std::FILE *image, const move_word *moves)
{
    constexpr std::size_t work_words = 4096;
    unsigned char work[2 * work_words];
    std::size_t left = run_length(moves) + 1; // the 0 word included
    while (left != 0) {
        std::size_t words = left < work_words ? left : work_words;
        for (std::size_t i = 0; i < words; ++i)
            put_word(work + 2 * i, moves[i]);
        if (!write_bytes(image, work, 2 * words))
            return false;
        moves += words;
        left -= words;
    }
    return true;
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
