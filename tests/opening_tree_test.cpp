// The tree of lines: each move found again under its node however many
// children the node has (a few are walked, many are looked up by key),
// and the numbers kept for nodes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "booktool/lib/opening_tree.h"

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
