// The games of one input read on several threads: the bytes cut into
// pieces where a game is likely to start, each piece read on its own
// as a whole file would be, and the games handed over in the file's
// order, numbered and placed as one reader of the whole file would. A
// piece whose last game does not end on its result, right at the cut,
// may have been cut inside a game: it is read again joined to the next.
#ifndef BOOKTOOL_THREADED_GAMES_H
#define BOOKTOOL_THREADED_GAMES_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "chess/byte_source.h"
#include "chess/pgn_game.h"

// Games a taker is done with, kept for the readers to read the next games
// into: their memory is used again rather than freed on one thread and
// allocated anew on another, where threads wait on the allocator's locks.
// It keeps a bounded number; what is given beyond it is let go.
class GameRecycler {
  public:
    // Takes the games of *games, which it leaves empty (with the room of
    // a list given before, where it has one); from any thread. The games
    // are kept as given, in one step: the taker, who gives many, does not
    // wait on moving each.
    void give(std::vector<PgnGame> *games);
    // Gives *games, which is empty, the games of one list it keeps, in one
    // step: the reader moves them out one by one without holding others
    // up. From any thread.
    void take(std::vector<PgnGame> *games);
    // Lets go of the games it keeps; from any thread.
    void let_go();

  private:
    static constexpr std::size_t most_kept = 4096;
    std::mutex mutex_;
    std::vector<std::vector<PgnGame>> kept_;    // as given
    std::vector<std::vector<PgnGame>> emptied_; // lists taken from, with their room
    std::size_t kept_games_ = 0;
};

// The size the input is cut into pieces at, or just after: a few hundred
// games, so that a thread's piece is worth the hand-over.
constexpr std::size_t default_piece_size = std::size_t{256} * 1024;

// Reads every game of `bytes` on `jobs` threads (options with no
// keep_replaying callback, which would run on them all) and hands each to
// `take` on the caller's thread, in order; `take` may move from it.
// `piece_size` is the size a piece is cut at, or just after. False when
// reading the bytes failed (after the games before the failure, as one
// reader would). Games are read into what `recycler` (where not null)
// keeps. While the caller's thread waits for games (a pipe that gives
// them slowly), it calls `waiting`, where given, every quarter second.
bool read_games_threaded(ByteSource &bytes, const PgnReadOptions &options, std::size_t jobs,
                         const std::function<void(PgnGame &game)> &take,
                         std::size_t piece_size = default_piece_size,
                         GameRecycler *recycler = nullptr,
                         const std::function<void()> &waiting = {});

#endif
