// How the lines of a book score in one player's games: every game the
// player played is matched to the deepest opening of the book that it
// played whole (or, where it left the book or ended before any, to the
// deepest book position it reached), and counted there from the
// player's side.
#ifndef BOOKTOOL_GAME_RESULTS_H
#define BOOKTOOL_GAME_RESULTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "booktool/lib/book/opening_tree.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/import/import_summary.h"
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
    // The book positions of key `key`, the nodes that reach it by any move
    // order (the root for the starting position), in the book's order of
    // the openings through them. Worked out for all of them at the first
    // call, on the first game from a set-up position.
    std::vector<OpeningTree::node_id> nodes_at(std::uint64_t key) const;

  private:
    void find_positions() const;

    IndexedLines lines_;
    std::vector<std::string> places_;
    std::size_t max_depth_ = 0;
    // The key of every node the book's moves reach legally, by key.
    mutable std::vector<std::pair<std::uint64_t, OpeningTree::node_id>> positions_;
    mutable bool positions_known_ = false;
};

// Where a game is counted: the deepest opening it played whole, or the
// deepest book position it reached when it left the book (or ended)
// before any opening's end.
struct GameMatch {
    OpeningTree::node_id node = OpeningTree::root; // the root: its first move is in no line
    bool left_early = false;                       // no opening played whole
    bool ended_in_book = false; // left_early, and the game ended there, still in the book
};

struct ResultRow {
    OpeningTree::node_id node = OpeningTree::root;
    bool left_early = false; // the game left the book before any line's end
    bool ended_in_book = false;
    long won = 0, drawn = 0, lost = 0, unfinished = 0;
    long as_white = 0, as_black = 0;
    long scored() const { return won + drawn + lost; }
    long games() const { return scored() + unfinished; }
    // Percent of the points, a draw half a point.
    double score() const;
};

// The side `player` had in a game, by its White and Black tags: both when
// the game is the player's against itself.
enum class PlayedAs { neither, white, black, both };
// The players of games `name` did not play whose names hold it, a few,
// for the message that no game was played by `name`.
class ResemblingNames {
  public:
    explicit ResemblingNames(std::string name) : name_(std::move(name)) {}
    void note(const PgnGame &game);
    // "; did you mean 'A' or 'B'?", or "" for none.
    std::string question() const;

  private:
    void note(std::string_view player);
    std::string name_;
    std::vector<std::string> names_;
};

enum class GameOutcome { white_won, black_won, draw, unfinished };

struct Tally {
    // By the match: its node, and whether the game left the book early and
    // ended there.
    std::unordered_map<std::uint64_t, ResultRow> rows;
    long no_line = 0;   // games whose first move is in no line (or the book has none)
    long self_play = 0; // games of the player against itself, not scored
    LeftOut left_out;   // the player's games left out on purpose, by reason
};

// How far a game has followed the book from where it starts: kept up to
// date as its moves are replayed, so that the moves are looked up in the
// tree once.
struct FollowedPath {
    OpeningTree::node_id node = OpeningTree::root;       // the deepest book position reached
    OpeningTree::node_id last_end = OpeningTree::absent; // the deepest line played whole
    bool left = false;     // a move of the game is in no line from `node`
    std::size_t plies = 0; // followed from the start
};

// A game from the starting position follows one path, from the root; a
// game from a set-up position follows one from each book position of
// its position, and counts where it went furthest.
struct Followed {
    std::vector<FollowedPath> paths;
    bool outside = false; // it starts from a position the book does not reach

    // Starts a game once its tags are read; false for one from a position
    // the book does not reach.
    bool start(const BookLines &lines, const PgnGame &game);
    // Follows one more move; false once the game has left the book or no
    // line goes on, on every path.
    bool follow(const BookLines &lines, const ChessMove &move);
    // The path that went furthest, the first in the book's order of those.
    const FollowedPath &furthest() const;
};

// Reading options that replay a game only as far as it follows the book,
// `followed` kept up to date; both must outlive the reading.
PgnReadOptions following_options(const BookLines &lines, Followed *followed);

// What became of one game of the files for `player`.
enum class GameCounted {
    not_played, // neither White nor Black is the player
    skipped,    // it cannot be read (game.skip says why): nothing counted
    left_out,   // left out on purpose, counted by its reason in the tally
    self_play,  // the player against itself: counted as such, not scored
    counted,    // counted at its row
};
// Counts one game, read with following_options and followed so far, as
// results and prune count every game: the one function both call.
// *results_disagree tells that its Result tag and the result that ends
// its movetext differ (the tag counted).
GameCounted tally_game(const PgnGame &game, const std::string &player, const Followed &followed,
                       Tally *tally, bool *results_disagree);
// The warning for such a game.
std::string disagreement_text(const PgnGame &game);

// The rows with at least `min_games` games, worst first by the player's
// score.
std::vector<const ResultRow *> sorted_rows(const BookLines &lines, const Tally &tally,
                                           long min_games);

// The table that `results` prints, its last lines included.
std::string format_rows(const BookLines &lines, const Tally &tally, long min_games);

#endif
