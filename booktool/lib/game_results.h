// How the lines of a book score in one player's games: every game the
// player played is matched to the deepest opening of the book that it
// played whole (or, where it left the book before any, to the deepest
// book position it reached), and counted there from the player's side.
#ifndef BOOKTOOL_GAME_RESULTS_H
#define BOOKTOOL_GAME_RESULTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "booktool/lib/opening_tree.h"
#include "booktool/lib/openings.h"
#include "chess/pgn_game.h"

// The book as a tree of its openings, as the image holds them, and where
// each comes from.
class BookLines {
  public:
    void add(const Opening &opening);

    const OpeningTree &tree() const { return lines_.tree(); }
    std::size_t max_depth() const { return max_depth_; }
    std::uint32_t first_end(OpeningTree::node_id node) const { return lines_.first_end(node); }
    std::uint32_t first_through(OpeningTree::node_id node) const
    {
        return lines_.first_through(node);
    }
    const std::string &place(std::size_t opening) const { return places_[opening]; }
    // Where the opening added `opening`th (from 0) ends.
    OpeningTree::node_id end(std::size_t opening) const
    {
        return lines_.end(static_cast<std::uint32_t>(opening));
    }
    // The plies from the start to `node`.
    std::size_t depth(OpeningTree::node_id node) const;
    // Whether every line of the book passes through `node`: it lies before
    // the first branch.
    bool before_first_branch(OpeningTree::node_id node) const;

  private:
    IndexedLines lines_;
    std::vector<std::string> places_;
    std::size_t max_depth_ = 0;
};

struct ResultRow {
    OpeningTree::node_id node = OpeningTree::root;
    bool left_early = false; // the game left the book before any line's end
    long won = 0, drawn = 0, lost = 0, unfinished = 0;
    long as_white = 0, as_black = 0;
    long scored() const { return won + drawn + lost; }
    long games() const { return scored() + unfinished; }
    // Percent of the points, a draw half a point.
    double score() const;
};

enum class PlayedAs { neither, white, black };

// The side `player` had in a game, by its White and Black tags.
PlayedAs side_of(const PgnGame &game, const std::string &player);

struct Tally {
    std::unordered_map<OpeningTree::node_id, ResultRow> rows;
    long no_line = 0;       // games whose first move is in no line
    long before_branch = 0; // games that left before the book's first branch
};

// How far a game has followed the book: kept up to date as its moves are
// replayed, so that the moves are looked up in the tree once.
struct Followed {
    OpeningTree::node_id node = OpeningTree::root;       // the deepest book position reached
    OpeningTree::node_id last_end = OpeningTree::absent; // the deepest line played whole

    // Follows one more move; false once the game has left the book or no
    // line goes on.
    bool follow(const BookLines &lines, const ChessMove &move, long ply);
};

// Reading options that replay a game only as far as it follows the book,
// `followed` kept up to date; both must outlive the reading.
PgnReadOptions following_options(const BookLines &lines, Followed *followed);

// Counts a game that `player` played as `side`, read with the options
// above and followed so far.
void count_game(const PgnGame &game, PlayedAs side, const BookLines &lines,
                const Followed &followed, Tally *tally);

// The rows with at least `min_games` games, worst first by the player's
// score.
std::vector<const ResultRow *> sorted_rows(const BookLines &lines, const Tally &tally,
                                           long min_games);

// The table that `results` prints, its last line included.
std::string format_rows(const BookLines &lines, const Tally &tally, long min_games);

#endif
