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

#include "chess/byte_source.h"
#include "chess/pgn_game.h"

// The cores this process may run on (at least 1).
std::size_t usable_cores();

// Reads every game of `bytes` on `jobs` threads (options with no
// keep_replaying callback, which would run on them all) and hands each to
// `take` on the caller's thread, in order; `take` may move from it.
// `piece_size` is the size a piece is cut at, or just after. False when reading the bytes failed (after the
// games before the failure, as one reader would).
bool read_games_threaded(ByteSource &bytes, const PgnReadOptions &options, std::size_t jobs,
                         const std::function<void(PgnGame &game)> &take,
                         std::size_t piece_size = std::size_t{256} * 1024);

#endif
