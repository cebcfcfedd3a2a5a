#include "booktool/lib/book/image.h"

#include <cstdint>

#include "booktool/lib/book/book_text.h"

namespace {

unsigned word_at(const unsigned char *data, std::size_t offset)
{
    return static_cast<unsigned>(data[offset] << 8 | data[offset + 1]);
}

image_status fail(ImageFault *fault, std::size_t offset, std::string text)
{
    fault->offset = offset;
    fault->text = std::move(text);
    return image_bad;
}

} // namespace

std::string move_text(move_word move)
{
    return coordinate_text(word_from(move), word_to(move));
}

std::size_t run_length(const std::vector<move_word> &words)
{
    std::size_t length = 0;
    while (length < words.size() && words[length] != 0)
        ++length;
    return length;
}

image_status parse_book_image(const unsigned char *data, std::size_t size,
                              std::vector<image_run> *runs, ImageFault *fault)
{
    runs->clear();
    if (size < 2)
        return fail(fault, 0,
                    "image of " + std::to_string(size) + " bytes is shorter than its count word");
    if (size % 2 != 0)
        return fail(fault, size - 1, "odd length: a lone byte after the last word");
    int count = static_cast<std::int16_t>(word_at(data, 0));
    if (count < -1)
        return fail(fault, 0, "negative count " + std::to_string(count));
    if (count == -1) {
        if (size != 2)
            return fail(fault, 2, "bytes after the count -1, which records that no book was read");
        return image_no_book;
    }

    std::size_t offset = 2;
    for (int run = 0; run < count; ++run) {
        image_run moves;
        for (;;) {
            if (offset == size)
                return fail(fault, offset,
                            "image ends after " + std::to_string(run) + " of " +
                                std::to_string(count) + " runs");
            for (std::size_t byte = offset; byte < offset + 2; ++byte)
                if (data[byte] > 63)
                    return fail(fault, byte,
                                "square byte " + std::to_string(data[byte]) + " above 63");
            unsigned word = word_at(data, offset);
            offset += 2;
            if (word == 0)
                break;
            moves.push_back(static_cast<move_word>(word));
        }
        runs->push_back(std::move(moves));
    }
    if (offset != size)
        return fail(fault, offset, "bytes after the last of " + std::to_string(count) + " runs");
    return image_ok;
}

std::string book_text_of_runs(const std::vector<image_run> &runs)
{
    std::string out;
    std::vector<std::string> moves;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        moves.clear();
        for (move_word word : *run)
            moves.push_back(move_text(word));
        // An empty run reads back from a1a1, which the converter stores
        // as the word 0.
        if (moves.empty())
            moves.push_back("a1a1");
        append_opening(&out, moves, "");
    }
    return out;
}
