// The games of the PGN files a command is given, read in order.
#ifndef BOOKTOOL_GAME_FILES_H
#define BOOKTOOL_GAME_FILES_H

#include <cstddef>
#include <functional>
#include <vector>

#include "booktool/lib/files.h"
#include "chess/pgn_game.h"

// Reads every game of the inputs, one input after the other, and hands
// each to `take` with the index of its input. False when an input cannot
// be opened or read; *failed is then its index, and the games after the
// failure are not read.
bool read_game_files(const std::vector<Input> &inputs, const PgnReadOptions &options,
                     const std::function<void(const PgnGame &game, std::size_t input)> &take,
                     std::size_t *failed);

#endif
