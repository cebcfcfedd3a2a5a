// booktool results --engine NAME [--min-games K] [--image] [-f BOOK]
// GAMES.pgn...: how each book line scores in NAME's games.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "book_openings.h"
#include "book_reader.h"
#include "book_writer.h"
#include "cli.h"
#include "commands.h"
#include "diagnostics.h"
#include "image_dump.h"
#include "opening_tree.h"
#include "pgn_reader.h"
#include "san.h"

namespace {

constexpr std::uint32_t none = IndexedLines::none;

// The book as a tree of its openings, and where each comes from.
class BookLines {
  public:
    void add(const std::vector<move_word> &words, const std::string &place)
    {
        std::vector<move_key> keys = run_keys(words);
        lines_.add(keys);
        max_depth_ = std::max(max_depth_, keys.size());
        places_.push_back(place);
    }

    const OpeningTree &tree() const { return lines_.tree(); }
    std::size_t max_depth() const { return max_depth_; }
    std::uint32_t first_end(OpeningTree::node_id node) const { return lines_.first_end(node); }
    std::uint32_t first_through(OpeningTree::node_id node) const
    {
        return lines_.first_through(node);
    }
    const std::string &place(std::size_t opening) const { return places_[opening]; }

    // The plies from the start to `node`.
    std::size_t depth(OpeningTree::node_id node) const
    {
        std::size_t depth = 0;
        for (; node != OpeningTree::root; node = tree().parent(node))
            ++depth;
        return depth;
    }

    // Whether every line of the book passes through `node`: it lies before
    // the first branch.
    bool before_first_branch(OpeningTree::node_id node) const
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

  private:
    IndexedLines lines_;
    std::vector<std::string> places_;
    std::size_t max_depth_ = 0;
};

struct Row {
    OpeningTree::node_id node = OpeningTree::root;
    bool left_early = false; // the game left the book before any line's end
    long won = 0, drawn = 0, lost = 0, unfinished = 0;
    long as_white = 0, as_black = 0;
    long scored() const { return won + drawn + lost; }
    long games() const { return scored() + unfinished; }
    // Percent of the points, a draw half a point.
    double score() const
    {
        return scored() == 0 ? 0
                             : (static_cast<double>(won) + static_cast<double>(drawn) / 2) * 100 /
                                   static_cast<double>(scored());
    }
};

struct ResultsOptions {
    std::string engine;
    long min_games = 1;
    bool image = false;
    std::string book;
};

// The book's lines, from a text book or an image; false after saying
// why not.
bool load_book(const ResultsOptions &options, BookLines *lines)
{
    std::vector<PlacedOpening> openings;
    if (!load_placed_openings(options.book, options.image, &openings))
        return false;
    for (const PlacedOpening &opening : openings)
        lines->add(opening.words, opening.place);
    return true;
}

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
    if (ply % 2 == 0)
        text += std::to_string(ply / 2 + 1) + ".";
    return text + square_name(key_from(keys[ply])) + square_name(key_to(keys[ply])) + "?";
}

enum class Side { neither, white, black };

struct Tally {
    std::unordered_map<OpeningTree::node_id, Row> rows;
    long no_line = 0;       // games whose first move is in no line
    long before_branch = 0; // games that left before the book's first branch
    bool engine_seen = false;
    bool skipped = false;
};

// How far a game has followed the book: kept up to date as its moves are
// replayed, so that the moves are looked up in the tree once.
struct Followed {
    OpeningTree::node_id node = OpeningTree::root;       // the deepest book position reached
    OpeningTree::node_id last_end = OpeningTree::absent; // the deepest line played whole

    // Follows one more move; false once the game has left the book or no
    // line goes on.
    bool follow(const BookLines &lines, const ChessMove &move, long ply)
    {
        if (ply == 0)
            *this = Followed{};
        OpeningTree::node_id next =
            lines.tree().child(node, static_cast<move_key>((move.from << 6) | move.to));
        if (next == OpeningTree::absent)
            return false;
        node = next;
        if (lines.first_end(node) != none)
            last_end = node;
        return lines.tree().first_child(node) != OpeningTree::absent;
    }
};

void count_game(const PgnGame &game, Side side, const BookLines &lines, Followed followed,
                Tally *tally)
{
    if (game.lines[0].moves.empty())
        followed = Followed{};
    OpeningTree::node_id node = followed.node;
    OpeningTree::node_id last_end = followed.last_end;
    if (node == OpeningTree::root) {
        ++tally->no_line;
        return;
    }
    bool left_early = last_end == OpeningTree::absent;
    if (left_early && lines.before_first_branch(node)) {
        ++tally->before_branch;
        return;
    }
    Row &row = tally->rows[left_early ? node : last_end];
    row.node = left_early ? node : last_end;
    row.left_early = left_early;
    (side == Side::white ? row.as_white : row.as_black) += 1;
    std::string_view result = game.tag("Result");
    bool white_won = result == "1-0", black_won = result == "0-1";
    if (result == "1/2-1/2")
        ++row.drawn;
    else if (white_won || black_won)
        ++((white_won == (side == Side::white)) ? row.won : row.lost);
    else
        ++row.unfinished;
}

std::string format_rows(const BookLines &lines, const Tally &tally, long min_games)
{
    std::vector<const Row *> rows;
    for (const auto &entry : tally.rows)
        if (entry.second.games() >= min_games)
            rows.push_back(&entry.second);
    std::sort(rows.begin(), rows.end(), [&](const Row *a, const Row *b) {
        if ((a->scored() == 0) != (b->scored() == 0))
            return a->scored() != 0; // rows with no scored game last
        if (a->score() != b->score())
            return a->score() < b->score();
        if (a->games() != b->games())
            return a->games() > b->games();
        return lines.first_through(a->node) < lines.first_through(b->node);
    });
    std::size_t place_width = 4;
    for (const Row *row : rows)
        place_width = std::max(place_width, lines.place(lines.first_through(row->node)).size());
    std::string out;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%-*s %5s %5s %5s %5s %6s %10s %-6s %s\n",
                  static_cast<int>(place_width), "line", "games", "won", "drawn", "lost", "score",
                  "unfinished", "as", "moves");
    out += buffer;
    for (const Row *row : rows) {
        std::string score = "-";
        if (row->scored() > 0) {
            std::snprintf(buffer, sizeof buffer, "%.1f%%", row->score());
            score = buffer;
        }
        const char *colour = row->as_white == 0 ? "black" : row->as_black == 0 ? "white" : "both";
        std::string moves = san_line(lines.tree(), row->node, 12);
        if (row->left_early)
            moves += " (left the book after ply " + std::to_string(lines.depth(row->node)) + ")";
        std::snprintf(buffer, sizeof buffer, "%-*s %5ld %5ld %5ld %5ld %6s %10ld %-6s ",
                      static_cast<int>(place_width),
                      lines.place(lines.first_through(row->node)).c_str(), row->games(), row->won,
                      row->drawn, row->lost, score.c_str(), row->unfinished, colour);
        out += buffer + moves + "\n";
    }
    out += "no line: " + std::to_string(tally.no_line) + (tally.no_line == 1 ? " game" : " games") +
           " matched no book line, " + std::to_string(tally.before_branch) +
           " left the book before its first branch\n";
    return out;
}

bool parse_results_options(const Arguments &arguments, ResultsOptions *options, std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--engine") {
            options->engine = option.value;
        } else if (option.name == "--min-games") {
            if (!count_option(option, 1, &options->min_games, error))
                return false;
        } else if (option.name == "--image") {
            options->image = true;
        } else {
            options->book = option.value;
        }
    }
    if (options->engine.empty()) {
        *error = "results needs --engine NAME";
        return false;
    }
    if (arguments.operands.empty()) {
        *error = "results needs a PGN file of games";
        return false;
    }
    if (options->book.empty())
        options->book = options->image ? image_file_name : book_file_name;
    return true;
}

} // namespace

int results_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    ResultsOptions options;
    if (!parse_arguments(
            args, {{"--engine", true}, {"--min-games", true}, {"--image", false}, {"-f", true}},
            &arguments, &error) ||
        !parse_results_options(arguments, &options, &error))
        return usage_error(error);

    BookLines lines;
    if (!load_book(options, &lines))
        return 2;
    // A game is replayed only while it stays in the book.
    PgnReadOptions read;
    read.max_ply = static_cast<long>(lines.max_depth());
    Followed followed;
    read.keep_replaying = [&lines, &followed](const ChessMove &move, long ply) {
        return followed.follow(lines, move, ply);
    };
    Tally tally;
    for (const std::string &operand : arguments.operands) {
        Input input = input_named(operand);
        unique_file owned;
        std::FILE *file = open_input(input, &owned);
        if (file == nullptr) {
            say_cannot_read(input);
            return 2;
        }
        PgnLexer lexer(file);
        PgnGameReader reader(lexer, read);
        PgnGame game;
        while (reader.next(&game)) {
            Side side = game.tag("White") == options.engine   ? Side::white
                        : game.tag("Black") == options.engine ? Side::black
                                                              : Side::neither;
            if (side == Side::neither)
                continue;
            tally.engine_seen = true;
            if (game.skipped) {
                std::fputs(format_diagnostic(input.name, game.skip).c_str(), stderr);
                tally.skipped = true;
                continue;
            }
            count_game(game, side, lines, followed, &tally);
        }
        if (lexer.read_failed()) {
            say_cannot_read(input);
            return 2;
        }
    }
    if (!tally.engine_seen) {
        std::fprintf(stderr, "booktool: no game in the files was played by '%s'\n",
                     options.engine.c_str());
        return 1;
    }
    if (!write_result("", format_rows(lines, tally, options.min_games)))
        return 2;
    return tally.skipped ? 1 : 0;
}
