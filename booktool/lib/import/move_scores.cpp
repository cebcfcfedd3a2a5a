#include "booktool/lib/import/move_scores.h"

#include <algorithm>

void MoveScores::add_game(const OpeningTree &tree, const std::vector<OpeningTree::node_id> &ends,
                          std::string_view result)
{
    // White's half points: 2 for a win, 1 for a draw.
    int white_points = result == "1-0" ? 2 : result == "1/2-1/2" ? 1 : result == "0-1" ? 0 : -1;
    if (white_points < 0)
        return;
    // Each node with the side that played its move: White's at an even
    // index of its path from the root.
    nodes_.clear();
    for (OpeningTree::node_id end : ends) {
        tree.path_to(end, &path_);
        for (std::size_t ply = 0; ply < path_.size(); ++ply)
            nodes_.push_back({path_[ply], ply % 2 == 0});
    }
    std::sort(nodes_.begin(), nodes_.end(),
              [](const Passed &a, const Passed &b) { return a.node < b.node; });
    nodes_.erase(std::unique(nodes_.begin(), nodes_.end(),
                             [](const Passed &a, const Passed &b) { return a.node == b.node; }),
                 nodes_.end());
    if (games_.size() < tree.size()) {
        games_.resize(tree.size());
        half_points_.resize(tree.size());
    }
    for (const Passed &passed : nodes_) {
        ++games_[passed.node];
        half_points_[passed.node] +=
            static_cast<std::uint32_t>(passed.white ? white_points : 2 - white_points);
    }
}

void MoveScores::take_node(OpeningTree::node_id node, const MoveScores &from,
                           OpeningTree::node_id from_node)
{
    if (games_.size() <= node) {
        games_.resize(node + std::size_t{1});
        half_points_.resize(node + std::size_t{1});
    }
    bool known = from_node < from.games_.size();
    games_[node] = known ? from.games_[from_node] : 0;
    half_points_[node] = known ? from.half_points_[from_node] : 0;
}

bool MoveScores::scored_at_least(OpeningTree::node_id node, long percent) const
{
    if (node >= games_.size() || games_[node] == 0)
        return false;
    // half_points / (2 * games) >= percent / 100, in whole numbers.
    return std::uint64_t{half_points_[node]} * 100 >=
           std::uint64_t{games_[node]} * 2 * static_cast<std::uint64_t>(percent);
}

void MoveScores::cut(const OpeningTree &tree, long percent, std::vector<OpeningTree::node_id> *ends,
                     std::size_t *shortened, std::size_t *emptied) const
{
    std::vector<OpeningTree::node_id> path;
    for (OpeningTree::node_id &end : *ends) {
        if (end == OpeningTree::root)
            continue;
        tree.path_to(end, &path);
        OpeningTree::node_id kept = OpeningTree::root;
        for (OpeningTree::node_id node : path) {
            if (!scored_at_least(node, percent))
                break;
            kept = node;
        }
        if (kept == end)
            continue;
        end = kept;
        ++(kept == OpeningTree::root ? *emptied : *shortened);
    }
}
