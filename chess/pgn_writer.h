// Writing PGN as the export format has it: tag pairs, and movetext in
// lines of at most 80 characters.
#ifndef CHESS_PGN_WRITER_H
#define CHESS_PGN_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>

// A tag pair and its line feed: [Name "value"], the value's quotes and
// backslashes escaped by a backslash.
std::string pgn_tag_pair(std::string_view name, std::string_view value);

// The Seven Tag Roster of a game of which only the event and the result
// are known, and the blank line that ends the tags.
std::string seven_tag_roster(std::string_view event, std::string_view result);

// Movetext: words (move numbers, moves, comments, results) joined by
// spaces in lines of at most 80 characters, a word never split.
class MovetextWriter {
  public:
    void word(std::string_view text);
    // The ")" that closes a variation, right after the last word.
    void close_variation() { text_ += ')'; }
    // The lines completed so far, taken out: for writing a long movetext
    // in blocks. Their size so far.
    std::string take_lines();
    std::size_t completed() const { return line_start_; }
    // The rest, its last line ended.
    std::string finish();

  private:
    static constexpr std::size_t line_limit = 80;
    std::string text_;
    std::size_t line_start_ = 0;
};

#endif
