#include "booktool/lib/book_probe.h"

#include <algorithm>

#include "chess/position_key.h"

namespace {

Continuation &continuation_of(std::vector<Continuation> *found, move_word word, std::size_t first)
{
    for (Continuation &continuation : *found)
        if (continuation.word == word)
            return continuation;
    found->push_back(Continuation{word, 0, 0, first});
    return found->back();
}

// Openings that reach the probed position by another move order, and the
// move each plays from it.
void add_transposed(const std::vector<Opening> &openings, const std::vector<move_word> &probed,
                    std::uint64_t key, std::vector<Continuation> *found)
{
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const Opening &opening = openings[index];
        Replayed replayed = replay_opening(opening);
        Board board;
        set_start_position(&board);
        PositionKeys keys(board);
        for (std::size_t ply = 0; ply < replayed.moves.size(); ++ply) {
            Board before = board;
            make_move(&board, replayed.moves[ply]);
            keys.update(before, replayed.moves[ply], board);
            if (keys.key() != key || ply + 1 >= opening.words.size())
                continue;
            if (ply + 1 == probed.size() &&
                std::equal(probed.begin(), probed.end(), opening.words.begin()))
                break; // the same moves: counted as exact
            ++continuation_of(found, opening.words[ply + 1], index).transposed;
            break;
        }
    }
}

} // namespace

std::vector<Continuation> book_continuations(const std::vector<Opening> &openings,
                                             const std::vector<move_word> &probed,
                                             std::uint64_t key, bool by_position)
{
    std::vector<Continuation> found;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const std::vector<move_word> &book = openings[index].words;
        if (book.size() > probed.size() && std::equal(probed.begin(), probed.end(), book.begin()) &&
            book[probed.size()] != 0)
            ++continuation_of(&found, book[probed.size()], index).exact;
    }
    if (by_position && !probed.empty())
        add_transposed(openings, probed, key, &found);
    std::stable_sort(found.begin(), found.end(), [](const Continuation &a, const Continuation &b) {
        return a.exact + a.transposed > b.exact + b.transposed;
    });
    return found;
}
