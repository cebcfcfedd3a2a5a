// Types shared by the book reader, the image writer and the driver.
#ifndef BOOKCONV_BOOK_TYPES_H
#define BOOKCONV_BOOK_TYPES_H

#include <cstdint>
#include <memory>

// A move word:
//
//   bit 15 ........ 8   7 ......... 0
//       from-square       to-square
//
// A square is 8 * rank + file, rank and file counted from 0: a1 = 0,
// h1 = 7, a8 = 56, h8 = 63. The word 0 (a1 to a1) ends an opening's run
// in the image.
using move_word = std::uint16_t;

constexpr move_word make_move_word(unsigned from, unsigned to)
{
    return static_cast<move_word>((from << 8) | to);
}

// The side to move, while an opening is read and on a board.
using side_t = std::int16_t;
constexpr side_t side_white = 0;
constexpr side_t side_black = 1;
constexpr side_t side_neutral = 2;

// One stored opening. `moves` holds its move words in book order followed
// by a 0 word; `next` is the opening stored before it.
struct OpeningNode {
    std::unique_ptr<OpeningNode> next;
    std::unique_ptr<move_word[]> moves;

    OpeningNode() = default;
    OpeningNode(const OpeningNode &) = delete;
    OpeningNode &operator=(const OpeningNode &) = delete;
    // Unlinks the chain behind this node one node at a time, so that a
    // list of tens of thousands of openings is not freed by recursion.
    ~OpeningNode();
};

// The openings read so far, newest first. The list lives until the
// process ends, which gives its memory back: nothing frees it at exit,
// and it stays reachable from here, so leak checks stay clean.
extern OpeningNode *opening_list;

// Number of stored openings; -1 when no book could be read. The image's
// count word is this value, so a book may hold at most 32,767 openings.
extern std::int16_t opening_count;
constexpr std::int16_t opening_count_max = 32767;

#endif
