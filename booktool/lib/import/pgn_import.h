// PGN games made into a text book: each game's lines of play in a tree,
// where each line came from, and the book written of the lines kept.
#ifndef BOOKTOOL_PGN_IMPORT_H
#define BOOKTOOL_PGN_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/import/import_summary.h"
#include "booktool/lib/import/move_scores.h"
#include "booktool/lib/book/opening_tree.h"
#include "booktool/lib/base/output.h"
#include "chess/notation.h"
#include "chess/pgn_game.h"

struct ImportOptions {
    PgnReadOptions read;
    long min_games = 1;
    long min_score = -1; // percent; -1: moves are not chosen by their score
    bool keep_duplicates = false;
};

class GameRecycler;
struct GameBatch;
class PartBuilders;

// The tags an import reads of a game: those describe_game reads, and
// Result (a game's score, where its movetext ends without one).
std::vector<std::string> import_tags();

class ImportBook {
  public:
    // Lines that begin with different moves share no node, so the tree of
    // lines is held in parts: with `threads` above 1, one for the lines of
    // some first two moves each, each built on a thread of its own while
    // the games are read (a database's games mostly begin with one of two
    // first moves, and lines part at the second). The first moves' nodes
    // stand in several parts then, and what is told of them (the games
    // through them, how they scored, the lines that end there) is taken
    // from the whole. What is written, and every count, is the same for
    // any number of threads. The games the parts are done with go to
    // `recycler`, where not null.
    explicit ImportBook(const ImportOptions &options, std::size_t threads = 1,
                        GameRecycler *recycler = nullptr);
    ~ImportBook();
    ImportBook(const ImportBook &) = delete;
    ImportBook &operator=(const ImportBook &) = delete;

    // Takes the lines of a game read from input number `input`, moving
    // from it where a part's thread takes it. What is worth telling of it
    // (why it was skipped, its underpromotions) goes to *findings; a game
    // with no moves, which loses nothing, is only counted.
    void add_game(PgnGame &&game, std::uint32_t input, std::vector<Diagnostic> *findings);
    bool any_skipped() const { return skipped_; }
    // The games and lines so far, for the summary; the filters' counts
    // are the caller's.
    const ImportCounts &counts() const { return counts_; }

    // The lines the book keeps: cut by --min-games, without those that
    // repeat another or are contained in one (run_index.h) unless asked.
    // Lines are compared as the image holds them: a promotion to another
    // piece makes no other line.
    std::size_t select();
    // Writes the book of the lines selected; `names` are the inputs' names.
    void write(const std::vector<std::string> &names, OutputWriter *writer) const;

  private:
    class Part;
    struct LineSource;
    struct KeptLine;

    // The part that holds lines beginning with `first` and `second` (none
    // for a line of one move), given one the first time they are seen, in
    // turn.
    std::uint8_t part_of(move_key first, move_key second);
    // The parts of the game's lines into line_parts_, and the first moves
    // counted for the whole; the parts that have lines of it.
    std::uint64_t place_lines(const PgnGame &game, std::uint32_t game_index);
    // Waits for the parts' threads to take every game and then to run
    // `last` for their parts (the caller runs it for the others); rethrows
    // what one threw.
    void finish_parts(const std::function<void(std::size_t)> &last);

    ImportOptions options_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::unique_ptr<PartBuilders> builders_;     // null on one thread
    std::shared_ptr<GameBatch> batch_;           // the games not sent to the threads yet
    std::uint64_t threaded_parts_ = 0;           // a bit for each part a thread builds
    NumberTable<std::uint32_t> part_of_opening_; // by the first two moves' keys
    std::size_t next_part_ = 0;
    std::vector<std::uint8_t> line_parts_;   // of the game being added
    std::vector<move_key> line_first_moves_; // of the game being added
    // With several parts: the games through each first move, and how each
    // scored, over the whole (where --min-games or --min-score ask).
    OpeningTree first_moves_;
    MoveScores first_scores_;
    std::vector<OpeningTree::node_id> first_ends_, first_passed_;
    std::vector<move_key> first_keys_;
    std::uint64_t lines_read_ = 0;
    std::uint32_t games_read_ = 0;
    // Each part's, in the order read, then the lines that end at a first
    // move, in the order read.
    std::vector<std::vector<KeptLine>> kept_;
    bool skipped_ = false;
    ImportCounts counts_;
};

#endif
