#include "booktool/lib/results/game_results.h"

#include <algorithm>

#include "booktool/lib/base/columns.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/book/image.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/position_key.h"
#include "chess/san.h"

namespace {

constexpr std::uint32_t none = IndexedLines::none;

// The moves from the start to `node` in SAN with move numbers, the first
// `shown` plies; the rest as "...".
std::string san_line(const OpeningTree &tree, OpeningTree::node_id node, std::size_t shown)
{
    std::vector<move_key> keys = tree.line_to(node);
    Board board;
    set_start_position(&board);
    std::vector<ChessMove> moves;
    // One ply past those shown tells whether there are more; the rest of
    // the line is not replayed.
    std::size_t replayed = std::min(keys.size(), shown + 1);
    bool in_check_now = false;
    for (std::size_t ply = 0; ply < replayed; ++ply) {
        ChessMove move{};
        if (check_move(board, key_from(keys[ply]), key_to(keys[ply]), no_piece, &move,
                       !in_check_now) != move_legal)
            break;
        make_move(&board, move);
        in_check_now = gives_check(board, move);
        moves.push_back(move);
    }
    std::string text = numbered_san(moves, shown);
    std::size_t ply = moves.size();
    if (ply == keys.size() || ply > shown)
        return text;
    if (ply == shown)
        return text + " ...";
    // An illegal book move: nothing after it can be named.
    if (!text.empty())
        text += ' ';
    text += move_number(ply, false);
    return text + square_name(key_from(keys[ply])) + square_name(key_to(keys[ply])) + "?";
}

} // namespace

void BookLines::add(const Opening &opening)
{
    std::size_t length = run_length(opening.words);
    std::vector<move_key> keys;
    keys.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        keys.push_back(image_key(opening.words[i]));
    lines_.add(keys);
    max_depth_ = std::max(max_depth_, keys.size());
    places_.push_back(opening.place);
}

std::size_t BookLines::depth(OpeningTree::node_id node) const
{
    std::size_t depth = 0;
    for (; node != OpeningTree::root; node = tree().parent(node))
        ++depth;
    return depth;
}

std::vector<OpeningTree::node_id> BookLines::nodes_at(std::uint64_t key) const
{
    if (!positions_known_) {
        find_positions();
        positions_known_ = true;
    }
    auto by_key = [](const std::pair<std::uint64_t, OpeningTree::node_id> &a,
                     const std::pair<std::uint64_t, OpeningTree::node_id> &b) {
        return a.first < b.first;
    };
    auto found = std::equal_range(positions_.begin(), positions_.end(),
                                  std::make_pair(key, OpeningTree::root), by_key);
    std::vector<OpeningTree::node_id> nodes;
    for (auto at = found.first; at != found.second; ++at)
        nodes.push_back(at->second);
    std::sort(nodes.begin(), nodes.end(), [this](OpeningTree::node_id a, OpeningTree::node_id b) {
        return first_through(a) != first_through(b) ? first_through(a) < first_through(b) : a < b;
    });
    return nodes;
}

// Every node's position, the tree walked depth first with a board for
// each node on the way; below an illegal move nothing is reached.
void BookLines::find_positions() const
{
    struct Step {
        OpeningTree::node_id node;
        Board board;
        bool in_check;
    };
    Board start;
    set_start_position(&start);
    positions_.emplace_back(position_key(start), OpeningTree::root);
    std::vector<Step> stack{{OpeningTree::root, start, false}};
    while (!stack.empty()) {
        Step step = stack.back();
        stack.pop_back();
        for (OpeningTree::node_id child = tree().first_child(step.node);
             child != OpeningTree::absent; child = tree().next_sibling(child)) {
            move_key key = tree().key(child);
            ChessMove move{};
            if (check_move(step.board, key_from(key), key_to(key), no_piece, &move,
                           !step.in_check) != move_legal)
                continue;
            Step next{child, step.board, false};
            make_move(&next.board, move);
            next.in_check = gives_check(next.board, move);
            positions_.emplace_back(position_key(next.board), child);
            stack.push_back(next);
        }
    }
    std::sort(positions_.begin(), positions_.end());
}

double ResultRow::score() const
{
    return scored() == 0 ? 0
                         : (static_cast<double>(won) + static_cast<double>(drawn) / 2) * 100 /
                               static_cast<double>(scored());
}

namespace {

// The side `player` had in a game, by its White and Black tags: both when
// the game is the player's against itself.
PlayedAs side_of(const PgnGame &game, const std::string &player)
{
    bool white_player = game.tag("White") == player, black_player = game.tag("Black") == player;
    return white_player && black_player ? PlayedAs::both
           : white_player               ? PlayedAs::white
           : black_player               ? PlayedAs::black
                                        : PlayedAs::neither;
}

} // namespace

namespace {

// Whether a player's name holds `name`, letters of either case alike: the
// names offered when no game was played by `name` exactly.
bool name_resembles(std::string_view player, std::string_view name)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    return std::search(player.begin(), player.end(), name.begin(), name.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != player.end();
}

} // namespace

void ResemblingNames::note(const PgnGame &game)
{
    note(game.tag("White"));
    note(game.tag("Black"));
}

void ResemblingNames::note(std::string_view player)
{
    if (names_.size() < 5 && name_resembles(player, name_) &&
        std::find(names_.begin(), names_.end(), player) == names_.end())
        names_.emplace_back(player);
}

std::string ResemblingNames::question() const
{
    std::string text;
    for (const std::string &name : names_)
        text += (text.empty() ? "; did you mean '" : " or '") + name + "'";
    return text.empty() ? text : text + "?";
}

namespace {

GameOutcome outcome_named(std::string_view result)
{
    return result == "1-0"       ? GameOutcome::white_won
           : result == "0-1"     ? GameOutcome::black_won
           : result == "1/2-1/2" ? GameOutcome::draw
                                 : GameOutcome::unfinished;
}

// A game's result: its Result tag, or where that is missing or "*", the
// result that ends its movetext. *disagree tells that both were given
// and differ (the tag counts).
GameOutcome outcome_of(const PgnGame &game, bool *disagree)
{
    GameOutcome tag = outcome_named(game.tag("Result"));
    GameOutcome movetext = outcome_named(game.result);
    *disagree =
        tag != GameOutcome::unfinished && movetext != GameOutcome::unfinished && tag != movetext;
    return tag != GameOutcome::unfinished ? tag : movetext;
}

} // namespace

bool Followed::start(const BookLines &lines, const PgnGame &game)
{
    paths.clear();
    outside = false;
    if (!game.set_up) {
        paths.emplace_back();
        return true;
    }
    // The reader has read the tag as a position.
    Board board;
    set_from_fen(&board, std::string(game.tag("FEN")));
    for (OpeningTree::node_id node : lines.nodes_at(position_key(board))) {
        FollowedPath path;
        path.node = node;
        if (lines.first_end(node) != none)
            path.last_end = node;
        paths.push_back(path);
    }
    outside = paths.empty();
    return !outside;
}

bool Followed::follow(const BookLines &lines, const ChessMove &move)
{
    bool goes_on = false;
    for (FollowedPath &path : paths) {
        // A path the game left, or at a position where no line goes on.
        if (path.left ||
            (path.plies > 0 && lines.tree().first_child(path.node) == OpeningTree::absent))
            continue;
        OpeningTree::node_id next =
            lines.tree().child(path.node, make_move_key(move.from, move.to));
        if (next == OpeningTree::absent) {
            path.left = true;
            continue;
        }
        path.node = next;
        ++path.plies;
        if (lines.first_end(next) != none)
            path.last_end = next;
        goes_on = goes_on || lines.tree().first_child(next) != OpeningTree::absent;
    }
    return goes_on;
}

const FollowedPath &Followed::furthest() const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < paths.size(); ++i)
        if (paths[i].plies > paths[best].plies)
            best = i;
    return paths[best];
}

PgnReadOptions following_options(const BookLines &lines, Followed *followed)
{
    PgnReadOptions read;
    // One ply at least, so that a game's first move is read (and found in
    // no line) even against a book with none.
    read.max_ply = std::max(static_cast<long>(lines.max_depth()), 1L);
    read.from_set_up = true;
    read.wanted = [&lines, followed](const PgnGame &game) {
        return followed->start(lines, game);
    };
    read.keep_replaying = [&lines, followed](const ChessMove &move, long) {
        return followed->follow(lines, move);
    };
    return read;
}

namespace {

// The one matching of a game, read with following_options and followed
// so far, to its row.
GameMatch match_game(const PgnGame &game, const Followed &followed)
{
    FollowedPath reached =
        game.lines.empty() || game.lines[0].moves.empty() || followed.paths.empty()
            ? FollowedPath{}
            : followed.furthest();
    GameMatch match;
    match.left_early = reached.last_end == OpeningTree::absent;
    match.node = match.left_early ? reached.node : reached.last_end;
    match.ended_in_book = match.left_early && !reached.left && match.node != OpeningTree::root;
    return match;
}

std::uint64_t row_key(const GameMatch &match)
{
    return std::uint64_t{match.node} << 2 | (match.left_early ? 2U : 0U) |
           (match.ended_in_book ? 1U : 0U);
}

// Counts a game that `player` played as `side` (white or black) at its
// match, the root counting as no line.
void count_game(const GameMatch &match, PlayedAs side, GameOutcome outcome, Tally *tally)
{
    if (match.node == OpeningTree::root) {
        ++tally->no_line;
        return;
    }
    ResultRow &row = tally->rows[row_key(match)];
    row.node = match.node;
    row.left_early = match.left_early;
    row.ended_in_book = match.ended_in_book;
    (side == PlayedAs::white ? row.as_white : row.as_black) += 1;
    bool white_won = outcome == GameOutcome::white_won;
    if (outcome == GameOutcome::draw)
        ++row.drawn;
    else if (white_won || outcome == GameOutcome::black_won)
        ++((white_won == (side == PlayedAs::white)) ? row.won : row.lost);
    else
        ++row.unfinished;
}

} // namespace

GameCounted tally_game(const PgnGame &game, const std::string &player, const Followed &followed,
                       Tally *tally, bool *results_disagree)
{
    *results_disagree = false;
    PlayedAs side = side_of(game, player);
    if (side == PlayedAs::neither)
        return GameCounted::not_played;
    if (game.skipped) {
        switch (game.skip_kind) {
        case pgn_skip_unreadable: return GameCounted::skipped;
        case pgn_skip_no_moves: ++tally->left_out.no_moves; break;
        case pgn_skip_set_up: ++tally->left_out.set_up; break;
        case pgn_skip_variant: ++tally->left_out.variant; break;
        }
        return GameCounted::left_out;
    }
    if (game.unwanted && followed.outside) {
        ++tally->left_out.not_in_book;
        return GameCounted::left_out;
    }
    if (side == PlayedAs::both) {
        ++tally->self_play;
        return GameCounted::self_play;
    }
    GameOutcome outcome = outcome_of(game, results_disagree);
    count_game(match_game(game, followed), side, outcome, tally);
    return GameCounted::counted;
}

std::string disagreement_text(const PgnGame &game)
{
    return "game " + std::to_string(game.number) + ": its Result tag says " +
           std::string(game.tag("Result")) + ", its movetext ends " + game.result +
           "; the tag counts";
}

namespace {

// Where a row's opening stands: the opening that ends at its position,
// or for a game that left before any, the first opening through it.
const std::string &row_place(const BookLines &lines, const ResultRow &row)
{
    std::uint32_t end = lines.first_end(row.node);
    return lines.place(row.left_early || end == none ? lines.first_through(row.node) : end);
}

} // namespace

std::vector<const ResultRow *> sorted_rows(const BookLines &lines, const Tally &tally,
                                           long min_games)
{
    std::vector<const ResultRow *> rows;
    for (const auto &entry : tally.rows)
        if (entry.second.games() >= min_games)
            rows.push_back(&entry.second);
    std::sort(rows.begin(), rows.end(), [&](const ResultRow *a, const ResultRow *b) {
        if ((a->scored() == 0) != (b->scored() == 0))
            return a->scored() != 0; // rows with no scored game last
        if (a->score() != b->score())
            return a->score() < b->score();
        if (a->games() != b->games())
            return a->games() > b->games();
        if (a->node != b->node)
            return lines.first_through(a->node) < lines.first_through(b->node);
        return a->ended_in_book < b->ended_in_book;
    });
    return rows;
}

std::string format_rows(const BookLines &lines, const Tally &tally, long min_games)
{
    std::vector<const ResultRow *> rows = sorted_rows(lines, tally, min_games);
    std::size_t place_width = 4;
    for (const ResultRow *row : rows)
        place_width = std::max(place_width, row_place(lines, *row).size());
    auto number = [](long value, std::size_t width) {
        return right_aligned(std::to_string(value), width);
    };
    std::string out = left_aligned("line", place_width) + " " + right_aligned("games", 5) + " " +
                      right_aligned("won", 5) + " " + right_aligned("drawn", 5) + " " +
                      right_aligned("lost", 5) + " " + right_aligned("score", 6) + " " +
                      right_aligned("unfinished", 10) + " " + left_aligned("as", 6) + " moves\n";
    for (const ResultRow *row : rows) {
        std::string score = row->scored() > 0 ? fixed_point(row->score(), 1) + "%" : "-";
        const char *colour = row->as_white == 0 ? "black" : row->as_black == 0 ? "white" : "both";
        std::string moves = san_line(lines.tree(), row->node, 12);
        if (row->left_early)
            moves += std::string(row->ended_in_book ? " (ended in the book after ply "
                                                    : " (left the book after ply ") +
                     std::to_string(lines.depth(row->node)) + ")";
        out += left_aligned(row_place(lines, *row), place_width) + " " + number(row->games(), 5) +
               " " + number(row->won, 5) + " " + number(row->drawn, 5) + " " +
               number(row->lost, 5) + " " + right_aligned(score, 6) + " " +
               number(row->unfinished, 10) + " " + left_aligned(colour, 6) + " " + moves + "\n";
    }
    out += "no line: " + std::to_string(tally.no_line) + (tally.no_line == 1 ? " game" : " games") +
           " matched no book line, " + std::to_string(tally.self_play) + " self-play " +
           (tally.self_play == 1 ? "game" : "games") + " not scored\n";
    if (tally.left_out.total() > 0)
        out += "left out: " + plural(static_cast<long>(tally.left_out.total()), "game") +
               left_out_reasons(tally.left_out) + "\n";
    return out;
}
