// Transpositions between the openings of a book: an opening that reaches,
// by another move order, a position an earlier opening reached, and goes
// on from it with another move. Positions are compared by their keys
// (chess/position_key.h).
#ifndef BOOKTOOL_TRANSPOSITIONS_H
#define BOOKTOOL_TRANSPOSITIONS_H

#include <cstddef>
#include <cstdint>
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

    // A new opening, from `start`.
    void start(const Board &start);
    // The move `word` took the opening from `before` to `after`.
    void after_move(const Board &before, const ChessMove &move, const Board &after, move_word word);
    // Enters the position reached by the last move, of opening number
    // `opening`, with `next` the move it plays from there (0 when it ends
    // there). True, with *found, when an earlier opening reached it by
    // another move order and went on from it otherwise.
    bool visit(move_word next, std::uint32_t opening, Transposition *found);

  private:
    // Positions reached by earlier openings: open addressing on the
    // position key, which is already well mixed, in slots of 16 bytes.
    class PositionTable {
      public:
        struct Entry {
            std::uint32_t path;    // a hash of the moves that led there
            std::uint32_t opening; // the first opening that reached it
            move_word next;        // the move that opening played from it, or 0
        };
        void reserve(std::size_t positions);
        void prefetch(std::uint64_t key) const;
        // The entry of `key` if some opening reached it (true), else a new
        // one is made of `fresh` (false). Openings past the table's room
        // are not entered.
        bool find_or_add(std::uint64_t key, const Entry &fresh, Entry *found);

      private:
        static constexpr std::uint32_t opening_max = (1u << 20) - 1;
        struct Slot {
            std::uint64_t key;
            std::uint64_t data;
        };
        void grow();
        std::size_t slot_of(std::uint64_t key) const;
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };

    PositionKeys keys_{Board{}};
    std::uint32_t path_ = 0;
    long plies_ = 0;
    bool position_pending_ = false;
    PositionTable positions_;
};

#endif
