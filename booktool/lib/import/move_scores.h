// How each move of a tree of lines scored for the side that played it,
// from the results of the games through it, for --min-score: a book
// keeps the moves that won their points.
#ifndef BOOKTOOL_MOVE_SCORES_H
#define BOOKTOOL_MOVE_SCORES_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "booktool/lib/book/opening_tree.h"

class MoveScores {
  public:
    // Counts a finished game (1-0, 0-1, 1/2-1/2) on every node its lines
    // pass, once a node however many of its lines pass it; an unfinished
    // game ("*", or none) counts nowhere. `ends` are its lines' ends.
    void add_game(const OpeningTree &tree, const std::vector<OpeningTree::node_id> &ends,
                  std::string_view result);
    // Whether the move into `node` scored at least `percent` for the side
    // that played it: false for a move no finished game played.
    bool scored_at_least(OpeningTree::node_id node, long percent) const;
    // Takes the score of `from`'s node `from_node` as `node`'s: where a
    // tree holds some of the lines through a node, the score the whole gives.
    void take_node(OpeningTree::node_id node, const MoveScores &from,
                   OpeningTree::node_id from_node);
    // Cuts each line before its first move that scored less; how many were
    // shortened and how many left with no move.
    void cut(const OpeningTree &tree, long percent, std::vector<OpeningTree::node_id> *ends,
             std::size_t *shortened, std::size_t *emptied) const;

  private:
    // By node: the finished games through it, and the half points the
    // side that played its move won in them.
    std::vector<std::uint32_t> games_;
    std::vector<std::uint32_t> half_points_;
    struct Passed {
        OpeningTree::node_id node;
        bool white; // White played the move into it
    };
    std::vector<Passed> nodes_; // of one game, for add_game
    std::vector<OpeningTree::node_id> path_;
};

#endif
