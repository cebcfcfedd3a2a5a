// Reading PGN, last step: the moves of one game's movetext replayed on
// the board as they are read, the main line and, where asked, every
// variation on a board of its own. pgn_game.h drives it.
#ifndef CHESS_PGN_REPLAY_H
#define CHESS_PGN_REPLAY_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board.h"

struct PgnGame; // pgn_game.h

// Which lines of play a game gives.
struct PgnReadOptions {
    long max_ply = -1;       // moves after this many plies are not replayed; -1: no cut
    bool variations = false; // the variations as lines of their own too
    // Called after each replayed move of a game's main line, with its ply
    // (from 0); false stops the replay of that main line there, as a cut
    // would. Empty: the main line is replayed to the cut.
    std::function<bool(const ChessMove &move, long ply)> keep_replaying;
    // Called once a game's tags are read, as its movetext starts (on the
    // reading thread); false: the game is not wanted, its moves are
    // passed over unreplayed and it comes back with no lines and no
    // reason to skip it, marked unwanted. Empty: every game is wanted.
    std::function<bool(const PgnGame &game)> wanted;
    // The tag pairs a game keeps, by name; empty: all of them. FEN, SetUp
    // and Variant, which tell where a game starts, are always kept. A
    // reader of a database that needs a few of a game's tags then stores
    // and looks through those alone.
    std::vector<std::string> tags_kept;
    // A game from a set-up position (a FEN tag other than the starting
    // position) is replayed from that position, marked set_up, rather
    // than skipped; `wanted` then tells whether it is wanted.
    bool from_set_up = false;
};

// A line of play from the starting position, cut at the options' ply,
// and the source line where it starts. A variation shares its first
// plies with the line it branches from: it holds only the moves after
// them, so that a game's lines take room by its moves, however deep its
// variations nest.
struct PgnLine {
    std::vector<ChessMove> moves; // those after the first branch_ply
    std::size_t line = 0;
    std::size_t parent = 0;     // the index of the line it branches from; 0 for the main line
    std::size_t branch_ply = 0; // the plies it shares with that line; 0 for the main line
};

// The whole of line `index` of a game's lines, from the starting position.
void full_line(const std::vector<PgnLine> &lines, std::size_t index, std::vector<ChessMove> *moves);

// A promotion as the movetext has it: where it stands, the word as
// written with its move number ("8.bxa8=N"), and the move.
struct PgnPromotion {
    std::size_t line = 0;
    std::size_t column = 0;
    std::string shown;
    ChessMove move;
};

// The replay of one game at a time. Every call that can fail returns
// false with *problem saying why the game cannot be read, in words that
// name the move ("4.Bb5?? is illegal: ..."); one that succeeds may leave
// anything in *problem.
class PgnReplay {
  public:
    explicit PgnReplay(const PgnReadOptions &options) : options_(options) {}

    // Starts a game from the starting position. Its lines go to *lines:
    // the main line first (which must be there), then each variation as
    // it opens; the promotions it plays to *promotions.
    void start(std::vector<PgnLine> *lines, std::vector<PgnPromotion> *promotions);
    // The game started, before any move, goes on from `board` instead.
    void start_from(const Board &board);
    // Nothing more of this game is replayed: it cannot be read.
    void stop() { stopped_ = true; }

    // Whether a move word read now could still be part of a line: not
    // when the main line has passed the cut, nor the last move before it
    // when variations, which replace that move, are not wanted.
    bool moves_wanted() const
    {
        if (stopped_)
            return false;
        if (depth_ > 0 && options_.variations && replays_here())
            return true;
        if (main_cut_ < 0)
            return true;
        long plies = levels_.front().plies;
        return options_.variations ? plies <= main_cut_ : plies < main_cut_;
    }
    // Whether a word read now belongs to a line that is replayed: the main
    // line, or a variation opened before the cut.
    bool replays_here() const
    {
        return !stopped_ && static_cast<long>(levels_.size()) == depth_ + 1;
    }
    // Parentheses open now.
    long depth() const { return depth_; }
    // Plies of the main line read so far, those past the cut too.
    long main_plies() const { return levels_.front().plies; }

    // Plays a movetext word, found at `line` and `column`, on the
    // innermost line replayed. A move past the cut is only counted.
    bool play(std::string_view word, std::size_t line, std::size_t column, std::string *problem);
    // "(" and ")". A variation replaces the move before it; it starts a
    // line of its own, which begins at `source_line`. A variation that
    // would start past the cut is not replayed.
    bool open_variation(std::size_t source_line, std::string *problem);
    bool close_variation(std::string *problem);
    // The game's lines are complete.
    void finish();

    // How a move is shown in messages: its move number and the word as
    // written ("4.Bb5??", "12...Nf6").
    static std::string numbered(long ply, std::string_view word);

  private:
    // The main line or an open variation that is replayed: two boards and
    // no moves (they go to its line), so that memory grows linearly with
    // the nesting.
    struct Level {
        Board board;
        Board before_last;
        bool in_check = false; // the side to move on `board`
        bool before_last_in_check = false;
        long plies = 0;       // from the start, those past the cut too
        long first_ply = 0;   // of the line's own moves
        std::size_t slot = 0; // its line
    };

    PgnReadOptions options_;
    std::vector<PgnLine> *lines_ = nullptr;
    std::vector<PgnPromotion> *promotions_ = nullptr;
    std::vector<Level> levels_{1}; // the main line, then each open variation
    long depth_ = 0;               // of parentheses open
    long main_cut_ = -1;           // the main line's cut in this game
    bool stopped_ = false;
};

#endif
