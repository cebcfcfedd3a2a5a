// Reading PGN, first step: the bytes of a file as tokens (tag pairs,
// movetext words, variations, results). pgn_game.h makes games of them.
#ifndef CHESS_PGN_LEXER_H
#define CHESS_PGN_LEXER_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "chess/byte_source.h"

enum pgn_token_kind : int {
    pgn_end,    // the end of the input
    pgn_tag,    // [Name "value"]: text is the name, value the value
    pgn_word,   // a movetext word, its move number taken off: a move or not
    pgn_open,   // (
    pgn_close,  // )
    pgn_result, // 1-0, 0-1, 1/2-1/2 or *
    pgn_fault,  // what cannot be read; text says what
};

// Longer tag names, tag values and words are kept only this far (their
// first bytes): nothing in a game's tags or moves needs more, and memory
// stays bounded.
constexpr std::size_t pgn_kept_text = 255;

// A token and where it starts (lines and columns from 1, the column in
// bytes; byte-order marks not counted). A line ends at a line feed, a
// carriage return and line feed, or a carriage return alone. Its
// text and value stay valid until the lexer reads the next token.
struct PgnToken {
    pgn_token_kind kind = pgn_end;
    std::size_t line = 1;
    std::size_t column = 1;
    std::string_view text;
    std::string_view value;
    // A movetext word numbered "1." (White's first move) after a blank
    // line: where a game without tag pairs begins, as established readers
    // take it.
    bool starts_game = false;
};

// Where line `line` (from 1) of `bytes` starts, by the line ends a
// PgnToken's line counts; `size` when the bytes have fewer lines.
std::size_t line_start_offset(const unsigned char *bytes, std::size_t size, std::size_t line);
// How many lines end in `bytes`, counted so.
std::size_t line_end_count(const unsigned char *bytes, std::size_t size);

// The first byte in [at, end) that a comment in braces stops at (its
// closing brace, a line feed or carriage return), or end.
const unsigned char *comment_stop(const unsigned char *at, const unsigned char *end);
// The first byte in [at, end) that the pass over unwanted moves stops at
// (a line end, one of { } ( ) [ ; % - / *, or 0xEF, where a byte-order
// mark may start), or end.
const unsigned char *structure_stop(const unsigned char *at, const unsigned char *end);

// Cuts PGN into tokens, leniently as established readers do: comments
// in braces (across lines) and to the end of a line, escape lines (% in
// the first column), NAGs and move numbers are read and passed over.
class PgnLexer {
  public:
    // Reads `file` in blocks of `block_size` bytes (at least 32); the
    // caller keeps it open.
    explicit PgnLexer(std::FILE *file, std::size_t block_size = std::size_t{64} * 1024);
    // Reads `source` in blocks the same way; the caller keeps it.
    explicit PgnLexer(ByteSource &source, std::size_t block_size = std::size_t{64} * 1024);
    PgnLexer(const unsigned char *data, std::size_t size);

    void next(PgnToken *token);
    // The next token that is not a movetext word, results excepted: for
    // moves that no line needs, passed over as fast as comments.
    void next_structure(PgnToken *token);
    // Whether reading the file failed (the tokens then end early).
    bool read_failed() const { return read_failed_; }
    // Where the last token read (other than the end) ends, as an offset
    // in the input; 0 before any.
    std::size_t token_end() const { return token_end_; }
    // Reads the input as if a blank line came before it (as where a piece
    // of a file is read on its own): a first word numbered 1 then starts a
    // game without tag pairs.
    void start_after_blank_line() { blank_line_ = true; }

  private:
    void start_reading();
    bool refill();
    std::size_t offset() const { return base_ + static_cast<std::size_t>(next_ - start_); }
    std::size_t column() const { return offset() - line_start_ + 1; }
    // A line end at `at`; false for the line feed of a carriage return
    // and line feed, which ends no other line.
    bool line_break(const unsigned char *at);
    void count_lines(const unsigned char *from, const unsigned char *to);
    bool blank_line_ends(const unsigned char *at) const;
    void next_token(PgnToken *token);
    void structure_token(PgnToken *token);
    void finish_token(PgnToken *token);
    // The byte at the cursor, -1 at the end; get() also takes it.
    int peek();
    int get();
    bool skip_blanks();
    bool skip_blank_run();
    void skip_line();
    void skip_comment(PgnToken *token);
    void read_tag(PgnToken *token);
    bool read_plain_tag(PgnToken *token);
    bool read_word(PgnToken *token);
    bool skip_move_number();
    bool take_result(PgnToken *token, const unsigned char *at);
    bool skip_byte_order_mark();

    std::unique_ptr<ByteSource> own_source_; // for a file handed over as it is
    ByteSource *source_ = nullptr;           // null once the bytes have ended
    std::unique_ptr<unsigned char[]> block_;
    std::size_t block_size_ = 0;
    const unsigned char *start_ = nullptr; // of the bytes at hand
    const unsigned char *next_ = nullptr;
    const unsigned char *end_ = nullptr;
    std::size_t base_ = 0; // offset in the input of start_
    bool read_failed_ = false;
    std::size_t token_end_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0; // offset of the current line's first byte
    std::size_t after_carriage_return_ =
        static_cast<std::size_t>(-1); // the offset after the last one read
    // For where a game without tag pairs begins: the line ends among the
    // blanks before the cursor, whether a blank line came since the last
    // token, whether the last move number read was 1.
    int blank_run_breaks_ = 0;
    bool blank_line_ = false;
    bool blank_prefix_ = true; // the current line's bytes before the block: all blanks
    bool numbered_one_ = false;
    // Token text that is not in the block as it stands: a word cut by the
    // block's end, a tag's name and value, a fault's words.
    std::string word_;
    std::string name_;
    std::string value_;
    std::string fault_;
};

#endif
