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
// An empty run repeats nothing and is contained in nothing.
//
// RunIndex applies the rule to openings given one by one, as a book's
// are; unshared_lines to lines that already stand in a tree of moves, as
// an import's do. Both give the same answers (a test holds them against
// each other); the tree's saves writing out lines that share most of
// their moves.
#ifndef BOOKTOOL_RUN_INDEX_H
#define BOOKTOOL_RUN_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "booktool/lib/book/opening_tree.h"
#include "src/book_types.h"

// Two words a move are kept, for whether an opening is contained in
// another can only be answered once every opening is known.
class RunIndex {
  public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    // Adds the next opening, numbered from 0 in the order added, by its
    // words as stored (the run ends at the first 0 word). The first
    // earlier opening it repeats, or none.
    std::uint32_t add(const std::vector<move_word> &words);

    std::size_t size() const { return starts_.size(); }
    // The length of an opening's run.
    std::size_t length(std::uint32_t index) const
    {
        return (index + 1 < starts_.size() ? starts_[index + 1] : words_.size()) - starts_[index];
    }

    struct Contained {
        std::uint32_t opening; // the shorter
        std::uint32_t longer;  // the first opening that goes on from it
        std::size_t moves;     // of the shorter
    };
    // Every opening contained in another, in the order added.
    std::vector<Contained> contained() const;
    // The openings a book of them keeps, in the order added: those with a
    // run that repeat no earlier opening and are contained in no other.
    std::vector<std::uint32_t> unshared() const;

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

    // The first opening of each run, by the run's hash: open addressing
    // in a table of a power of two slots, at most half full.
    class FirstOf {
      public:
        // The opening of `hash`, or none.
        std::uint32_t find(std::uint64_t hash) const;
        // Enters `opening` for `hash` unless one is there; the one there,
        // or none when it was entered.
        std::uint32_t emplace(std::uint64_t hash, std::uint32_t opening);

      private:
        void grow();
        std::vector<std::uint64_t> hashes_; // 0 marks an empty slot
        std::vector<std::uint32_t> openings_;
        std::size_t count_ = 0;
    };

    std::vector<move_word> words_;
    std::vector<std::size_t> starts_;
    std::vector<bool> repeats_; // of each opening: whether it repeats an earlier one
    // Which run lengths some opening has: only a prefix of such a length
    // can be another opening's run.
    std::vector<bool> lengths_;
    FirstOf first_of_;
};

// Of the lines ending at `ends[i]` in a tree keyed as the image keys
// moves (image_key: two squares, no promotion piece), the indices of
// those a book keeps, in order: what RunIndex::unshared gives for their
// runs. Time and memory grow with the tree, not with the lines' lengths.
std::vector<std::size_t> unshared_lines(const OpeningTree &tree,
                                        const std::vector<OpeningTree::node_id> &ends);

#endif
