// Reading PGN, second step: the lexer's tokens as games, each with its
// tag pairs, its result and its lines of play replayed from the starting
// position (pgn_replay.h).
#ifndef CHESS_PGN_GAME_H
#define CHESS_PGN_GAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board.h"
#include "chess/pgn_lexer.h"
#include "chess/pgn_replay.h"

// A place in the PGN and what is wrong or worth telling there.
struct PgnProblem {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string text;
};

// Why a game is skipped, for those who count the reasons.
enum pgn_skip_kind : int {
    pgn_skip_unreadable, // a move or the text around it cannot be read or played
    pgn_skip_set_up,     // it starts from a set-up position
    pgn_skip_no_moves,   // it has no moves
    pgn_skip_variant,    // it is a game of another variant
};

struct PgnGame {
    long number = 0; // in its file, from 1
    std::size_t line = 0;
    std::size_t column = 0;
    // The tag pairs one after the other, each as the length of its name
    // (a byte), the name, the length of its value and the value: one
    // string that keeps its room from game to game, whose pairs are
    // walked without a search.
    std::string tags;
    std::string result; // its result token, empty when it had none
    // The main line first, then every variation in the order in which
    // it opens, each followed by its own; the main line alone without
    // the variations option.
    std::vector<PgnLine> lines;
    // The main line's length and its first two moves (as many as it has),
    // kept beside the lines for a taker of many games that looks at how
    // each begins: they are read with the game, without a walk to the
    // lines' own memory, which another thread may have written.
    std::size_t main_plies = 0;
    ChessMove opening[2] = {};
    // The promotions replayed, in the order of the movetext.
    std::vector<PgnPromotion> promotions;
    bool skipped = false;
    bool unwanted = false; // the options' `wanted` turned it down
    // Replayed from the position of its FEN tag (the options' from_set_up).
    bool set_up = false;
    PgnProblem skip; // why, when skipped ("game 3 skipped: ...")
    pgn_skip_kind skip_kind = pgn_skip_unreadable;
    // The value of the last tag of that name, or "" when the game has none:
    // a name given again stands for the one before it (as where a game of
    // tag pairs alone, without its result, runs into the next game's).
    std::string_view tag(std::string_view name) const;
    // The tag pair at *at (start at 0), moving *at past it; false after
    // the last.
    bool next_tag(std::size_t *at, std::string_view *name, std::string_view *value) const;
    // Keeps the first pgn_kept_text bytes of the name and of the value,
    // as the lexer does.
    void add_tag(std::string_view name, std::string_view value);
};

// A game read from a piece of a file on its own, moved to where the piece
// stands in the whole, in two steps that may be taken on different
// threads: its places after `lines_before` lines and, on the piece's
// first line, `columns_before` columns (where the piece starts inside a
// line), known once the pieces before are counted; its number after
// `games_before` games, known once the pieces before it are read.
void place_game_lines(PgnGame *game, std::size_t lines_before, std::size_t columns_before = 0);
void number_game(PgnGame *game, long games_before);

// Reads games from a lexer, replaying every move from the starting
// position. A game with an unreadable, illegal or ambiguous move, a null
// move, an unbalanced brace or parenthesis, a bad tag pair (a FEN tag
// that holds no position), a set-up position (but where the options
// replay it from there), a variant of chess or no moves comes back
// skipped, with the reason. A game ends at the next tag pair, at its result, or where a
// blank line is followed by White's first move (a game without tags).
class PgnGameReader {
  public:
    PgnGameReader(PgnLexer &lexer, const PgnReadOptions &options);
    // False at the end of the input.
    bool next(PgnGame *game);

  private:
    void take(PgnToken *token, bool moves_wanted);
    void skip_game(PgnGame *game, std::size_t line, std::size_t column, const std::string &why,
                   pgn_skip_kind kind = pgn_skip_unreadable);
    void check_start(PgnGame *game);
    void set_up_from(PgnGame *game, const Board &board);
    void finish(PgnGame *game, bool in_movetext);
    bool keeps_tag(std::string_view name) const;
    static std::uint32_t tag_mark(std::string_view name);

    PgnLexer &lexer_;
    PgnReplay replay_;
    std::function<bool(const PgnGame &game)> wanted_;
    std::vector<std::string> tags_kept_; // as the options have them, with the three always kept
    std::vector<std::uint32_t> tag_kept_marks_; // tag_mark of each
    bool from_set_up_;
    PgnToken pending_;
    bool has_pending_ = false;
    long games_ = 0;
    std::size_t open_line_ = 0, open_column_ = 0; // of the outermost open variation
    std::string problem_;                         // why the replay failed
    std::vector<PgnProblem> tag_places_;          // of this game's tag pairs, in order
};

#endif
