// The one way booktool writes a text book: a form the converter reads
// exactly as meant, with nothing that its rules would drop or alter.
#ifndef BOOKTOOL_BOOK_TEXT_H
#define BOOKTOOL_BOOK_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One opening appended to a book, move by move: its moves in coordinate
// form (e2e4, e7e8q, e1g1), ten a line, single spaces, no trailing space;
// then its closing line, "!" or "! NOTE". A line that ends with its last
// move and no space lets the opening go on into the next line, and the
// "!" line ends it. In the note, bytes that would end the line or the
// book (line feeds, Ctrl-Z) or that an editor hides become spaces.
class OpeningText {
  public:
    explicit OpeningText(std::string *book) : book_(book) {}
    void add_move(const char *text, std::size_t length);
    // Adds `count` moves at once, move i being the bytes (at most
    // `longest`) that write(i, at) puts at `at`, which it returns the
    // number of: the book grows once, not twice a move, where import
    // writes lines of a hundred moves by the ten thousand.
    template <typename Write> void add_moves(std::size_t count, std::size_t longest, Write write);
    void close(std::string_view note);

  private:
    static constexpr std::size_t moves_a_line = 10;
    std::string *book_;
    std::size_t moves_ = 0;
};

template <typename Write>
void OpeningText::add_moves(std::size_t count, std::size_t longest, Write write)
{
    std::string &book = *book_;
    std::size_t start = book.size();
    book.resize(start + count * (longest + 1));
    char *at = &book[start];
    for (std::size_t i = 0; i < count; ++i, ++moves_) {
        if (moves_ > 0)
            *at++ = moves_ % moves_a_line == 0 ? '\n' : ' ';
        at += write(i, at);
    }
    book.resize(static_cast<std::size_t>(at - book.data()));
}

// The same for a whole opening at once.
void append_opening(std::string *book, const std::vector<std::string> &moves,
                    const std::string &note);

#endif
