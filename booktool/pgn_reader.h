// Reading PGN: the bytes of a file as tokens (tag pairs, movetext words,
// variations, results), and the tokens as games replayed on the board.
#ifndef BOOKTOOL_PGN_READER_H
#define BOOKTOOL_PGN_READER_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board.h"
#include "diagnostics.h"

enum pgn_token_kind : int {
    pgn_end,    // the end of the input
    pgn_tag,    // [Name "value"]: text is the name, value the value
    pgn_word,   // a movetext word, its move number taken off: a move or not
    pgn_open,   // (
    pgn_close,  // )
    pgn_result, // 1-0, 0-1, 1/2-1/2 or *
    pgn_fault,  // what cannot be read; text says what
};

// A token and where it starts (lines and columns from 1, the column in
// bytes; carriage returns and a leading byte-order mark not counted). Its
// text and value stay valid until the lexer reads the next token.
struct PgnToken {
    pgn_token_kind kind = pgn_end;
    std::size_t line = 1;
    std::size_t column = 1;
    std::string_view text;
    std::string_view value;
};

// Cuts PGN into tokens, leniently as established readers do: comments
// in braces (across lines) and to the end of a line, escape lines (% in
// the first column), NAGs and move numbers are read and passed over.
class PgnLexer {
  public:
    // Reads `file` in blocks of `block_size` bytes (at least 32); the
    // caller keeps it open.
    explicit PgnLexer(std::FILE *file, std::size_t block_size = std::size_t{64} * 1024);
    PgnLexer(const unsigned char *data, std::size_t size);

    void next(PgnToken *token);
    // The next token that is not a movetext word, results excepted: for
    // moves that no line needs, passed over as fast as comments.
    void next_structure(PgnToken *token);
    // Whether reading the file failed (the tokens then end early).
    bool read_failed() const { return read_failed_; }

  private:
    bool refill();
    std::size_t offset() const { return base_ + static_cast<std::size_t>(next_ - start_); }
    std::size_t column() const { return offset() - line_start_ - line_carriage_returns_ + 1; }
    void new_line(const unsigned char *line_feed);
    void count_lines(const unsigned char *from, const unsigned char *to);
    // The byte at the cursor, -1 at the end; get() also takes it.
    int peek();
    int get();
    bool skip_blanks();
    void skip_line();
    void skip_comment(PgnToken *token);
    void read_tag(PgnToken *token);
    bool read_plain_tag(PgnToken *token);
    bool read_word(PgnToken *token);
    bool take_result(PgnToken *token, const unsigned char *at);
    void skip_byte_order_mark();

    std::FILE *file_ = nullptr;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t block_size_ = 0;
    const unsigned char *start_ = nullptr; // of the bytes at hand
    const unsigned char *next_ = nullptr;
    const unsigned char *end_ = nullptr;
    std::size_t base_ = 0; // offset in the input of start_
    bool read_failed_ = false;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;            // offset of the current line's first byte
    std::size_t line_carriage_returns_ = 0; // on the current line so far
    // Token text that is not in the block as it stands: a word cut by the
    // block's end, a tag's name and value, a fault's words.
    std::string word_;
    std::string name_;
    std::string value_;
    std::string fault_;
};

// Which lines of play a game gives.
struct PgnReadOptions {
    long max_ply = -1;       // moves after this many plies are not replayed; -1: no cut
    bool variations = false; // the variations as lines of their own too
    // Called after each replayed move of a game's main line, with its ply
    // (from 0); false stops the replay of that main line there, as a cut
    // would. Empty: the main line is replayed to the cut.
    std::function<bool(const ChessMove &move, long ply)> keep_replaying;
};

// A line of play: the moves from the starting position, cut at the
// options' ply, and the source line where it starts.
struct PgnLine {
    std::vector<ChessMove> moves;
    std::size_t line = 0;
};

struct PgnGame {
    long number = 0; // in its file, from 1
    std::size_t line = 0;
    std::size_t column = 0;
    // The tag pairs as "Name\0Value\0", one after the other: one string
    // that keeps its room from game to game.
    std::string tags;
    std::string result; // its result token, empty when it had none
    // The main line first, then every variation in the order in which
    // it opens, each followed by its own; the main line alone without
    // the variations option.
    std::vector<PgnLine> lines;
    bool skipped = false;
    Diagnostic skip;                  // why, when skipped
    std::vector<Diagnostic> warnings; // of a game that was not skipped
    // The value of the first tag of that name, or "" when the game has none.
    std::string_view tag(std::string_view name) const;
    // The tag pair at *at (start at 0), moving *at past it; false after
    // the last.
    bool next_tag(std::size_t *at, std::string_view *name, std::string_view *value) const;
    void add_tag(std::string_view name, std::string_view value);
};

// Reads games from a lexer, replaying every move from the starting
// position. A game with an unreadable, illegal or ambiguous move, a null
// move, an unbalanced brace or parenthesis, a bad tag pair, a set-up
// position or no moves comes back skipped, with the reason.
class PgnGameReader {
  public:
    PgnGameReader(PgnLexer &lexer, const PgnReadOptions &options);
    // False at the end of the input.
    bool next(PgnGame *game);

  private:
    struct Level {
        Board board;
        Board before_last;
        bool in_check = false; // the side to move on `board`
        bool before_last_in_check = false;
        std::vector<ChessMove> moves;
        long plies = 0; // played on this level, those past the cut too
        std::size_t slot = 0;
    };
    void take(PgnToken *token, bool moves_wanted);
    bool moves_wanted(const PgnGame &game) const;
    void skip_game(PgnGame *game, const PgnToken &token, const std::string &why);
    void play_word(PgnGame *game, const PgnToken &token);
    void open_variation(PgnGame *game, const PgnToken &token);
    void close_variation(PgnGame *game, const PgnToken &token);
    void check_tag(PgnGame *game, const PgnToken &token);
    void finish(PgnGame *game);

    PgnLexer &lexer_;
    PgnReadOptions options_;
    PgnToken pending_;
    bool has_pending_ = false;
    long games_ = 0;
    std::vector<Level> levels_;                   // the main line, then each open variation
    long depth_ = 0;                              // of parentheses open
    long main_cut_ = -1;                          // the main line's cut in this game
    std::size_t open_line_ = 0, open_column_ = 0; // of the outermost open one
};

#endif
