// The openings of a book or an import as one tree of moves: each line of
// play is a path from the root, so shared first moves are held once.
#ifndef BOOKTOOL_OPENING_TREE_H
#define BOOKTOOL_OPENING_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chess/notation.h"

// Numbers kept for some keys (not all ones), by open addressing: a power
// of two in slots, at most half full, so a look-up takes about one probe,
// and memory grows with the keys given one, not with the range of keys.
template <typename Key> class NumberTable {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    // The number kept for `key`, or none.
    std::uint32_t find(Key key) const
    {
        if (slots_.empty())
            return none;
        for (std::size_t slot = slot_of(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].key == key)
                return slots_[slot].value;
            if (slots_[slot].key == unused)
                return none;
        }
    }
    // Keeps `value` (not none) for `key`, which has none yet.
    void add(Key key, std::uint32_t value)
    {
        if (2 * (count_ + 1) > slots_.size()) {
            std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
            old.swap(slots_);
            count_ = 0;
            for (const Slot &kept : old)
                if (kept.key != unused)
                    add(kept.key, kept.value);
        }
        std::size_t slot = slot_of(key);
        while (slots_[slot].key != unused)
            slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = Slot{key, value};
        ++count_;
    }
    // Keeps `value` (not none) for `key`, in place of any it had.
    void set(Key key, std::uint32_t value)
    {
        if (!slots_.empty())
            for (std::size_t slot = slot_of(key); slots_[slot].key != unused;
                 slot = (slot + 1) & (slots_.size() - 1))
                if (slots_[slot].key == key) {
                    slots_[slot].value = value;
                    return;
                }
        add(key, value);
    }
    std::size_t size() const { return count_; }

  private:
    static constexpr Key unused = static_cast<Key>(-1);
    struct Slot {
        Key key = unused;
        std::uint32_t value = none;
    };
    std::size_t slot_of(Key key) const
    {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> 32) &
               (slots_.size() - 1);
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class OpeningTree {
  public:
    using node_id = std::uint32_t;
    static constexpr node_id root = 0;

    // A tree that counts its lines (for count()) takes three times the memory.
    explicit OpeningTree(bool counted);
    // Follows `moves` from the root, adding the nodes it lacks, and counts
    // the line on every node it passes; the node where it ends.
    node_id add_line(const std::vector<move_key> &moves);
    // Follows `count` moves from `from`, adding the nodes it lacks; in a
    // counted tree, counts game number `game` once on each node it passes,
    // however many of the game's lines pass there (for import, where a
    // node's count is the games that played its moves). The node where
    // it ends; the first `recorded` nodes passed are added to *passed.
    node_id add_game_moves(node_id from, const std::vector<move_key> &moves, std::uint32_t game,
                           std::vector<node_id> *passed,
                           std::size_t recorded = static_cast<std::size_t>(-1));
    static constexpr node_id absent = 0xFFFFFFFF;
    // The child of `node` by `key`, or absent.
    node_id child(node_id node, move_key key) const;

    // A node's parent was added before it: its id is the lower.
    node_id parent(node_id node) const
    {
        if ((at(node).shape & parent_is_previous) != 0)
            return node - 1;
        return parents_.find(node); // absent for the root
    }
    move_key key(node_id node) const { return at(node).key; }
    // The lines added through the node (or the games, by add_game_moves),
    // in a counted tree.
    std::uint32_t count(node_id node) const
    {
        return counts_[node / block_nodes][node % block_nodes];
    }
    bool counted() const { return counted_; }
    // Sets a node's count, in a counted tree: where a tree holds some of
    // the lines through a node, the count the whole gives.
    void set_count(node_id node, std::uint32_t count)
    {
        counts_[node / block_nodes][node % block_nodes] = count;
    }
    // The children of a node, newest first: first_child, then next_sibling
    // until absent.
    node_id first_child(node_id node) const
    {
        std::uint16_t shape = at(node).shape;
        if ((shape & children_mask) == 0)
            return absent;
        if ((shape & first_child_is_next) != 0)
            return node + 1;
        return first_children_.find(node);
    }
    node_id next_sibling(node_id node) const
    {
        return (at(node).shape & has_next_sibling) != 0 ? next_siblings_.find(node) : absent;
    }
    // The children of a node in the order in which they were added.
    std::vector<node_id> children_in_order(node_id node) const;
    std::size_t size() const { return size_; }
    // The nodes but the root with no children.
    std::size_t leaves() const { return leaves_; }
    // The moves from the root to `node`.
    std::vector<move_key> line_to(node_id node) const;
    // The nodes from the root (not included) to `node`.
    void path_to(node_id node, std::vector<node_id> *nodes) const;

  private:
    // A node is its move and its shape; the links most nodes have follow
    // from the order in which nodes are added. Past the moves games
    // share, each game adds its own moves one after the other: a chain
    // of nodes of one child each, where a node's parent is the node
    // added just before it and its child the node added just after. Most
    // nodes of a database's tree are such, so only the links that differ
    // are kept, in tables by node: the tree then takes 4 bytes a node
    // where three links took 16, and a chain's moves lie side by side.
    struct Node {
        move_key key;
        std::uint16_t shape; // the bits below
    };
    // How many children, up to wide_children.
    static constexpr std::uint16_t children_mask = 3;
    // The parent is the node added just before (else in parents_).
    static constexpr std::uint16_t parent_is_previous = 4;
    // The newest child is the node added just after (else in first_children_).
    static constexpr std::uint16_t first_child_is_next = 8;
    // An older sibling follows in the list of children, in next_siblings_.
    static constexpr std::uint16_t has_next_sibling = 16;
    // A node with this many children finds them through wide_children_
    // rather than by walking its list: the few nodes where games part
    // ways have dozens, most have one. From two on, one look in the table
    // costs less than the walk, whose every sibling lies elsewhere in
    // memory (the tree of a database is far larger than the caches).
    static constexpr std::uint16_t wide_children = 2;
    static std::uint64_t edge_of(node_id parent, move_key key)
    {
        return std::uint64_t{parent} << 16 | key;
    }
    // Nodes live in fixed blocks, so the tree never copies itself as it
    // grows and its peak memory is what it holds.
    static constexpr std::size_t block_nodes = std::size_t{1} << 16;
    Node &at(node_id node) { return blocks_[node / block_nodes][node % block_nodes]; }
    const Node &at(node_id node) const { return blocks_[node / block_nodes][node % block_nodes]; }
    // The number of a node to add, its block there.
    node_id new_node();
    node_id add_node(node_id parent, move_key key);
    // The child of `last`, the node added last (not the root), which has
    // none yet: the next node of a chain.
    node_id add_to_chain(node_id last, move_key key);
    // The child of `node` by `key`, added where it is missing; *added
    // (false at a line's start) tells that a node on the way was added,
    // so that `node` has no child to look among.
    node_id follow_or_add(node_id node, move_key key, bool *added);

    void add_count(node_id node) { ++counts_[node / block_nodes][node % block_nodes]; }
    void add_game_count(node_id node, std::uint32_t game);

    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::vector<std::unique_ptr<std::uint32_t[]>> counts_;
    // Of each node in a counted tree: the last game counted there, plus 1.
    std::vector<std::unique_ptr<std::uint32_t[]>> last_games_;
    std::size_t size_ = 0;
    std::size_t leaves_ = 0;
    bool counted_;
    // The links that do not follow from the order of adding (see Node).
    NumberTable<node_id> parents_;
    NumberTable<node_id> first_children_;
    NumberTable<node_id> next_siblings_;
    // The children of wide nodes, by edge_of their parent and key.
    NumberTable<std::uint64_t> wide_children_;
};

// A number kept for some of a tree's nodes.
using NodeValues = NumberTable<OpeningTree::node_id>;

// Lines added to a tree one by one, and for each node the first line
// (by its index, from 0) that ends there and the first that passes
// through it: what tells a repeat, and the line that holds another.
class IndexedLines {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    IndexedLines() : tree_(false) {}
    // Adds a line; its index.
    std::uint32_t add(const std::vector<move_key> &moves);

    const OpeningTree &tree() const { return tree_; }
    std::size_t count() const { return ends_.size(); }
    OpeningTree::node_id end(std::uint32_t line) const { return ends_[line]; }
    std::size_t length(std::uint32_t line) const { return lengths_[line]; }
    std::uint32_t first_end(OpeningTree::node_id node) const { return first_end_[node]; }
    std::uint32_t first_through(OpeningTree::node_id node) const { return first_through_[node]; }
    // The first line that goes on beyond `node`, or none.
    std::uint32_t first_beyond(OpeningTree::node_id node) const;

  private:
    OpeningTree tree_;
    std::vector<OpeningTree::node_id> ends_;
    std::vector<std::size_t> lengths_;
    std::vector<std::uint32_t> first_end_;
    std::vector<std::uint32_t> first_through_;
};

// Each line, ending at `ends[i]`, cut to the moves that at least
// `min_lines` lines share: where it ends then (the root when none are
// left). `min_lines` above 1 needs a counted tree.
std::vector<OpeningTree::node_id> cut_to_shared(const OpeningTree &tree,
                                                const std::vector<OpeningTree::node_id> &ends,
                                                std::uint32_t min_lines);

#endif
