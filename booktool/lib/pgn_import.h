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
    std::uint32_t describe(const PgnGame &game);
    // The node that line `index` of a game reaches after `ply` plies, by
    // the nodes its lines passed (see add_game).
    OpeningTree::node_id node_at(const std::vector<PgnLine> &lines, std::size_t index,
                                 std::size_t ply) const;
    void add_line_end(OpeningTree::node_id end, const PgnGame &game, const PgnLine &line,
                      std::uint32_t input, std::uint32_t *described);

    // A line the book keeps: where it ends once cut, and where it came from.
    struct KeptLine {
        OpeningTree::node_id end;
        LineSource source;
    };

    ImportOptions options_;
    // The lines as the image holds them: each move by its two squares.
    OpeningTree tree_;
    // The piece a promotion move of the tree became in the first line
    // that played it, which the book writes.
    std::unordered_map<OpeningTree::node_id, piece_type> promotions_;
    // Of each node where lines end, the first of them (in the order read)
    // and where it came from: memory grows with the distinct lines, not
    // with the games. Only the first line ending at a node can be kept,
    // the others repeat it, and so only the games first somewhere are
    // described.
    struct FirstEnd {
        OpeningTree::node_id end;
        LineSource source;
        std::size_t copies = 1; // lines read that end at its node
    };
    // In the order read, which is the lines' order; first_end_at_ finds
    // a node's.
    std::vector<FirstEnd> first_ends_;
    NodeValues first_end_at_;
    // How many of the lines (each standing for `copies` of them) a cut
    // from `before` to `after` shortened and how many it left empty.
    static void count_cuts(const std::vector<OpeningTree::node_id> &before,
                           const std::vector<OpeningTree::node_id> &after,
                           const std::vector<std::size_t> &copies, std::size_t *shortened,
                           std::size_t *emptied);
    std::uint32_t games_read_ = 0;
    // With keep_duplicates every line is written, repeats too: then each
    // line's end and source are kept, as the output holds them all.
    std::vector<OpeningTree::node_id> ends_;
    std::vector<LineSource> sources_;
    // The descriptions of the games kept as sources, one after the other,
    // and where each starts: one allocation for them all.
    std::string descriptions_;
    std::vector<std::size_t> description_starts_{0};
    // Of the game being added: the node where each line starts, and the
    // nodes its own moves pass, all lines' one after the other (first_node
    // gives where each line's begin).
    std::vector<OpeningTree::node_id> line_starts_;
    std::vector<std::size_t> first_node_;
    std::vector<OpeningTree::node_id> passed_;
    std::vector<move_key> keys_;
    std::vector<KeptLine> kept_;
    bool skipped_ = false;
    ImportCounts counts_;
    MoveScores scores_; // with --min-score
    std::vector<OpeningTree::node_id> game_ends_;
};

#endif
