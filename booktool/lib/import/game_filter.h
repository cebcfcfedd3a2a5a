// Which games a book is made of: the filters book makers use, on a
// game's tags, before its lines are built.
#ifndef BOOKTOOL_GAME_FILTER_H
#define BOOKTOOL_GAME_FILTER_H

#include <string>
#include <vector>

#include "chess/pgn_game.h"

struct GameFilter {
    long min_elo = -1;                // both ratings at least this; -1: any game
    std::vector<std::string> players; // games one of them played; empty: any game
};

enum game_verdict : int {
    game_taken,
    game_below_min_elo, // a rating below the least, or not both ratings
    game_not_players,   // played by none of the players
};

// The first filter the game fails, in the order above. Names are
// compared exactly with the White and Black tags, as results does.
game_verdict filter_game(const GameFilter &filter, const PgnGame &game);
// The tags filter_game reads.
std::vector<std::string> filter_tags();

#endif
