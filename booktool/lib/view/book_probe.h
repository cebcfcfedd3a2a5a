// What a book plays after a sequence of moves from the start: each move
// it holds there, with the openings that play it after exactly those
// moves and, when asked, those that reach the position by another move
// order.
#ifndef BOOKTOOL_BOOK_PROBE_H
#define BOOKTOOL_BOOK_PROBE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "booktool/lib/book/openings.h"

struct Continuation {
    move_word word = 0;
    long exact = 0;        // openings that play it after exactly these moves
    long transposed = 0;   // openings that reach the position otherwise, then play it
    std::size_t first = 0; // the first opening that plays it
    std::size_t ply = 0;   // where that opening plays it, from 0
};

// The book's moves after `probed` (image words), which lead to the
// position of key `key`; most played first. With `by_position`, openings
// that reach that position by another move order (the start too, for
// probed moves that come back to it) count too. A 0 word ends an
// opening's run, as in the image: nothing is played after it.
std::vector<Continuation> book_continuations(const std::vector<Opening> &openings,
                                             const std::vector<move_word> &probed,
                                             std::uint64_t key, bool by_position);

// Where each opening first stands on one position and plays a move from
// it: worked out once for a position that is probed after many move
// orders (the page's), which replays each opening once, not once a probe.
struct FirstReach {
    bool plays = false;  // the opening stands there and plays a move from it
    std::size_t ply = 0; // where it first stands there, from 0
};
std::vector<FirstReach> first_reaches(const std::vector<Opening> &openings, std::uint64_t key);

// book_continuations by position, with the openings' first reaches of
// the probed position already worked out.
std::vector<Continuation> book_continuations(const std::vector<Opening> &openings,
                                             const std::vector<move_word> &probed,
                                             const std::vector<FirstReach> &reaches);

// The book's moves from the position of key `key` however it is reached
// (a position given as FEN, with no moves to it): every opening that
// stands there counts, at the first position where it does, as
// `transposed`; most played first, then in book order.
std::vector<Continuation> position_continuations(const std::vector<Opening> &openings,
                                                 std::uint64_t key);

#endif
