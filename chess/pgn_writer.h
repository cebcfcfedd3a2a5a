// Writing PGN as the export format has it: tag pairs, and movetext in
// lines of at most 80 characters.
#ifndef CHESS_PGN_WRITER_H
#define CHESS_PGN_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board.h"

// A PGN string token: the text in double quotes, its quotes and
// backslashes escaped by a backslash, and each control character (which
// a string may not hold) written as a space. EPD's string operands are
// written the same way.
std::string pgn_string(std::string_view text);

// A PGN comment of `text` as movetext words: "{Ruy", "Lopez}". A '}',
// which would end it, is written as ')', and each control character as a
// space; runs of spaces are one. Nothing for a text of spaces alone.
std::vector<std::string> pgn_comment_words(std::string_view text);

// The result of a game that ends on `board`: 1-0 or 0-1 where the side
// to move is mated, 1/2-1/2 where it is stalemated, else *.
std::string result_of_position(const Board &board);

// The Seven Tag Roster of a game of which only the event and the result
// are known, and the blank line that ends the tags.
std::string seven_tag_roster(std::string_view event, std::string_view result);

// Movetext: words (move numbers, moves, comments, results) joined by
// spaces in lines of at most 80 characters (or `line_limit`), a word never
// split.
class MovetextWriter {
  public:
    // No line limit at all: the movetext on one line.
    static constexpr std::size_t one_line = static_cast<std::size_t>(-1);
    explicit MovetextWriter(std::size_t line_limit = 80) : line_limit_(line_limit) {}

    void word(std::string_view text);
    // The ")" that closes a variation, right after the last word, which
    // goes to a new line with it where the line would pass 80.
    void close_variation();
    // The lines completed so far, taken out: for writing a long movetext
    // in blocks. Their size so far.
    std::string take_lines();
    std::size_t completed() const { return line_start_; }
    // The rest, its last line ended.
    std::string finish();

  private:
    std::size_t line_limit_;
    std::string text_;
    std::size_t line_start_ = 0;
    std::size_t word_start_ = 0; // of the last word
};

#endif
