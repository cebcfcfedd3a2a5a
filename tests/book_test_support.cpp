/*
 * Turns hex and text into bytes and back, runs the book reader and the image writer in memory, and
 * checks the image they give. convert_in_memory writes what the reader left in the globals
 * opening_list and opening_count, and image_fault, through stored_runs, compares an image with
 * those same globals. An image therefore has to be checked before the next conversion.
 * reference_image works apart from them: it reads the book token by token and builds the bytes in
 * local vectors. round_trip_fault goes from image to text and back to an image, so it too runs a
 * conversion.
 */
#include "book_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "book_writer.h"
#include "image_dump.h"

// Spaces are dropped wherever they stand, so "0c1c 3424" and "0c 1c 34 24" give the same four
// bytes.
bytes from_hex(const std::string &hex)
{
    bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    // With an odd count the last substr below would hold one digit and pass as a whole byte.
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits: " + hex);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Puts a space between bytes, so the word 0c1c prints as "0c 1c"; expected hex written in words
// must go through from_hex and to_hex before it is compared as text.
std::string to_hex(const bytes &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i != 0)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bytes to_bytes(const std::string &text)
{
    return bytes(text.begin(), text.end());
}

namespace {

// The book in a block of exactly its size, so that a read past its end
// shows under the sanitizers.
std::unique_ptr<unsigned char[]> exact_copy(const bytes &book)
{
    std::unique_ptr<unsigned char[]> copy(new unsigned char[book.size()]);
    std::copy(book.begin(), book.end(), copy.get());
    return copy;
}

} // namespace

// The image is written whatever the reader's status, so the caller has to look at the status
// before relying on the bytes.
read_status convert_in_memory(const bytes &book, bytes *image)
{
    init_square_table();
    std::unique_ptr<unsigned char[]> exact = exact_copy(book);
    BookStream stream;
    open_book_memory(stream, exact.get(), book.size());
    read_status status = read_book_stream(stream);

    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *sink = open_memstream(&buffer, &size);
    if (sink == nullptr)
        throw std::runtime_error("open_memstream failed");
    int written = write_book_image(sink, opening_count, opening_list);
    // open_memstream brings buffer and size up to date only on a flush or a close, so they are
    // read after this call.
    int closed = close_book_image(sink);
    if (written != 0 || closed != 0)
        throw std::runtime_error("writing to memory failed");
    image->assign(buffer, buffer + size);
    // The memory of open_memstream belongs to the caller once the stream is closed.
    std::free(buffer);
    return status;
}

std::vector<std::vector<move_word>> stored_runs()
{
    std::vector<std::vector<move_word>> runs;
    for (const OpeningNode *node = opening_list; node; node = node->next.get()) {
        runs.emplace_back();
        // A 0 word ends the stored array, so the runs returned here hold no 0.
        for (const move_word *move = node->moves.get(); *move != 0; ++move)
            runs.back().push_back(*move);
    }
    return runs;
}

std::string image_fault(const bytes &image)
{
    if (image.size() < 2)
        return "image shorter than its count word";
    // The count is a signed big-endian word: the bytes ff ff give -1, not 65535.
    int count = static_cast<std::int16_t>((image[0] << 8) | image[1]);
    if (count != opening_count)
        return "count word " + std::to_string(count) + ", stored " + std::to_string(opening_count);
    std::vector<std::vector<move_word>> runs = stored_runs();
    if (count == -1 ? !runs.empty() : static_cast<std::size_t>(count) != runs.size())
        return "count word does not match the stored openings";
    std::size_t at = 2;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<move_word> run = runs[r];
        // The closing 0 is compared like a move, so an empty run still takes two bytes of the
        // image.
        run.push_back(0);
        for (move_word expected : run) {
            if (at + 2 > image.size())
                return "image ends inside run " + std::to_string(r);
            if (image[at] > 63 || image[at + 1] > 63)
                return "square byte above 63 at offset " + std::to_string(at);
            move_word word = static_cast<move_word>((image[at] << 8) | image[at + 1]);
            if (word != expected)
                return "run " + std::to_string(r) + " differs at offset " + std::to_string(at);
            at += 2;
        }
    }
    if (at != image.size())
        return "bytes after the last run at offset " + std::to_string(at);
    return "";
}

bytes reference_image(const bytes &book, read_status *status)
{
    init_square_table();
    std::unique_ptr<unsigned char[]> exact = exact_copy(book);
    BookStream stream;
    open_book_memory(stream, exact.get(), book.size());

    std::vector<std::vector<move_word>> openings; // book order
    std::vector<move_word> moves;
    side_t side = side_white;
    for (;;) {
        move_word word = 0;
        int result = read_book_token(stream, &word, side);
        if (result == -1)
            break;
        if (result == 1) {
            moves.push_back(word);
            side = next_side[side];
        } else if (!moves.empty()) {
            // Only an opening with moves is kept, so several closing lines in a row add nothing,
            // and moves still open at the end of the book are dropped.
            openings.push_back(moves);
            moves.clear();
            side = side_white;
        }
    }
    *status =
        openings.size() > static_cast<std::size_t>(opening_count_max) ? read_too_many : read_ok;
    if (*status != read_ok)
        return {};
    bytes image = {static_cast<unsigned char>(openings.size() >> 8),
                   static_cast<unsigned char>(openings.size() & 0xFF)};
    // The image holds the newest opening first, the reverse of book order.
    for (auto opening = openings.rbegin(); opening != openings.rend(); ++opening) {
        for (move_word move : *opening) {
            // A 0 word cuts the run: e2e4 a1a1 e7e5 leaves 0c1c 0000.
            if (move == 0)
                break;
            image.push_back(static_cast<unsigned char>(move >> 8));
            image.push_back(static_cast<unsigned char>(move & 0xFF));
        }
        image.push_back(0);
        image.push_back(0);
    }
    return image;
}

// The from-square counts up from a1 and starts again after 64 openings: i = 62 gives g8h8, which
// is 3e 3f in the image.
std::string many_openings(int n)
{
    std::string book;
    for (int i = 0; i < n; ++i) {
        book += static_cast<char>('a' + i % 8);
        book += static_cast<char>('1' + i / 8 % 8);
        book += "h8\n!\n";
    }
    return book;
}

std::string round_trip_fault(const bytes &image)
{
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(image.data(), image.size(), &runs, &fault) != image_ok)
        return "image not accepted: " + fault.text;
    bytes again;
    convert_in_memory(to_bytes(book_text_of_runs(runs)), &again);
    return again == image ? "" : "images differ: " + to_hex(image) + " / " + to_hex(again);
}
