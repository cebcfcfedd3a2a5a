#include "booktool/lib/game_results.h"

#include <algorithm>

#include "booktool/lib/columns.h"
#include "booktool/lib/image.h"
#include "chess/notation.h"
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
    // The count of legal plies picks the ending. With 12 shown, a line of 8 legal moves returns
    // whole, and a longer one with 13 legal moves leaves the cut to numbered_san. If the 13th is
    // illegal, only "..." stands for it; if the 5th is, it is written as its two squares with "?".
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
    std::vector<move_key> keys;
    for (std::size_t i = 0; i < run_length(opening.words); ++i)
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

bool BookLines::before_first_branch(OpeningTree::node_id node) const
{
    const OpeningTree &tree = lines_.tree();
    for (; node != OpeningTree::root; node = tree.parent(node)) {
        OpeningTree::node_id parent = tree.parent(node);
        if (tree.first_child(parent) != node || tree.next_sibling(node) != OpeningTree::absent)
            return false;
        if (parent != OpeningTree::root && first_end(parent) != none)
            return false;
    }
    return true;
}

double ResultRow::score() const
{
    // A draw counts half: 3 won and 1 drawn of 5 scored give 70. The 0 for no scored games avoids
    // a division by zero and is not a real score.
    return scored() == 0 ? 0
                         : (static_cast<double>(won) + static_cast<double>(drawn) / 2) * 100 /
                               static_cast<double>(scored());
}

PlayedAs side_of(const PgnGame &game, const std::string &player)
{
    return game.tag("White") == player   ? PlayedAs::white
           : game.tag("Black") == player ? PlayedAs::black
                                         : PlayedAs::neither;
}

bool Followed::follow(const BookLines &lines, const ChessMove &move, long ply)
{
    if (ply == 0)
        *this = Followed{};
    OpeningTree::node_id next = lines.tree().child(node, make_move_key(move.from, move.to));
    if (next == OpeningTree::absent)
        return false;
    node = next;
    if (lines.first_end(node) != none)
        last_end = node;
    return lines.tree().first_child(node) != OpeningTree::absent;
}

PgnReadOptions following_options(const BookLines &lines, Followed *followed)
{
    PgnReadOptions read;
    read.max_ply = static_cast<long>(lines.max_depth());
    read.keep_replaying = [&lines, followed](const ChessMove &move, long ply) {
        return followed->follow(lines, move, ply);
    };
    return read;
}

void count_game(const PgnGame &game, PlayedAs side, const BookLines &lines,
                const Followed &followed, Tally *tally)
{
    Followed reached = game.lines[0].moves.empty() ? Followed{} : followed;
    OpeningTree::node_id node = reached.node;
    OpeningTree::node_id last_end = reached.last_end;
    if (node == OpeningTree::root) {
        ++tally->no_line;
        return;
    }
    bool left_early = last_end == OpeningTree::absent;
    if (left_early && lines.before_first_branch(node)) {
        ++tally->before_branch;
        return;
    }
    ResultRow &row = tally->rows[left_early ? node : last_end];
    row.node = left_early ? node : last_end;
    row.left_early = left_early;
    (side == PlayedAs::white ? row.as_white : row.as_black) += 1;
    std::string_view result = game.tag("Result");
    bool white_won = result == "1-0", black_won = result == "0-1";
    if (result == "1/2-1/2")
        ++row.drawn;
    else if (white_won || black_won)
        ++((white_won == (side == PlayedAs::white)) ? row.won : row.lost);
    else
        ++row.unfinished;
}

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
        return lines.first_through(a->node) < lines.first_through(b->node);
    });
    return rows;
}

std::string format_rows(const BookLines &lines, const Tally &tally, long min_games)
{
    std::vector<const ResultRow *> rows = sorted_rows(lines, tally, min_games);
    std::size_t place_width = 4;
    for (const ResultRow *row : rows)
        place_width = std::max(place_width, lines.place(lines.first_through(row->node)).size());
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
            moves += " (left the book after ply " + std::to_string(lines.depth(row->node)) + ")";
        out += left_aligned(lines.place(lines.first_through(row->node)), place_width) + " " +
               number(row->games(), 5) + " " + number(row->won, 5) + " " + number(row->drawn, 5) +
               " " + number(row->lost, 5) + " " + right_aligned(score, 6) + " " +
               number(row->unfinished, 10) + " " + left_aligned(colour, 6) + " " + moves + "\n";
    }
    out += "no line: " + std::to_string(tally.no_line) + (tally.no_line == 1 ? " game" : " games") +
           " matched no book line, " + std::to_string(tally.before_branch) +
           " left the book before its first branch\n";
    return out;
}
