#include "chess/pgn_game.h"

#include <algorithm>
#include <cstring>

#include "chess/fen.h"

bool PgnGame::next_tag(std::size_t *at, std::string_view *name, std::string_view *value) const
{
    if (*at >= tags.size())
        return false;
    const char *pair = tags.data() + *at;
    // Lengths are read as unsigned, since a byte above 127 could come out negative from a plain
    // char. For Event with the value X the bytes are 5, Event, 1, X, and *at moves on by 2 + 5 + 1
    // = 8.
    std::size_t name_size = static_cast<unsigned char>(pair[0]);
    std::size_t value_size = static_cast<unsigned char>(pair[1 + name_size]);
    *name = std::string_view(pair + 1, name_size);
    *value = std::string_view(pair + 2 + name_size, value_size);
    *at += 2 + name_size + value_size;
    return true;
}

std::string_view PgnGame::tag(std::string_view name) const
{
    std::size_t at = 0;
    std::string_view found_name, value, found;
    while (next_tag(&at, &found_name, &value))
        if (found_name == name)
            found = value;
    return found;
}

void PgnGame::add_tag(std::string_view name, std::string_view value)
{
    // One resize and two copies: every game of a database has a dozen
    // tag pairs or more, and four appends cost several times as much.
    name = name.substr(0, pgn_kept_text);
    // Each length is stored in a single byte below, so pgn_kept_text must not exceed 255.
    value = value.substr(0, pgn_kept_text);
    std::size_t start = tags.size();
    tags.resize(start + name.size() + value.size() + 2);
    char *at = &tags[start];
    *at++ = static_cast<char>(name.size());
    if (!name.empty())
        std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = static_cast<char>(value.size());
    if (!value.empty())
        std::memcpy(at, value.data(), value.size());
    // A NUL inside a value is no text: it is shown as a space.
    if (value.find('\0') != std::string_view::npos)
        std::replace(at, at + value.size(), '\0', ' ');
}

void place_game_lines(PgnGame *game, std::size_t lines_before, std::size_t columns_before)
{
    if (columns_before > 0) {
        if (game->line == 1)
            game->column += columns_before;
        if (game->skipped && game->skip.line == 1)
            game->skip.column += columns_before;
        for (PgnPromotion &promotion : game->promotions)
            if (promotion.line == 1)
                promotion.column += columns_before;
    }
    if (game->skipped)
        game->skip.line += lines_before;
    game->line += lines_before;
    for (PgnLine &line : game->lines)
        line.line += lines_before;
    for (PgnPromotion &promotion : game->promotions)
        promotion.line += lines_before;
}

void number_game(PgnGame *game, long games_before)
{
    if (game->skipped) {
        // The number in "game N skipped: ..." as skip_game writes it.
        std::size_t said = 5 + std::to_string(game->number).size();
        // For game 3 with 40 games before it, `said` is 6 and "game 3 skipped: ..." becomes "game
        // 43 skipped: ...". The digits of the old number are measured, so game->number is raised
        // only afterwards.
        game->skip.text =
            "game " + std::to_string(game->number + games_before) + game->skip.text.substr(said);
    }
    game->number += games_before;
}

PgnGameReader::PgnGameReader(PgnLexer &lexer, const PgnReadOptions &options)
    : lexer_(lexer), replay_(options), wanted_(options.wanted), tags_kept_(options.tags_kept),
      from_set_up_(options.from_set_up)
{
    if (!tags_kept_.empty())
        tags_kept_.insert(tags_kept_.end(), {"FEN", "SetUp", "Variant"});
    for (const std::string &name : tags_kept_)
        tag_kept_marks_.push_back(tag_mark(name));
}

// The length stands above the low byte and the first letter in it: White gives 5 * 256 + 87 =
// 1367, Black 1346.
std::uint32_t PgnGameReader::tag_mark(std::string_view name)
{
    return static_cast<std::uint32_t>(name.size()) << 8 |
           (name.empty() ? 0u : static_cast<unsigned char>(name[0]));
}

bool PgnGameReader::keeps_tag(std::string_view name) const
{
    if (tags_kept_.empty())
        return true;
    // Most names a game has are told apart by their length and first
    // letter, with no comparison of their bytes.
    std::uint32_t mark = tag_mark(name);
    for (std::size_t i = 0; i < tags_kept_.size(); ++i)
        if (tag_kept_marks_[i] == mark && tags_kept_[i] == name)
            return true;
    return false;
}

void PgnGameReader::take(PgnToken *token, bool moves_wanted)
{
    if (has_pending_) {
        *token = pending_;
        has_pending_ = false;
    } else if (moves_wanted) {
        lexer_.next(token);
    } else {
        lexer_.next_structure(token);
    }
}

void PgnGameReader::skip_game(PgnGame *game, std::size_t line, std::size_t column,
                              const std::string &why, pgn_skip_kind kind)
{
    // The first reason stands: later faults in the same game, and the closing checks in finish, do
    // not overwrite it.
    if (game->skipped)
        return;
    game->skipped = true;
    game->skip_kind = kind;
    game->skip.line = line;
    game->skip.column = column;
    game->skip.text = "game " + std::to_string(game->number) + " skipped: " + why;
    replay_.stop();
}

namespace {

// The position of a FEN tag, where it is one of chess: its fields well
// formed, a king of each side, and the side that has just moved not in
// check.
bool set_up_position(std::string_view fen, Board *board)
{
    if (!set_from_fen(board, std::string(fen)))
        return false;
    int kings[2] = {0, 0};
    for (int square = 0; square < 64; ++square)
        if (board->square[square] == king || board->square[square] == -king)
            ++kings[board->square[square] > 0 ? white : black];
    return kings[white] == 1 && kings[black] == 1 && !in_check(*board, opponent(board->side));
}

bool is_start_position(const Board &given)
{
    Board start;
    set_start_position(&start);
    return std::memcmp(given.square, start.square, sizeof start.square) == 0 &&
           given.side == start.side && given.castling == start.castling &&
           given.en_passant == start.en_passant;
}

bool is_standard_chess(std::string_view variant)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    auto named = [&](std::string_view name) {
        return variant.size() == name.size() &&
               std::equal(variant.begin(), variant.end(), name.begin(),
                          [&](char a, char b) { return lower(a) == b; });
    };
    // "From Position": chess from the FEN tag's position, as an online
    // server names a game started from one.
    return variant.empty() || named("standard") || named("chess") || named("from position");
}

} // namespace

// What the tags say of where the game starts, decided once all of them
// are read (SetUp and FEN come in either order): a set-up position other
// than the starting one, or a variant, is not replayed.
void PgnGameReader::check_start(PgnGame *game)
{
    std::size_t at = 0;
    std::string_view name, value;
    std::size_t index = 0, fen = 0, set_up = 0, variant = 0;
    for (; game->next_tag(&at, &name, &value); ++index) {
        std::size_t *last = name == "FEN"       ? &fen
                            : name == "SetUp"   ? &set_up
                            : name == "Variant" ? &variant
                                                : nullptr;
        if (last != nullptr)
            *last = index + 1;
    }
    auto skip_at = [&](std::size_t tag, const std::string &why, pgn_skip_kind kind) {
        const PgnProblem &place = tag_places_[tag - 1];
        skip_game(game, place.line, place.column, why, kind);
    };
    Board board;
    if (variant != 0 && !is_standard_chess(game->tag("Variant")))
        skip_at(variant,
                "it is a game of another variant (Variant tag: " +
                    std::string(game->tag("Variant")) + ")",
                pgn_skip_variant);
    else if (fen != 0 && !set_up_position(game->tag("FEN"), &board))
        skip_at(fen, "its FEN tag holds no position of chess", pgn_skip_unreadable);
    else if (fen != 0 && !is_start_position(board) && from_set_up_)
        set_up_from(game, board);
    else if (fen != 0 && !is_start_position(board))
        skip_at(fen, "it starts from a set-up position (FEN tag)", pgn_skip_set_up);
    else if (fen == 0 && set_up != 0 && game->tag("SetUp") == "1")
        skip_at(set_up, "it starts from a set-up position (SetUp tag)", pgn_skip_set_up);
}

void PgnGameReader::set_up_from(PgnGame *game, const Board &board)
{
    replay_.start_from(board);
    game->set_up = true;
}

void PgnGameReader::finish(PgnGame *game, bool in_movetext)
{
    // A game of tags alone never reached the check in next. Made here, it lets a set-up position
    // be the reason given, ahead of the lack of moves.
    if (!in_movetext)
        check_start(game);
    // The replay of such a game was stopped early, so a lack of moves is no reason to skip it.
    if (game->unwanted) {
        game->lines.clear();
        game->promotions.clear();
        return;
    }
    if (replay_.depth() > 0)
        skip_game(game, open_line_, open_column_, "the variation opened here is not closed");
    if (replay_.main_plies() == 0)
        skip_game(game, game->line, game->column, "it has no moves", pgn_skip_no_moves);
    if (game->skipped) {
        game->lines.clear();
        game->promotions.clear();
        return;
    }
    replay_.finish();
    const std::vector<ChessMove> &main = game->lines[0].moves;
    game->main_plies = main.size();
    // next does not clear `opening`, so entries from main_plies on may be an earlier game's.
    for (std::size_t ply = 0; ply < 2 && ply < main.size(); ++ply)
        game->opening[ply] = main[ply];
}

bool PgnGameReader::next(PgnGame *game)
{
    // Cleared field by field: the vectors keep their room for the next game.
    game->tags.clear();
    game->result.clear();
    game->lines.resize(1); // the main line's moves keep their room
    game->lines[0].moves.clear();
    game->promotions.clear();
    game->main_plies = 0;
    game->skipped = false;
    game->unwanted = false;
    game->set_up = false;
    game->skip = PgnProblem{};
    game->skip_kind = pgn_skip_unreadable;
    PgnToken token;
    take(&token, true);
    if (token.kind == pgn_end)
        return false;
    game->number = ++games_;
    game->line = token.line;
    game->column = token.column;
    game->lines[0].line = token.line;
    replay_.start(&game->lines, &game->promotions);
    tag_places_.clear();
    bool in_movetext = false;
    for (;; take(&token, replay_.moves_wanted())) {
        bool next_game = token.kind == pgn_tag || (token.starts_game && replay_.depth() == 0);
        if (in_movetext && next_game) {
            pending_ = token;
            has_pending_ = true;
            finish(game, in_movetext);
            return true;
        }
        switch (token.kind) {
        case pgn_end: finish(game, in_movetext); return true;
        case pgn_tag:
            if (!keeps_tag(token.text))
                continue;
            tag_places_.push_back({token.line, token.column, {}});
            game->add_tag(token.text, token.value);
            continue;
        case pgn_fault:
            skip_game(game, token.line, token.column, std::string(token.text));
            continue;
        case pgn_result:
            if (replay_.depth() > 0)
                continue; // inside a variation, as some files have it
            game->result = token.text;
            finish(game, in_movetext);
            return true;
        default: break;
        }
        if (!in_movetext)
            check_start(game);
        if (!in_movetext && wanted_ && !game->skipped && !wanted_(*game)) {
            game->unwanted = true;
            replay_.stop();
        }
        in_movetext = true;
        bool read = true;
        if (token.kind == pgn_open) {
            if (replay_.depth() == 0) {
                open_line_ = token.line;
                open_column_ = token.column;
            }
            read = replay_.open_variation(token.line, &problem_);
        } else if (token.kind == pgn_close) {
            read = replay_.close_variation(&problem_);
        } else if (replay_.replays_here()) {
            read = replay_.play(token.text, token.line, token.column, &problem_);
        }
        if (!read)
            skip_game(game, token.line, token.column, problem_);
    }
}
