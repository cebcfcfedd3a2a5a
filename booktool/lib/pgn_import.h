// PGN games made into a text book: each game's lines of play in a tree,
// where each line came from, and the book written of the lines kept.
#ifndef BOOKTOOL_PGN_IMPORT_H
#define BOOKTOOL_PGN_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "booktool/lib/diagnostics.h"
#include "booktool/lib/import_summary.h"
#include "booktool/lib/move_scores.h"
#include "booktool/lib/opening_tree.h"
#include "booktool/lib/output.h"
#include "chess/pgn_game.h"

struct ImportOptions {
    PgnReadOptions read;
    long min_games = 1;
    long min_score = -1; // percent; -1: moves are not chosen by their score
    bool keep_duplicates = false;
};

// "White - Black; Event; ECO Opening", from the tags a game has.
void describe_game(const PgnGame &game, std::string *out);

class ImportBook {
  public:
    explicit ImportBook(const ImportOptions &options);

    // Takes the lines of a game read from input number `input`. What is
    // worth telling of it (why it was skipped, its underpromotions) goes
    // to *findings; a game with no moves, which loses nothing, is only
    // counted.
    void add_game(const PgnGame &game, std::uint32_t input, std::vector<Diagnostic> *findings);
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
    // Where a line came from, for its "!" line.
    struct LineSource {
        std::uint32_t input;
        std::uint32_t game; // index into the games' descriptions
        std::size_t line;
    };
    std::string_view description(std::uint32_t game) const;

    // A line the book keeps: which of the lines it is, and where it ends
    // once cut.
    struct KeptLine {
        std::size_t index;
        OpeningTree::node_id end;
    };
    void note_promotions(const PgnLine &line, const std::vector<move_key> &keys);

    ImportOptions options_;
    // The lines as the image holds them: each move by its two squares.
    OpeningTree tree_;
    // The piece a promotion move of the tree became in the first line
    // that played it, which the book writes.
    std::unordered_map<OpeningTree::node_id, piece_type> promotions_;
    std::vector<OpeningTree::node_id> ends_;
    std::vector<LineSource> sources_;
    // The games' descriptions one after the other, and where each starts:
    // one allocation for them all.
    std::string descriptions_;
    std::vector<std::size_t> description_starts_{0};
    std::vector<KeptLine> kept_;
    bool skipped_ = false;
    ImportCounts counts_;
    MoveScores scores_; // with --min-score
    std::vector<OpeningTree::node_id> game_ends_;
};

#endif
