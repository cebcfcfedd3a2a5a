#include "tests/support/fix_test_support.h"

#include "booktool/lib/check/book_fix.h"

#include <algorithm>

bytes image_of_openings(const std::vector<std::vector<move_word>> &openings)
{
    bytes image;
    auto put = [&image](unsigned word) {
        image.push_back(static_cast<unsigned char>(word >> 8));
        image.push_back(static_cast<unsigned char>(word & 0xFF));
    };
    put(static_cast<unsigned>(openings.size()));
    for (auto opening = openings.rbegin(); opening != openings.rend(); ++opening) {
        for (move_word word : *opening) {
            // An opening that begins with a 0 word leaves just its closing 0, yet is still in the
            // count.
            if (word == 0)
                break;
            put(word);
        }
        put(0);
    }
    return image;
}

namespace {

// The '!' lines of a book, from the '!' to the line's end (a line feed, a
// carriage return or a Ctrl-Z), where only spaces and tabs stand before it on its
// line, sorted.
std::vector<std::string> bang_lines(const std::string &book)
{
    std::vector<std::string> lines;
    bool line_start = true;
    for (std::size_t at = 0; at < book.size(); ++at) {
        char c = book[at];
        if (c == '\n' || c == '\r') {
            line_start = true;
        } else if (c == '!' && line_start) {
            std::size_t end = std::min(book.find_first_of("\r\n\x1a", at), book.size());
            lines.push_back(book.substr(at, end - at));
            at = end - 1;
        } else if (c != ' ' && c != '\t') {
            line_start = false;
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string fault_of_mode(const bytes &book, bool keep_image)
{
    std::string original(book.begin(), book.end());
    FixOptions options;
    options.keep_image = keep_image;
    BookFix fix = fix_book(original, options);
    const char *mode = keep_image ? "--keep-image: " : "";
    if (fix.edits.apply(original) != fix.fixed)
        return std::string(mode) + "the edits do not give the fixed book";
    if (fix.openings.size() > static_cast<std::size_t>(opening_count_max))
        return ""; // the converter refuses such a book whole
    bytes image;
    read_status status = convert_in_memory(bytes(fix.fixed.begin(), fix.fixed.end()), &image);
    if (status != read_ok)
        return std::string(mode) + "the fixed book does not convert";
    if (image != image_of_openings(fix.openings))
        return std::string(mode) + "the fixed book converts to " + to_hex(image) +
               ", not the promised " + to_hex(image_of_openings(fix.openings));
    if (keep_image) {
        bytes before;
        if (convert_in_memory(book, &before) == read_ok && before != image)
            return std::string(mode) + "the image changed: " + to_hex(before) + " became " +
                   to_hex(image);
    }
    std::vector<std::string> before_bangs = bang_lines(original),
                             after_bangs = bang_lines(fix.fixed);
    // (Under --keep-image, lone carriage returns stay, and what stands
    // after one on its line is read as moves, which may be edited.)
    if (!keep_image && !std::includes(after_bangs.begin(), after_bangs.end(), before_bangs.begin(),
                                      before_bangs.end()))
        return std::string(mode) + "a '!' line is lost";
    BookFix again = fix_book(fix.fixed, options);
    if (!again.edits.empty())
        return std::string(mode) + "fixing the fixed book changes it again: " +
               (again.changes.empty() ? "" : again.changes[0].text);
    return "";
}

} // namespace

std::string fix_fault(const bytes &book)
{
    std::string fault = fault_of_mode(book, false);
    return fault.empty() ? fault_of_mode(book, true) : fault;
}
