#include "booktool/lib/book/run_index.h"

#include <algorithm>

namespace {

// 0 marks an empty slot, so no hash may be 0.
std::uint64_t stored(std::uint64_t hash)
{
    return hash == 0 ? 1 : hash;
}

} // namespace

std::uint32_t RunIndex::FirstOf::find(std::uint64_t hash) const
{
    if (hashes_.empty())
        return none;
    hash = stored(hash);
    std::size_t mask = hashes_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (hashes_[slot] == hash)
            return openings_[slot];
        if (hashes_[slot] == 0)
            return none;
    }
}

std::uint32_t RunIndex::FirstOf::emplace(std::uint64_t hash, std::uint32_t opening)
{
    if (2 * (count_ + 1) > hashes_.size())
        grow();
    hash = stored(hash);
    std::size_t mask = hashes_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (hashes_[slot] == hash)
            return openings_[slot];
        if (hashes_[slot] == 0) {
            hashes_[slot] = hash;
            openings_[slot] = opening;
            ++count_;
            return none;
        }
    }
}

void RunIndex::FirstOf::grow()
{
    std::vector<std::uint64_t> hashes(hashes_.empty() ? 1024 : 2 * hashes_.size(), 0);
    std::vector<std::uint32_t> openings(hashes.size(), none);
    hashes.swap(hashes_);
    openings.swap(openings_);
    std::size_t mask = hashes_.size() - 1;
    for (std::size_t old = 0; old < hashes.size(); ++old) {
        if (hashes[old] == 0)
            continue;
        std::size_t slot = hashes[old] & mask;
        while (hashes_[slot] != 0)
            slot = (slot + 1) & mask;
        hashes_[slot] = hashes[old];
        openings_[slot] = openings[old];
    }
}

std::uint32_t RunIndex::add(const std::vector<move_word> &words)
{
    auto index = static_cast<std::uint32_t>(starts_.size());
    std::size_t length = 0;
    while (length < words.size() && words[length] != 0)
        ++length;
    starts_.push_back(words_.size());
    words_.insert(words_.end(), words.begin(), words.begin() + static_cast<std::ptrdiff_t>(length));
    repeats_.push_back(false);
    if (length == 0)
        return none;
    if (lengths_.size() <= length)
        lengths_.resize(length + 1, false);
    lengths_[length] = true;
    std::uint32_t first = first_of_.emplace(hash_of(index, length), index);
    if (first == none || !same_run(first, index, length))
        return none;
    repeats_.back() = true;
    return first;
}

std::vector<RunIndex::Contained> RunIndex::contained() const
{
    auto count = static_cast<std::uint32_t>(starts_.size());
    std::vector<std::uint32_t> longer(count, none);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t hash = hash_start;
        const move_word *run = words_.data() + starts_[index];
        std::size_t run_length = length(index);
        for (std::size_t k = 1; k < run_length; ++k) {
            hash = extend(hash, run[k - 1]);
            if (!lengths_[k])
                continue;
            std::uint32_t shorter = first_of_.find(hash);
            if (shorter == none)
                continue;
            if (longer[shorter] == none && length(shorter) == k && same_run(shorter, index, k))
                longer[shorter] = index;
        }
    }
    std::vector<Contained> found;
    for (std::uint32_t index = 0; index < count; ++index)
        if (longer[index] != none)
            found.push_back({index, longer[index], length(index)});
    return found;
}

std::vector<std::uint32_t> RunIndex::unshared() const
{
    auto count = static_cast<std::uint32_t>(starts_.size());
    std::vector<bool> held(count, false);
    for (const Contained &found : contained())
        held[found.opening] = true;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t index = 0; index < count; ++index)
        if (length(index) > 0 && !repeats_[index] && !held[index])
            kept.push_back(index);
    return kept;
}

std::uint64_t RunIndex::hash_of(std::uint32_t index, std::size_t length) const
{
    std::uint64_t hash = hash_start;
    for (std::size_t k = 0; k < length; ++k)
        hash = extend(hash, words_[starts_[index] + k]);
    return hash;
}

bool RunIndex::same_run(std::uint32_t a, std::uint32_t b, std::size_t length) const
{
    auto at = [this](std::uint32_t index) {
        return words_.begin() + static_cast<std::ptrdiff_t>(starts_[index]);
    };
    return std::equal(at(a), at(a) + static_cast<std::ptrdiff_t>(length), at(b));
}

std::vector<std::size_t> unshared_lines(const OpeningTree &tree,
                                        const std::vector<OpeningTree::node_id> &ends)
{
    using node_id = OpeningTree::node_id;
    // Of lines that end at one node, the first is kept: the others repeat
    // it; and none whose end `inner` says another line's end lies below.
    auto first_of_outer = [&](const auto &inner) {
        std::vector<bool> written(tree.size());
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            node_id end = ends[i];
            if (end == OpeningTree::root || inner(end) || written[end])
                continue;
            written[end] = true;
            kept.push_back(i);
        }
        return kept;
    };
    // Where every leaf of the tree is a line's end (the lines that built it,
    // none cut short), a line is contained in another exactly when its end
    // has a child, below which some leaf ends a line: told from the ends
    // alone, where the sweep below reads the whole tree.
    std::vector<std::size_t> kept = first_of_outer(
        [&tree](node_id node) { return tree.first_child(node) != OpeningTree::absent; });
    if (kept.size() == tree.leaves())
        return kept;
    // A line that ends strictly above another's end is contained in it.
    // Each node is marked where a line ends there or below it, in one
    // sweep from the newest node to the root: a node's parent is older
    // than it, so it is marked before its parent is reached. The sweep
    // reads the nodes in order, where walking up from each end would
    // jump about the tree's memory.
    enum : std::uint8_t { ends_here = 1, ends_below = 2 };
    std::vector<std::uint8_t> marks(tree.size());
    for (node_id end : ends)
        marks[end] |= ends_here;
    for (std::size_t node = tree.size(); node-- > 1;)
        if (marks[node] != 0)
            marks[tree.parent(static_cast<node_id>(node))] |= ends_below;
    return first_of_outer([&marks](node_id node) { return (marks[node] & ends_below) != 0; });
}
