#include "booktool/lib/view/book_probe.h"

#include <algorithm>

#include "chess/position_key.h"

namespace {

Continuation &continuation_of(std::vector<Continuation> *found, move_word word, std::size_t first,
                              std::size_t ply)
{
    for (Continuation &continuation : *found)
        if (continuation.word == word)
            return continuation;
    found->push_back(Continuation{word, 0, 0, first, ply});
    return found->back();
}

// The ply at which `opening` first stands on the position of `key` and
// plays a move from it, if it does.
bool first_reach(const Opening &opening, std::uint64_t key, std::size_t *reached)
{
    Replayed replayed = replay_opening(opening);
    Board board;
    set_start_position(&board);
    PositionKeys keys(board);
    for (std::size_t ply = 0;; ++ply) {
        if (keys.key() == key) {
            *reached = ply;
            return ply < opening.words.size() && opening.words[ply] != 0;
        }
        if (ply == replayed.moves.size())
            return false;
        Board before = board;
        make_move(&board, replayed.moves[ply]);
        keys.update(before, replayed.moves[ply], board);
    }
}

// Openings that reach the probed position by another move order, and the
// move each plays from it.
void add_transposed(const std::vector<Opening> &openings, const std::vector<move_word> &probed,
                    const std::vector<FirstReach> &reaches, std::vector<Continuation> *found)
{
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const Opening &opening = openings[index];
        if (!reaches[index].plays)
            continue;
        std::size_t ply = reaches[index].ply;
        if (ply == probed.size() && std::equal(probed.begin(), probed.end(), opening.words.begin()))
            continue; // the same moves: counted as exact
        ++continuation_of(found, opening.words[ply], index, ply).transposed;
    }
}

void add_exact(const std::vector<Opening> &openings, const std::vector<move_word> &probed,
               std::vector<Continuation> *found)
{
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const std::vector<move_word> &book = openings[index].words;
        if (book.size() > probed.size() && std::equal(probed.begin(), probed.end(), book.begin()) &&
            book[probed.size()] != 0)
            ++continuation_of(found, book[probed.size()], index, probed.size()).exact;
    }
}

void sort_most_played(std::vector<Continuation> *found)
{
    std::stable_sort(found->begin(), found->end(),
                     [](const Continuation &a, const Continuation &b) {
                         return a.exact + a.transposed > b.exact + b.transposed;
                     });
}

} // namespace

std::vector<FirstReach> first_reaches(const std::vector<Opening> &openings, std::uint64_t key)
{
    std::vector<FirstReach> reaches(openings.size());
    for (std::size_t index = 0; index < openings.size(); ++index)
        reaches[index].plays = first_reach(openings[index], key, &reaches[index].ply);
    return reaches;
}

std::vector<Continuation> book_continuations(const std::vector<Opening> &openings,
                                             const std::vector<move_word> &probed,
                                             std::uint64_t key, bool by_position)
{
    if (by_position)
        return book_continuations(openings, probed, first_reaches(openings, key));
    std::vector<Continuation> found;
    add_exact(openings, probed, &found);
    sort_most_played(&found);
    return found;
}

std::vector<Continuation> book_continuations(const std::vector<Opening> &openings,
                                             const std::vector<move_word> &probed,
                                             const std::vector<FirstReach> &reaches)
{
    std::vector<Continuation> found;
    add_exact(openings, probed, &found);
    add_transposed(openings, probed, reaches, &found);
    sort_most_played(&found);
    return found;
}

std::vector<Continuation> position_continuations(const std::vector<Opening> &openings,
                                                 std::uint64_t key)
{
    std::vector<Continuation> found;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        std::size_t ply = 0;
        if (first_reach(openings[index], key, &ply))
            ++continuation_of(&found, openings[index].words[ply], index, ply).transposed;
    }
    sort_most_played(&found);
    return found;
}
