// The one rule on what the openings of a book share, applied to what the
// image holds of each: its run, the words before its first 0 word. The
// engine sees nothing else, so two openings that differ only in what the
// image drops (a promotion letter, the moves after a 0 word) are one.
//
// - An opening repeats an earlier one whose run is the same: the engine
//   gets it twice.
// - An opening is contained in another, earlier or later, whose run
//   begins with the whole of its run and goes on: the longer one holds it.
//
// An empty run repeats nothing and is contained in nothing. Two words a
// move are kept, for the second question can only be answered once every
// opening is known.
#ifndef BOOKTOOL_RUN_INDEX_H
#define BOOKTOOL_RUN_INDEX_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "src/book_types.h"

class RunIndex {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    // Adds the next opening, numbered from 0 in the order added, by its
    // words as stored (the run ends at the first 0 word). The first
    // earlier opening it repeats, or none.
    std::uint32_t add(const std::vector<move_word> &words);

    std::size_t size() const { return starts_.size(); }
    // The length of an opening's run.
    std::size_t length(std::uint32_t index) const;

    struct Contained {
        std::uint32_t opening; // the shorter
        std::uint32_t longer;  // the first opening that goes on from it
        std::size_t moves;     // of the shorter
    };
    // Every opening contained in another, in the order added.
    std::vector<Contained> contained() const;

  private:
    static constexpr std::uint64_t hash_start = 0xcbf29ce484222325ULL;
    static std::uint64_t extend(std::uint64_t hash, move_word word)
    {
        hash = (hash ^ word) * 0x100000001b3ULL;
        return hash ^ (hash >> 29);
    }
    std::uint64_t hash_of(std::uint32_t index, std::size_t length) const;
    // Whether the first `length` words of two runs agree: a hash is no
    // proof.
    bool same_run(std::uint32_t a, std::uint32_t b, std::size_t length) const;

    std::vector<move_word> words_;
    std::vector<std::size_t> starts_;
    // The first opening of each run, by the run's hash.
    std::unordered_map<std::uint64_t, std::uint32_t> first_of_;
};

#endif
