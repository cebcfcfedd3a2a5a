#include "booktool/lib/book/opening_tree.h"

#include <algorithm>
#include <new>

OpeningTree::OpeningTree(bool counted) : counted_(counted)
{
    add_node(absent, 0);
}

OpeningTree::node_id OpeningTree::new_node()
{
    // Node numbers are 32 bits, absent the last of them: a tree that would
    // need more cannot be held.
    if (size_ >= absent)
        throw std::bad_alloc();
    if (size_ % block_nodes == 0) {
        blocks_.emplace_back(new Node[block_nodes]);
        if (counted_) {
            counts_.emplace_back(new std::uint32_t[block_nodes]());
            last_games_.emplace_back(new std::uint32_t[block_nodes]());
        }
    }
    return static_cast<node_id>(size_++);
}

OpeningTree::node_id OpeningTree::add_node(node_id parent, move_key key)
{
    node_id id = new_node();
    at(id) = Node{key, 0};
    if (parent == absent)
        return id;
    if (parent + 1 == id)
        at(id).shape |= parent_is_previous;
    else
        parents_.add(id, parent);
    // The new node is a leaf; its parent, but for the root, was one if it
    // had no child yet.
    Node &above = at(parent);
    node_id older = first_child(parent);
    if (older != absent || parent == root)
        ++leaves_;
    if (older != absent) {
        at(id).shape |= has_next_sibling;
        next_siblings_.add(id, older);
    }
    // The newest child is the one added just after its parent only where
    // it is the first: any older child lies between them.
    if (parent + 1 == id) {
        above.shape |= first_child_is_next;
    } else {
        above.shape &= static_cast<std::uint16_t>(~first_child_is_next);
        first_children_.set(parent, id);
    }
    std::uint16_t children = above.shape & children_mask;
    if (children < wide_children) {
        above.shape = static_cast<std::uint16_t>(above.shape + 1);
        if (children + 1 == wide_children) // it turns wide: index all its children
            for (node_id child = id; child != absent; child = next_sibling(child))
                wide_children_.add(edge_of(parent, this->key(child)), child);
    } else {
        wide_children_.add(edge_of(parent, key), id);
    }
    return id;
}

OpeningTree::node_id OpeningTree::add_to_chain(node_id last, move_key key)
{
    // What add_node does for a parent added just before, with no child and
    // not the root, where every link follows from the order: most of a
    // database's nodes are added so, past the moves their game shares.
    node_id id = new_node();
    at(id) = Node{key, parent_is_previous};
    Node &above = at(last);
    above.shape = static_cast<std::uint16_t>(above.shape | first_child_is_next | 1);
    // The parent stops being a leaf and the new node is one.
    return id;
}

// A child not found in the tables is absent.
static_assert(NumberTable<std::uint64_t>::none == OpeningTree::absent);
static_assert(NumberTable<OpeningTree::node_id>::none == OpeningTree::absent);

OpeningTree::node_id OpeningTree::child(node_id node, move_key key) const
{
    // Below wide_children a node has one child at most: no list to walk.
    static_assert(wide_children == 2);
    std::uint16_t shape = at(node).shape;
    switch (shape & children_mask) {
    case 0: return absent;
    case 1: {
        node_id only = (shape & first_child_is_next) != 0 ? node + 1 : first_children_.find(node);
        return at(only).key == key ? only : absent;
    }
    default: return wide_children_.find(edge_of(node, key));
    }
}

OpeningTree::node_id OpeningTree::follow_or_add(node_id node, move_key key, bool *added)
{
    if (*added)
        return add_to_chain(node, key);
    node_id next = child(node, key);
    *added = next == absent;
    return *added ? add_node(node, key) : next;
}

OpeningTree::node_id OpeningTree::add_line(const std::vector<move_key> &moves)
{
    node_id node = root;
    if (counted_)
        add_count(node);
    bool added = false; // a node added has no children to look among
    for (move_key key : moves) {
        node = follow_or_add(node, key, &added);
        if (counted_)
            add_count(node);
    }
    return node;
}

void OpeningTree::add_game_count(node_id node, std::uint32_t game)
{
    std::uint32_t &last = last_games_[node / block_nodes][node % block_nodes];
    if (last == game + 1)
        return;
    last = game + 1;
    add_count(node);
}

OpeningTree::node_id OpeningTree::add_game_moves(node_id from, const std::vector<move_key> &moves,
                                                 std::uint32_t game, std::vector<node_id> *passed,
                                                 std::size_t recorded)
{
    node_id node = from;
    if (counted_)
        add_game_count(node, game);
    bool added = false; // a node added has no children to look among
    for (move_key key : moves) {
        node = follow_or_add(node, key, &added);
        if (counted_)
            add_game_count(node, game);
        if (recorded > 0) {
            passed->push_back(node);
            --recorded;
        }
    }
    return node;
}

std::vector<OpeningTree::node_id> OpeningTree::children_in_order(node_id node) const
{
    std::vector<node_id> children;
    for (node_id child = first_child(node); child != absent; child = next_sibling(child))
        children.push_back(child);
    std::reverse(children.begin(), children.end());
    return children;
}

std::uint32_t IndexedLines::add(const std::vector<move_key> &moves)
{
    auto line = static_cast<std::uint32_t>(ends_.size());
    OpeningTree::node_id end = tree_.add_line(moves);
    first_end_.resize(tree_.size(), none);
    first_through_.resize(tree_.size(), none);
    if (first_end_[end] == none && end != OpeningTree::root)
        first_end_[end] = line;
    for (OpeningTree::node_id node = end; node != OpeningTree::root; node = tree_.parent(node)) {
        if (first_through_[node] != none)
            break; // so were all above it
        first_through_[node] = line;
    }
    ends_.push_back(end);
    lengths_.push_back(moves.size());
    return line;
}

std::uint32_t IndexedLines::first_beyond(OpeningTree::node_id node) const
{
    std::uint32_t first = none;
    for (OpeningTree::node_id child = tree_.first_child(node); child != OpeningTree::absent;
         child = tree_.next_sibling(child))
        first = std::min(first, first_through_[child]);
    return first;
}

std::vector<move_key> OpeningTree::line_to(node_id node) const
{
    std::vector<move_key> moves;
    for (; node != root; node = parent(node))
        moves.push_back(key(node));
    std::reverse(moves.begin(), moves.end());
    return moves;
}

void OpeningTree::path_to(node_id node, std::vector<node_id> *nodes) const
{
    nodes->clear();
    for (; node != root; node = parent(node))
        nodes->push_back(node);
    std::reverse(nodes->begin(), nodes->end());
}

std::vector<OpeningTree::node_id> cut_to_shared(const OpeningTree &tree,
                                                const std::vector<OpeningTree::node_id> &ends,
                                                std::uint32_t min_lines)
{
    // A line's count only falls along it, so its cut is the deepest node
    // on it that enough lines pass.
    // Each node's cut is kept as it is found, so that lines that share
    // their first moves walk them once: time grows with the tree, not
    // with the lines' lengths (variations nested deep have long ones).
    std::vector<OpeningTree::node_id> cut(ends);
    if (min_lines <= 1 || !tree.counted())
        return cut;
    std::vector<OpeningTree::node_id> cut_of(tree.size(), OpeningTree::absent);
    std::vector<OpeningTree::node_id> walked;
    for (OpeningTree::node_id &end : cut) {
        OpeningTree::node_id node = end;
        walked.clear();
        while (node != OpeningTree::root && cut_of[node] == OpeningTree::absent &&
               tree.count(node) < min_lines) {
            walked.push_back(node);
            node = tree.parent(node);
        }
        OpeningTree::node_id found =
            node == OpeningTree::root || cut_of[node] == OpeningTree::absent ? node : cut_of[node];
        for (OpeningTree::node_id passed : walked)
            cut_of[passed] = found;
        end = found;
    }
    return cut;
}
