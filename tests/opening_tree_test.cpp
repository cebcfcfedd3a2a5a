// The tree of lines: each move found again under its node however many
// children the node has (a few are walked, many are looked up by key),
// and the numbers kept for nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "booktool/lib/book/opening_tree.h"

namespace {

TEST(OpeningTree, ChildrenFoundHoweverManyANodeHas)
{
    // Lines from few first moves and many second ones: the root has
    // three children, their nodes up to 300, each line's last node one.
    std::mt19937 random(11);
    OpeningTree tree(true);
    std::map<std::pair<OpeningTree::node_id, move_key>, OpeningTree::node_id> model;
    std::map<OpeningTree::node_id, std::uint32_t> lines_through;
    for (int line = 0; line < 20000; ++line) {
        std::vector<move_key> keys = {static_cast<move_key>(random() % 3),
                                      static_cast<move_key>(100 + random() % 300),
                                      static_cast<move_key>(random() % 4096)};
        OpeningTree::node_id node = OpeningTree::root;
        for (move_key key : keys) {
            auto found = model.find({node, key});
            OpeningTree::node_id child = tree.child(node, key);
            if (found == model.end()) {
                ASSERT_EQ(child, OpeningTree::absent) << line;
                break;
            }
            ASSERT_EQ(child, found->second) << line;
            node = child;
        }
        OpeningTree::node_id end = tree.add_line(keys);
        node = OpeningTree::root;
        ++lines_through[node];
        std::vector<OpeningTree::node_id> path;
        tree.path_to(end, &path);
        ASSERT_EQ(path.size(), keys.size());
        for (std::size_t ply = 0; ply < keys.size(); ++ply) {
            model[{node, keys[ply]}] = path[ply];
            ASSERT_EQ(tree.key(path[ply]), keys[ply]);
            ASSERT_EQ(tree.parent(path[ply]), node);
            node = path[ply];
            ++lines_through[node];
        }
    }
    for (const auto &[edge, child] : model)
        ASSERT_EQ(tree.child(edge.first, edge.second), child);
    for (const auto &[node, count] : lines_through)
        ASSERT_EQ(tree.count(node), count);
}

TEST(OpeningTree, LinksOfEveryShapeMatchAModel)
{
    // Lines of one to eight moves from few keys, added from the root and
    // from nodes already in the tree: chains of new nodes, leaves that a
    // later line goes on from, second and later children (the tree keeps
    // the links that do not follow from the order of adding apart).
    std::mt19937 random(5);
    OpeningTree tree(false);
    struct ModelNode {
        OpeningTree::node_id parent;
        move_key key;
        std::vector<OpeningTree::node_id> children; // in the order added
    };
    std::vector<ModelNode> model{{OpeningTree::absent, 0, {}}};
    std::vector<OpeningTree::node_id> passed;
    for (int line = 0; line < 3000; ++line) {
        auto from = static_cast<OpeningTree::node_id>(line % 3 == 0 ? random() % model.size() : 0);
        std::vector<move_key> keys(1 + random() % 8);
        for (move_key &key : keys)
            key = static_cast<move_key>(random() % (line % 2 == 0 ? 3 : 40));
        passed.clear();
        OpeningTree::node_id end = tree.add_game_moves(from, keys, 0, &passed);
        OpeningTree::node_id node = from;
        for (std::size_t ply = 0; ply < keys.size(); ++ply) {
            OpeningTree::node_id next = OpeningTree::absent;
            for (OpeningTree::node_id child : model[node].children)
                if (model[child].key == keys[ply])
                    next = child;
            if (next == OpeningTree::absent) {
                next = static_cast<OpeningTree::node_id>(model.size());
                model.push_back({node, keys[ply], {}});
                model[node].children.push_back(next);
            }
            ASSERT_EQ(passed[ply], next) << line;
            node = next;
        }
        ASSERT_EQ(end, node) << line;
    }
    ASSERT_EQ(tree.size(), model.size());
    std::size_t leaves = 0;
    for (OpeningTree::node_id node = 0; node < model.size(); ++node) {
        const ModelNode &expected = model[node];
        ASSERT_EQ(tree.parent(node), expected.parent) << node;
        if (node != OpeningTree::root) {
            ASSERT_EQ(tree.key(node), expected.key) << node;
        }
        ASSERT_EQ(tree.children_in_order(node), expected.children) << node;
        std::vector<OpeningTree::node_id> newest_first;
        for (OpeningTree::node_id child = tree.first_child(node); child != OpeningTree::absent;
             child = tree.next_sibling(child))
            newest_first.push_back(child);
        ASSERT_EQ(newest_first, std::vector<OpeningTree::node_id>(expected.children.rbegin(),
                                                                  expected.children.rend()))
            << node;
        for (OpeningTree::node_id child : expected.children)
            ASSERT_EQ(tree.child(node, model[child].key), child) << node;
        for (move_key key = 0; key < 40; ++key)
            if (std::none_of(expected.children.begin(), expected.children.end(),
                             [&](OpeningTree::node_id child) { return model[child].key == key; })) {
                ASSERT_EQ(tree.child(node, key), OpeningTree::absent) << node;
            }
        if (node != OpeningTree::root && expected.children.empty())
            ++leaves;
    }
    EXPECT_EQ(tree.leaves(), leaves);
}

TEST(OpeningTree, NodeValuesKeptForTheNodesGiven)
{
    NodeValues values;
    std::map<OpeningTree::node_id, std::uint32_t> model;
    std::mt19937 random(3);
    for (std::uint32_t i = 0; i < 50000; ++i) {
        auto node = static_cast<OpeningTree::node_id>(random() % 1000000);
        if (model.count(node) != 0) {
            ASSERT_EQ(values.find(node), model[node]);
            continue;
        }
        ASSERT_EQ(values.find(node), NodeValues::none);
        values.add(node, i);
        model[node] = i;
    }
    EXPECT_EQ(values.size(), model.size());
    for (const auto &[node, value] : model)
        ASSERT_EQ(values.find(node), value);
}

} // namespace
