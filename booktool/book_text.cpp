/*
 * Appends an opening to the caller's string as book text: its moves, then a line starting with '!'
 * and any note.
 */
#include "book_text.h"

#include <cstddef>

namespace {
constexpr std::size_t moves_a_line = 10;
}

void OpeningText::add_move(const char *text, std::size_t length)
{
    // Written before a move, so the 11th (moves_ is 10) starts a new line.
    if (moves_ > 0)
        *book_ += moves_ % moves_a_line == 0 ? '\n' : ' ';
    book_->append(text, length);
    ++moves_;
}

void OpeningText::close(const std::string &note)
{
    if (moves_ > 0)
        *book_ += '\n';
    *book_ += '!';
    if (!note.empty()) {
        *book_ += ' ';
        *book_ += note_text(note);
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

std::string note_text(const std::string &text)
{
    std::string safe = text;
    for (char &c : safe) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20 and be
        // blanked.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return safe;
}
