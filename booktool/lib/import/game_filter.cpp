#include "booktool/lib/import/game_filter.h"

#include <algorithm>

namespace {

// A rating is a whole number, of any length and with any zeros before
// it; anything else ("?", "", "2400?", "+2400") is none.
bool rated_at_least(std::string_view rating, long least)
{
    if (rating.empty() || rating.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    rating.remove_prefix(std::min(rating.find_first_not_of('0'), rating.size()));
    // Ten digits are more than any least an option takes.
    if (rating.size() > 9)
        return true;
    long value = 0;
    for (char digit : rating)
        value = value * 10 + (digit - '0');
    return value >= least;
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
