// The openings of a book as one tree of legal moves, each move counting
// the openings through it, and the two ways export writes it: as an
// indented tree of moves, and as one PGN game whose variations are the
// tree.
#ifndef BOOKTOOL_MOVE_TREE_H
#define BOOKTOOL_MOVE_TREE_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "booktool/lib/book/opening_tree.h"
#include "booktool/lib/book/openings.h"
#include "booktool/lib/base/output.h"
#include "chess/pgn_writer.h"

// An opening whose replay an illegal move stopped, and that move's ply
// (from 0).
struct StoppedOpening {
    std::size_t opening;
    std::size_t ply;
};

// The PGN comment where an opening's replay stopped at `ply`: its move
// there is not legal, or is the word 0 (it names no two squares, or is
// a1a1).
std::string stopped_comment(const Opening &opening, std::size_t ply);

// Comments such as stopped_comment's, one after another, as movetext
// words split at their spaces, so that the writer breaks their lines.
std::vector<std::string> comment_words(const std::string &comments);

class MoveTree {
  public:
    // Each opening replayed, cut after `max_plies`, and up to its first
    // illegal move; the openings that had one go to *illegal.
    MoveTree(const std::vector<Opening> &openings, std::size_t max_plies,
             std::vector<StoppedOpening> *illegal);

    const OpeningTree &tree() const { return tree_; }
    // The children of a node in the order in which they first appear.
    std::vector<OpeningTree::node_id> children(OpeningTree::node_id node) const
    {
        return tree_.children_in_order(node);
    }
    // The move of `node`, played from `board`.
    ChessMove move(const Board &board, OpeningTree::node_id node) const;
    // The comments of the openings stopped after the move of `node` (or
    // at the start, the root), or "".
    std::string comment(OpeningTree::node_id node) const;
    // The names of the openings replayed whole that end at `node` (their
    // "!" text, see opening_name), each once, joined by "; "; or "".
    std::string name(OpeningTree::node_id node) const;

  private:
    void add_name(OpeningTree::node_id node, const std::string &name);

    OpeningTree tree_;
    std::unordered_map<OpeningTree::node_id, std::string> comments_;
    std::unordered_map<OpeningTree::node_id, std::string> names_;
};

// The tree as lines: each branch starts a line, indented by its ply, and
// a move with one continuation is followed by it on that line.
void write_tree(const MoveTree &moves, OutputWriter *writer);

// The position at the end of the main line (each first child from the
// start), whose result is the game's.
Board main_line_end(const MoveTree &moves);

// The tree as PGN movetext: at each position the first child is the main
// line and the others are its variations.
void write_variations(const MoveTree &moves, MovetextWriter *text, OutputWriter *writer);

#endif
