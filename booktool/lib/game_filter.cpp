#include "booktool/lib/game_filter.h"

#include <algorithm>

#include "booktool/lib/args.h"

namespace {

// A rating is a whole number; anything else ("?", "", "2400?") is none.
bool rated_at_least(std::string_view rating, long least)
{
    long value = 0;
    return parse_count(std::string(rating), 0, &value) && value >= least;
}

} // namespace

std::vector<std::string> filter_tags()
{
    return {"WhiteElo", "BlackElo", "White", "Black"};
}

game_verdict filter_game(const GameFilter &filter, const PgnGame &game)
{
    if (filter.min_elo >= 0 && !(rated_at_least(game.tag("WhiteElo"), filter.min_elo) &&
                                 rated_at_least(game.tag("BlackElo"), filter.min_elo)))
        return game_below_min_elo;
    if (!filter.players.empty()) {
        std::string_view white = game.tag("White"), black = game.tag("Black");
        bool played =
            std::any_of(filter.players.begin(), filter.players.end(),
                        [&](const std::string &name) { return name == white || name == black; });
        if (!played)
            return game_not_players;
    }
    return game_taken;
}
