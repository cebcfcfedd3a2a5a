#include "booktool/lib/book/input_kind.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Whether the words after the count word read as an image's squares up
// to a 0 word, the end of the first run, or up to the end of the data,
// where a lone square byte may stand: an image cut at an odd offset.
bool first_run_reads(const unsigned char *data, std::size_t size)
{
    std::size_t offset = 2;
    for (; offset + 1 < size; offset += 2) {
        if (data[offset] > 63 || data[offset + 1] > 63)
            return false;
        if (data[offset] == 0 && data[offset + 1] == 0)
            return true;
    }
    return offset >= size || data[offset] <= 63;
}

} // namespace

input_kind text_kind_of(const unsigned char *head, std::size_t size, bool whole)
{
    if (whole && size == 2 && head[0] == 0xFF && head[1] == 0xFF)
        return kind_binary; // the converter's image of no book
    std::size_t looked = std::min(size, input_head_size);
    if (looked == 0)
        return kind_book; // an empty book
    if (std::memchr(head, 0, looked) != nullptr)
        return kind_binary;
    static const unsigned char byte_order_mark[3] = {0xEF, 0xBB, 0xBF};
    std::size_t at = looked >= 3 && std::memcmp(head, byte_order_mark, 3) == 0 ? 3 : 0;
    while (at < looked &&
           (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    return at < looked && head[at] == '[' ? kind_pgn : kind_book;
}

InputKind input_kind_of(const unsigned char *data, std::size_t size)
{
    InputKind result;
    result.kind = text_kind_of(data, size, true);
    if (result.kind != kind_binary)
        return result;
    std::vector<image_run> runs;
    if (parse_book_image(data, size, &runs, &result.fault) != image_bad) {
        result.kind = kind_image;
        return result;
    }
    int count = size >= 2 ? static_cast<std::int16_t>(data[0] << 8 | data[1]) : -2;
    if (count >= 0 && result.fault.offset >= 2 && first_run_reads(data, size)) {
        result.kind = kind_damaged_image;
        return result;
    }
    result.fault.offset = static_cast<std::size_t>(
        static_cast<const unsigned char *>(std::memchr(data, 0, size)) - data);
    result.fault.text = "a 0 byte, which no text holds";
    return result;
}

std::string kind_name(input_kind kind)
{
    switch (kind) {
    case kind_book: return "a text book";
    case kind_pgn: return "PGN games";
    case kind_image: return "an image";
    case kind_damaged_image: return "a damaged image";
    case kind_binary: break;
    }
    return "binary data";
}
