#include "book_text.h"

#include <cstddef>

void append_opening(std::string *book, const std::vector<std::string> &moves,
                    const std::string &note)
{
    constexpr std::size_t moves_a_line = 10;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        *book += moves[i];
        bool line_ends = i % moves_a_line == moves_a_line - 1 || i + 1 == moves.size();
        *book += line_ends ? '\n' : ' ';
    }
    *book += '!';
    if (!note.empty()) {
        *book += ' ';
        *book += note_text(note);
    }
    *book += '\n';
}

std::string note_text(const std::string &text)
{
    std::string safe = text;
    for (char &c : safe) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return safe;
}
