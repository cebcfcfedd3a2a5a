#include "booktool/lib/run_index.h"

#include <algorithm>

std::uint32_t RunIndex::add(const std::vector<move_word> &words)
{
    auto index = static_cast<std::uint32_t>(starts_.size());
    std::size_t length = 0;
    while (length < words.size() && words[length] != 0)
        ++length;
    starts_.push_back(words_.size());
    words_.insert(words_.end(), words.begin(), words.begin() + static_cast<std::ptrdiff_t>(length));
    if (length == 0)
        return none;
    auto found = first_of_.emplace(hash_of(index, length), index);
    if (found.second || !same_run(found.first->second, index, length))
        return none;
    return found.first->second;
}

std::size_t RunIndex::length(std::uint32_t index) const
{
    return (index + 1 < starts_.size() ? starts_[index + 1] : words_.size()) - starts_[index];
}

std::vector<RunIndex::Contained> RunIndex::contained() const
{
    auto count = static_cast<std::uint32_t>(starts_.size());
    std::vector<std::uint32_t> longer(count, none);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::uint64_t hash = hash_start;
        for (std::size_t k = 1; k < length(index); ++k) {
            hash = extend(hash, words_[starts_[index] + k - 1]);
            auto found = first_of_.find(hash);
            if (found == first_of_.end())
                continue;
            std::uint32_t shorter = found->second;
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
