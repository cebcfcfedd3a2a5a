// The openings of a book or an import as one tree of moves: each line of
// play is a path from the root, so shared first moves are held once.
#ifndef BOOKTOOL_OPENING_TREE_H
#define BOOKTOOL_OPENING_TREE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "board.h"

// A move as the tree keys it: from-square, to-square and promotion piece.
using move_key = std::uint16_t;
move_key key_of(const ChessMove &move);
int key_from(move_key key);
int key_to(move_key key);
piece_type key_promotion(move_key key);

class OpeningTree {
  public:
    using node_id = std::uint32_t;
    static constexpr node_id root = 0;

    // A tree that counts its lines (for count()) takes a quarter more memory.
    explicit OpeningTree(bool counted);
    // Follows `moves` from the root, adding the nodes it lacks, and counts
    // the line on every node it passes; the node where it ends.
    node_id add_line(const std::vector<move_key> &moves);
    // The node after `moves`, or `absent`.
    static constexpr node_id absent = 0xFFFFFFFF;
    node_id find(const std::vector<move_key> &moves) const;

    node_id parent(node_id node) const { return at(node).parent; }
    move_key key(node_id node) const { return at(node).key; }
    // The lines added through the node, in a counted tree.
    std::uint32_t count(node_id node) const
    {
        return counts_[node / block_nodes][node % block_nodes];
    }
    bool counted() const { return counted_; }
    bool has_children(node_id node) const { return at(node).first_child != absent; }
    // The children of a node, newest first: first_child, then next_sibling
    // until absent.
    node_id first_child(node_id node) const { return at(node).first_child; }
    node_id next_sibling(node_id node) const { return at(node).next_sibling; }
    std::size_t size() const { return size_; }
    // The moves from the root to `node`.
    std::vector<move_key> line_to(node_id node) const;
    void line_to(node_id node, std::vector<move_key> *moves) const;

  private:
    struct Node {
        node_id parent;
        node_id first_child;
        node_id next_sibling;
        move_key key;
    };
    // Nodes live in fixed blocks, so the tree never copies itself as it
    // grows and its peak memory is what it holds.
    static constexpr std::size_t block_nodes = std::size_t{1} << 16;
    Node &at(node_id node) { return blocks_[node / block_nodes][node % block_nodes]; }
    const Node &at(node_id node) const { return blocks_[node / block_nodes][node % block_nodes]; }
    node_id add_node(node_id parent, move_key key);

    void add_count(node_id node) { ++counts_[node / block_nodes][node % block_nodes]; }

    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::vector<std::unique_ptr<std::uint32_t[]>> counts_;
    std::size_t size_ = 0;
    bool counted_;
};

// Which of the lines ending at `ends` (in their order) a book keeps:
// each line cut first to the moves that at least `min_lines` lines share
// (1: no cut; more needs a counted tree); then, unless `keep_repeats`, without the lines that
// repeat an earlier one or that are the first moves of another. Empty lines are never kept. The
// indices into `ends` of the lines kept, and where each kept line ends after its cut.
struct KeptLine {
    std::size_t index;
    OpeningTree::node_id end;
};
std::vector<KeptLine> select_lines(const OpeningTree &tree,
                                   const std::vector<OpeningTree::node_id> &ends,
                                   std::uint32_t min_lines, bool keep_repeats);

#endif
