// The one way booktool writes a text book: a form the converter reads
// exactly as meant, with nothing that its rules would drop or alter.
#ifndef BOOKTOOL_BOOK_TEXT_H
#define BOOKTOOL_BOOK_TEXT_H

#include <cstddef>
#include <string>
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
    void close(const std::string &note);

  private:
    std::string *book_;
    std::size_t moves_ = 0;
};

// The same for a whole opening at once.
void append_opening(std::string *book, const std::vector<std::string> &moves,
                    const std::string &note);

#endif
