// Transpositions between the openings of a book: an opening that reaches,
// by another move order, a position an earlier opening reached, and goes
// on from it with another move than that one. Every continuation seen
// from a position counts, not only the first opening's. Positions are
// compared by their keys (chess/position_key.h).
#ifndef BOOKTOOL_TRANSPOSITIONS_H
#define BOOKTOOL_TRANSPOSITIONS_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chess/board.h"
#include "chess/position_key.h"
#include "src/book_types.h"

// One transposition found: this opening, after `plies` plies, stands
// where `earlier` stood; that one played `there` from it, this one `here`.
struct Transposition {
    std::uint32_t earlier = 0;
    move_word there = 0;
    move_word here = 0;
    long plies = 0;
};

class Transpositions {
  public:
    // Room for about `positions` positions; the table grows past them.
    explicit Transpositions(std::size_t positions);

    // A new opening, from `start`. Its starting position is entered like
    // every other, for openings that come back to it.
    void start(const Board &start);
    // The move `word` took the opening from `before` to `after`.
    void after_move(const Board &before, const ChessMove &move, const Board &after, move_word word);
    // Enters the position reached by the last move (or the start), of
    // opening number `opening`, with `next` the move it plays from there
    // (0 when it ends there). True, with *found, when an earlier opening
    // reached it by another move order and went on from it with another
    // move: the earliest such opening.
    bool visit(move_word next, std::uint32_t opening, Transposition *found);

  private:
    // What the openings played from one position: a continuation is the
    // order that led there (a hash of its moves) and the move played.
    struct Continuation {
        std::uint32_t path;    // 31 bits
        std::uint32_t opening; // the first opening that played it
        move_word next;        // never 0
    };

    // The positions earlier openings reached, and enough of their
    // continuations to find, for any order and move, the earliest one of
    // another order and another move: the first continuation (first),
    // the first of another order than it (other_order), the first of
    // another order and another move than that one (other_order_move),
    // the first of another move than the first (other_move), and the
    // first of another move and another order than that one
    // (other_move_order). At most five a position, whatever the book.
    class PositionTable {
      public:
        void reserve(std::size_t positions);
        void prefetch(std::uint64_t key) const;
        // Enters `fresh` from the position of `key`. True, with *found,
        // when an earlier opening went on from there by another order
        // than fresh's and with another move: the earliest such one. A
        // continuation already entered (an opening repeated, or one
        // sharing the first moves of another) was noted when it came
        // first.
        bool enter(std::uint64_t key, const Continuation &fresh, Continuation *found);

      private:
        static constexpr std::uint32_t opening_max = (1u << 20) - 1;
        // A continuation in 64 bits: the path, a bit, the opening, the
        // move's 12 bits. The bit, in a slot, says the position has more
        // continuations than the first.
        static std::uint64_t packed(const Continuation &continuation);
        static Continuation unpacked(std::uint64_t bits);
        static constexpr std::uint64_t has_more = std::uint64_t{1} << 32;
        struct Slot {
            std::uint64_t key;
            std::uint64_t first; // 0 when the slot is empty
        };
        struct More {
            std::uint64_t other_order = 0, other_order_move = 0;
            std::uint64_t other_move = 0, other_move_order = 0;
        };
        void grow();
        std::size_t slot_of(std::uint64_t key) const;
        Slot *find_slot(std::uint64_t key);
        static bool earliest_other(const Continuation &first, const More &more,
                                   const Continuation &fresh, Continuation *found);
        static void add(const Continuation &first, More *more, const Continuation &continuation);
        static std::uint64_t continuation_hash(std::uint64_t key, const Continuation &continuation);
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
        std::unordered_map<std::uint64_t, More> more_;
        // Every continuation entered but the first of its position, by a
        // hash of position, order and move: few, for a book's openings
        // part from the earlier ones' moves once each.
        std::unordered_set<std::uint64_t> seen_;
    };

    PositionKeys keys_{Board{}};
    std::uint32_t path_ = 0;
    long plies_ = 0;
    bool position_pending_ = false;
    PositionTable positions_;
};

#endif
