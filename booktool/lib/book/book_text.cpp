#include "booktool/lib/book/book_text.h"

#include <cstddef>

namespace {

// Bytes that would end the line or the book (line feeds, Ctrl-Z), or that
// an editor hides, become spaces from `start` on.
void make_note_safe(std::string *text, std::size_t start)
{
    for (char *at = &(*text)[start], *end = text->data() + text->size(); at != end; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F)
            *at = ' ';
    }
}

} // namespace

void OpeningText::add_move(const char *text, std::size_t length)
{
    if (moves_ > 0)
        *book_ += moves_ % moves_a_line == 0 ? '\n' : ' ';
    book_->append(text, length);
    ++moves_;
}

void OpeningText::close(std::string_view note)
{
    if (moves_ > 0)
        *book_ += '\n';
    *book_ += '!';
    if (!note.empty()) {
        *book_ += ' ';
        std::size_t start = book_->size();
        *book_ += note;
        make_note_safe(book_, start);
    }
    *book_ += '\n';
}

void append_opening(std::string *book, const std::vector<std::string> &moves,
                    const std::string &note)
{
    OpeningText opening(book);
    for (const std::string &move : moves)
        opening.add_move(move.data(), move.size());
    opening.close(note);
}
