#include "booktool/lib/import/pgn_import.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "booktool/lib/book/book_text.h"
#include "booktool/lib/import/move_scores.h"
#include "booktool/lib/book/opening_tree.h"
#include "booktool/lib/book/run_index.h"
#include "booktool/lib/import/part_builders.h"
#include "booktool/lib/import/threaded_games.h"
#include "booktool/lib/base/threads.h"

namespace {

// A game not described yet, whose description no source needed so far.
constexpr std::uint32_t not_described = 0xFFFFFFFF;

// The part of a line with no move of its own from the start: it ends
// at the root, which is no line of the book.
constexpr std::uint8_t no_part = 0xFF;

bool known(std::string_view value)
{
    return !value.empty() && value != "?";
}

// The plies of line `index` of a game from the start; the main line's, as
// the game keeps it beside the lines, without a walk to their memory.
std::size_t plies_from_start(const PgnGame &game, std::size_t index)
{
    if (index == 0)
        return game.main_plies;
    const PgnLine &line = game.lines[index];
    return line.branch_ply + line.moves.size();
}

} // namespace

std::vector<std::string> import_tags()
{
    return {"White", "Black", "Event", "ECO", "Opening", "Result"};
}

namespace {

// "White - Black; Event; ECO Opening", from the tags a game has.
void describe_game(const PgnGame &game, std::string *out)
{
    std::size_t start = out->size();
    std::string &text = *out;
    auto add_part = [&](std::string_view part) {
        if (text.size() > start)
            text += "; ";
        text += part;
    };
    // The tags looked at, in one pass; the last of each name counts, as
    // for PgnGame::tag.
    std::string_view white_player, black_player, event, eco, opening;
    std::size_t at = 0;
    std::string_view name, value;
    while (game.next_tag(&at, &name, &value)) {
        std::string_view *wanted = name == "White"     ? &white_player
                                   : name == "Black"   ? &black_player
                                   : name == "Event"   ? &event
                                   : name == "ECO"     ? &eco
                                   : name == "Opening" ? &opening
                                                       : nullptr;
        if (wanted != nullptr)
            *wanted = value;
    }
    if (known(white_player) || known(black_player)) {
        add_part(known(white_player) ? white_player : "?");
        text.append(" - ").append(known(black_player) ? black_player : "?");
    }
    if (known(event))
        add_part(event);
    if (known(eco) && known(opening)) {
        add_part(eco);
        text.append(" ").append(opening);
    } else if (known(eco) || known(opening)) {
        add_part(known(eco) ? eco : opening);
    }
}

} // namespace

// Where a line came from, for its "!" line.
struct ImportBook::LineSource {
    std::uint32_t input;
    std::uint32_t game; // index into its part's descriptions
    std::size_t line;
};

// A line the book keeps: its number in the order read, its part, where it
// ends once cut, and where it came from.
struct ImportBook::KeptLine {
    std::uint64_t number;
    std::size_t part;
    OpeningTree::node_id end;
    LineSource source;
};

// The lines of some first moves: their tree, and for each node what the
// book needs of the lines that end or pass there.
class ImportBook::Part {
  public:
    explicit Part(const ImportOptions &options) : options_(options), tree_(options.min_games > 1) {}

    // Adds the lines of `game` that `parts` (one for each of its lines)
    // gives to part `me`, line k numbered first_line + k; `game_index`
    // counts the game once a node.
    void add_lines(const PgnGame &game, std::uint32_t input, std::uint32_t game_index,
                   std::uint64_t first_line, const std::uint8_t *parts, std::uint8_t me);

    // The games through its first moves, and how they scored, as `first`
    // and `first_scores` count them over the whole input: a first move's
    // lines may stand in several parts.
    void take_first_moves(const OpeningTree &first, const MoveScores &first_scores);

    // What select() needs of a part: its kept lines, in the order read,
    // and how many lines each cut shortened or left empty. Lines that end
    // at a first move are told apart: whether another line passes through
    // it is known only over every part. Of those, the first of each is
    // kept here where no line of this part goes on from it; the first
    // moves that some line here goes on from are listed.
    struct Selection {
        std::vector<KeptLine> kept;
        std::vector<std::pair<move_key, KeptLine>> first_move_ends;
        std::vector<move_key> first_moves_passed;
        std::size_t shortened = 0, emptied = 0;
        std::size_t score_shortened = 0, score_emptied = 0;
    };
    Selection select(std::size_t me) const;
    // Of the lines the parts keep that end at a first move, those the book
    // keeps, in the order read.
    static std::vector<KeptLine> first_move_lines(const std::vector<Selection> &selections);
    // Room for what writing a line takes, kept from line to line.
    struct LineRoom {
        std::vector<OpeningTree::node_id> nodes;
        std::string note;
    };
    void write_line(const KeptLine &line, const std::vector<std::string> &names, std::string *book,
                    LineRoom *room) const;

  private:
    std::string_view description(std::uint32_t game) const
    {
        return std::string_view(descriptions_)
            .substr(description_starts_[game],
                    description_starts_[game + 1] - description_starts_[game]);
    }
    std::uint32_t describe(const PgnGame &game)
    {
        describe_game(game, &descriptions_);
        description_starts_.push_back(descriptions_.size());
        return static_cast<std::uint32_t>(description_starts_.size() - 2);
    }
    // The node that line `index` of a game reaches after `ply` plies (at
    // least 1), by the nodes its lines passed (see add_lines).
    OpeningTree::node_id node_at(const std::vector<PgnLine> &lines, std::size_t index,
                                 std::size_t ply) const;
    // The node of the first move of line `index`, which branches after it
    // from a line of another part.
    OpeningTree::node_id first_move_node(const std::vector<PgnLine> &lines, std::size_t index,
                                         std::uint32_t game_index);
    // The promotions the line just added played, on the nodes it passed.
    void add_promotions(const PgnLine &line, std::uint64_t number);
    void add_line_end(OpeningTree::node_id end, bool new_end, OpeningTree::node_id first_move,
                      std::uint64_t number, const PgnGame &game, const PgnLine &line,
                      std::uint32_t input, std::uint32_t *described);
    // How many of the lines (each standing for `copies` of them) a cut
    // from `before` to `after` shortened and how many it left empty.
    static void count_cuts(const std::vector<OpeningTree::node_id> &before,
                           const std::vector<OpeningTree::node_id> &after,
                           const std::vector<std::size_t> &copies, std::size_t *shortened,
                           std::size_t *emptied);

    const ImportOptions &options_;
    // The lines as the image holds them: each move by its two squares.
    OpeningTree tree_;
    // The piece a promotion move of the tree became in the first line
    // that played it, which the book writes but for own_promotions_.
    std::unordered_map<OpeningTree::node_id, piece_type> promotions_;
    // Of a line (by its number) that promoted to another piece on such a
    // move than the first line there, the pieces it played: the image
    // tells the two apart by nothing, but the book writes each line as
    // its game played it.
    std::unordered_map<std::uint64_t, std::vector<std::pair<OpeningTree::node_id, piece_type>>>
        own_promotions_;
    // Of each node where lines end, the first of them (in the order read)
    // and where it came from: memory grows with the distinct lines, not
    // with the games. Only the first line ending at a node can be kept,
    // the others repeat it, and so only the games first somewhere are
    // described.
    struct FirstEnd {
        std::uint64_t number;
        OpeningTree::node_id end;
        OpeningTree::node_id first_move; // the node of the line's first move
        LineSource source;
        std::size_t copies = 1; // lines read that end at its node
    };
    // In the order read, which is the lines' order; first_end_at_ finds
    // a node's.
    std::vector<FirstEnd> first_ends_;
    NodeValues first_end_at_;
    // With keep_duplicates every line is written, repeats too: then each
    // line's number, end and source are kept, as the output holds them all.
    std::vector<std::uint64_t> numbers_;
    std::vector<OpeningTree::node_id> ends_;
    std::vector<LineSource> sources_;
    // The descriptions of the games kept as sources, one after the other,
    // and where each starts: one allocation for them all.
    std::string descriptions_;
    std::vector<std::size_t> description_starts_{0};
    // Of the game being added: the node where each line starts, and the
    // nodes its own moves pass, all lines' one after the other (first_node
    // gives where each line's begin).
    std::vector<OpeningTree::node_id> line_starts_;
    std::vector<OpeningTree::node_id> line_first_moves_;
    std::vector<std::size_t> first_node_;
    std::vector<OpeningTree::node_id> passed_;
    std::vector<move_key> keys_;
    std::vector<OpeningTree::node_id> first_passed_;
    MoveScores scores_; // with --min-score
    std::vector<OpeningTree::node_id> game_ends_;
};

OpeningTree::node_id ImportBook::Part::node_at(const std::vector<PgnLine> &lines, std::size_t index,
                                               std::size_t ply) const
{
    while (ply < lines[index].branch_ply)
        index = lines[index].parent;
    std::size_t own = ply - lines[index].branch_ply;
    return own == 0 ? line_starts_[index] : passed_[first_node_[index] + own - 1];
}

void ImportBook::Part::add_lines(const PgnGame &game, std::uint32_t input, std::uint32_t game_index,
                                 std::uint64_t first_line, const std::uint8_t *parts,
                                 std::uint8_t me)
{
    // A variation holds only its own moves: it starts where its parent's
    // line reached after the plies they share, a node already in the tree
    // (of this part: a variation after the first move begins as its
    // parent does).
    std::uint32_t described = not_described;
    // The nodes a line passes are needed where a variation branches from
    // it or a promotion is played; else only its first.
    bool one_line = game.lines.size() == 1 && game.promotions.empty();
    line_starts_.clear();
    line_first_moves_.clear();
    first_node_.clear();
    passed_.clear();
    game_ends_.clear();
    for (std::size_t index = 0; index < game.lines.size(); ++index) {
        const PgnLine &line = game.lines[index];
        if (parts[index] != me) {
            line_starts_.push_back(OpeningTree::absent);
            line_first_moves_.push_back(OpeningTree::absent);
            first_node_.push_back(passed_.size());
            continue;
        }
        // A variation of the second move may be of another part than its
        // parent: it starts at this part's node of their first move.
        OpeningTree::node_id start = OpeningTree::root;
        if (line.branch_ply != 0)
            start = parts[line.parent] == me ? node_at(game.lines, line.parent, line.branch_ply)
                                             : first_move_node(game.lines, index, game_index);
        keys_.clear();
        for (const ChessMove &move : line.moves)
            keys_.push_back(make_move_key(move.from, move.to));
        line_starts_.push_back(start);
        first_node_.push_back(passed_.size());
        std::size_t nodes_before = tree_.size();
        OpeningTree::node_id end = tree_.add_game_moves(
            start, keys_, game_index, &passed_, one_line ? 1 : static_cast<std::size_t>(-1));
        OpeningTree::node_id first_move = line.branch_ply == 0   ? passed_[first_node_.back()]
                                          : line.branch_ply == 1 ? start
                                                                 : line_first_moves_[line.parent];
        line_first_moves_.push_back(first_move);
        // A line that ends at a node it added is the first to end there.
        add_line_end(end, end >= nodes_before, first_move, first_line + index, game, line, input,
                     &described);
        if (!game.promotions.empty())
            add_promotions(line, first_line + index);
        game_ends_.push_back(end);
    }
    if (options_.min_score >= 0)
        scores_.add_game(tree_, game_ends_, game.result.empty() ? game.tag("Result") : game.result);
}

void ImportBook::Part::add_promotions(const PgnLine &line, std::uint64_t number)
{
    for (std::size_t ply = 0; ply < line.moves.size(); ++ply) {
        piece_type piece = line.moves[ply].promotion;
        if (piece == no_piece)
            continue;
        OpeningTree::node_id node = passed_[first_node_.back() + ply];
        auto placed = promotions_.emplace(node, piece);
        if (!placed.second && placed.first->second != piece)
            own_promotions_[number].emplace_back(node, piece);
    }
}

OpeningTree::node_id ImportBook::Part::first_move_node(const std::vector<PgnLine> &lines,
                                                       std::size_t index, std::uint32_t game_index)
{
    // The first move is played by the first line up from it that starts
    // from the start.
    while (lines[index].branch_ply != 0)
        index = lines[index].parent;
    const ChessMove &first = lines[index].moves.front();
    keys_.assign(1, make_move_key(first.from, first.to));
    return tree_.add_game_moves(OpeningTree::root, keys_, game_index, &first_passed_);
}

void ImportBook::Part::take_first_moves(const OpeningTree &first, const MoveScores &first_scores)
{
    for (OpeningTree::node_id node = tree_.first_child(OpeningTree::root);
         node != OpeningTree::absent; node = tree_.next_sibling(node)) {
        OpeningTree::node_id whole = first.child(OpeningTree::root, tree_.key(node));
        if (whole == OpeningTree::absent)
            continue;
        if (tree_.counted())
            tree_.set_count(node, first.count(whole));
        if (options_.min_score >= 0)
            scores_.take_node(node, first_scores, whole);
    }
}

void ImportBook::Part::add_line_end(OpeningTree::node_id end, bool new_end,
                                    OpeningTree::node_id first_move, std::uint64_t number,
                                    const PgnGame &game, const PgnLine &line, std::uint32_t input,
                                    std::uint32_t *described)
{
    if (options_.keep_duplicates) {
        if (*described == not_described)
            *described = describe(game);
        numbers_.push_back(number);
        ends_.push_back(end);
        sources_.push_back(LineSource{input, *described, line.line});
        return;
    }
    if (end == OpeningTree::root)
        return;
    std::uint32_t first = new_end ? NodeValues::none : first_end_at_.find(end);
    if (first != NodeValues::none) {
        ++first_ends_[first].copies;
        return;
    }
    if (*described == not_described)
        *described = describe(game);
    first_end_at_.add(end, static_cast<std::uint32_t>(first_ends_.size()));
    first_ends_.push_back(
        FirstEnd{number, end, first_move, LineSource{input, *described, line.line}});
}

ImportBook::Part::Selection ImportBook::Part::select(std::size_t me) const
{
    // The lines the rule looks at: with --keep-duplicates every line, else
    // the first line ending at each node, in the order read, standing for
    // the `copies` lines that end there.
    std::vector<std::uint64_t> numbers;
    std::vector<OpeningTree::node_id> ends, first_moves;
    std::vector<LineSource> sources;
    std::vector<std::size_t> copies;
    if (options_.keep_duplicates) {
        numbers = numbers_;
        ends = ends_;
        sources = sources_;
        copies.assign(ends.size(), 1);
    } else {
        for (const FirstEnd &first : first_ends_) {
            numbers.push_back(first.number);
            ends.push_back(first.end);
            first_moves.push_back(first.first_move);
            sources.push_back(first.source);
            copies.push_back(first.copies);
        }
    }
    Selection selection;
    std::vector<OpeningTree::node_id> cut =
        cut_to_shared(tree_, ends, static_cast<std::uint32_t>(options_.min_games));
    count_cuts(ends, cut, copies, &selection.shortened, &selection.emptied);
    if (options_.min_score >= 0) {
        std::vector<OpeningTree::node_id> by_games = cut;
        std::size_t shortened = 0, emptied = 0;
        scores_.cut(tree_, options_.min_score, &cut, &shortened, &emptied);
        count_cuts(by_games, cut, copies, &selection.score_shortened, &selection.score_emptied);
    }
    if (options_.keep_duplicates) {
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (cut[i] != OpeningTree::root)
                selection.kept.push_back({numbers[i], me, cut[i], sources[i]});
        return selection;
    }
    // A line cut to its first move, or of one move, ends at a first move.
    std::vector<bool> passed(std::size_t{1} << 12);
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] == OpeningTree::root || cut[i] == first_moves[i])
            continue;
        move_key first = tree_.key(first_moves[i]) & 0xFFF;
        if (!passed[first]) {
            passed[first] = true;
            selection.first_moves_passed.push_back(first);
        }
    }
    for (std::size_t index : unshared_lines(tree_, cut)) {
        KeptLine line{numbers[index], me, cut[index], sources[index]};
        if (cut[index] == first_moves[index])
            selection.first_move_ends.emplace_back(tree_.key(cut[index]) & 0xFFF, line);
        else
            selection.kept.push_back(line);
    }
    return selection;
}

void ImportBook::Part::count_cuts(const std::vector<OpeningTree::node_id> &before,
                                  const std::vector<OpeningTree::node_id> &after,
                                  const std::vector<std::size_t> &copies, std::size_t *shortened,
                                  std::size_t *emptied)
{
    *shortened = *emptied = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i])
            continue;
        (after[i] == OpeningTree::root ? *emptied : *shortened) += copies[i];
    }
}

void ImportBook::Part::write_line(const KeptLine &line, const std::vector<std::string> &names,
                                  std::string *book, LineRoom *room) const
{
    std::vector<OpeningTree::node_id> &nodes = room->nodes;
    tree_.path_to(line.end, &nodes);
    OpeningText opening(book);
    const std::vector<std::pair<OpeningTree::node_id, piece_type>> *own = nullptr;
    if (!own_promotions_.empty()) {
        auto found = own_promotions_.find(line.number);
        if (found != own_promotions_.end())
            own = &found->second;
    }
    auto promotion_at = [&](OpeningTree::node_id node) {
        if (own != nullptr)
            for (const auto &played : *own)
                if (played.first == node)
                    return played.second;
        auto found = promotions_.find(node);
        return found == promotions_.end() ? no_piece : found->second;
    };
    auto write_move = [&](std::size_t ply, char *at) {
        move_key key = tree_.key(nodes[ply]);
        // Only a move onto the last rank, from the one before it, can
        // be a promotion: only for such moves is the node looked up.
        int from_rank = rank_of(key_from(key)), to_rank = rank_of(key_to(key));
        piece_type promotion = no_piece;
        if (!promotions_.empty() &&
            ((from_rank == 6 && to_rank == 7) || (from_rank == 1 && to_rank == 0)))
            promotion = promotion_at(nodes[ply]);
        CoordinateChars move{};
        std::size_t length = coordinate_chars(key_from(key), key_to(key), promotion, &move);
        std::memcpy(at, move.data(), length);
        return length;
    };
    opening.add_moves(nodes.size(), CoordinateChars().size(), write_move);
    const LineSource &source = line.source;
    std::string &note = room->note;
    note.assign(names[source.input]).append(":").append(std::to_string(source.line));
    std::string_view game = description(source.game);
    if (!game.empty())
        note.append(" ").append(game);
    opening.close(note);
}

ImportBook::ImportBook(const ImportOptions &options, std::size_t threads, GameRecycler *recycler)
    : options_(options), first_moves_(options.min_games > 1)
{
    // A game's parts are bits of one 64-bit mask.
    constexpr std::size_t most_parts = 64;
    std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, most_parts));
    for (std::size_t i = 0; i < parts; ++i)
        parts_.push_back(std::make_unique<Part>(options_));
    if (parts == 1)
        return;
    builders_ = std::make_unique<PartBuilders>(
        parts,
        [this](std::size_t part, const GameBatch &batch, std::size_t game) {
            const GameBatch::Entry &entry = batch.entries[game];
            parts_[part]->add_lines(batch.games[game], entry.input, entry.game_index,
                                    entry.first_line, &batch.line_parts[entry.first_line_part],
                                    static_cast<std::uint8_t>(part));
        },
        recycler);
    for (std::size_t part = 0; part < parts; ++part)
        if (builders_->takes(part))
            threaded_parts_ |= std::uint64_t{1} << part;
}

ImportBook::~ImportBook() = default;

std::uint8_t ImportBook::part_of(move_key first, move_key second)
{
    if (parts_.size() == 1)
        return 0;
    std::uint32_t opening = std::uint32_t{first} << 16 | second;
    std::uint32_t part = part_of_opening_.find(opening);
    if (part == NumberTable<std::uint32_t>::none) {
        part = static_cast<std::uint32_t>(next_part_++ % parts_.size());
        part_of_opening_.add(opening, part);
    }
    return static_cast<std::uint8_t>(part);
}

std::uint64_t ImportBook::place_lines(const PgnGame &game, std::uint32_t game_index)
{
    // A line that starts from the start goes to the part of its first two
    // moves; a variation of the second move to that of the first move and
    // its own; a later variation to its parent's, whose first two moves
    // it shares. The main line's first moves are read from the game, which
    // keeps them beside the lines: most games have no other line, and the
    // lines' own memory is elsewhere.
    constexpr move_key none = 0xFFFF;
    // With several parts, the games through each first move, and how they
    // scored, are counted here over the whole, which the parts split.
    bool count_first_moves =
        parts_.size() > 1 && (options_.min_games > 1 || options_.min_score >= 0);
    line_parts_.clear();
    line_first_moves_.clear();
    first_ends_.clear();
    std::uint64_t parts_used = 0;
    for (std::size_t index = 0; index < game.lines.size(); ++index) {
        bool main = index == 0;
        const PgnLine &line = game.lines[index];
        std::size_t branch_ply = main ? 0 : line.branch_ply;
        auto key = [&](std::size_t ply) {
            if (ply >= (main ? game.main_plies : line.moves.size()))
                return none;
            const ChessMove &move = main ? game.opening[ply] : line.moves[ply];
            return make_move_key(move.from, move.to);
        };
        move_key first = branch_ply == 0 ? key(0) : line_first_moves_[line.parent];
        std::uint8_t part = first == none     ? no_part
                            : branch_ply == 0 ? part_of(first, key(1))
                            : branch_ply == 1 ? part_of(first, key(0))
                                              : line_parts_[line.parent];
        line_parts_.push_back(part);
        line_first_moves_.push_back(first);
        if (part == no_part)
            continue;
        parts_used |= std::uint64_t{1} << part;
        if (count_first_moves && branch_ply == 0) {
            first_keys_.assign(1, first);
            first_ends_.push_back(first_moves_.add_game_moves(OpeningTree::root, first_keys_,
                                                              game_index, &first_passed_));
        }
    }
    if (count_first_moves && options_.min_score >= 0)
        first_scores_.add_game(first_moves_, first_ends_,
                               game.result.empty() ? game.tag("Result") : game.result);
    return parts_used;
}

void ImportBook::add_game(PgnGame &&game, std::uint32_t input, std::vector<Diagnostic> *findings)
{
    if (game.skipped) {
        // A game left out on purpose is only counted; a fault is told.
        switch (game.skip_kind) {
        case pgn_skip_no_moves: ++counts_.skipped_no_moves; return;
        case pgn_skip_set_up: ++counts_.skipped_set_up; return;
        case pgn_skip_variant: ++counts_.skipped_variant; return;
        case pgn_skip_unreadable: ++counts_.skipped_unreadable; break;
        }
        findings->push_back(diagnostic_of(game.skip));
        skipped_ = true;
        return;
    }
    ++counts_.imported;
    for (const PgnPromotion &promotion : game.promotions) {
        if (promotion.move.promotion == queen)
            continue;
        findings->push_back(
            diagnostic_of({promotion.line, promotion.column,
                           "game " + std::to_string(game.number) + ": " + promotion.shown +
                               " is an underpromotion: the image keeps only the squares " +
                               square_name(promotion.move.from) + square_name(promotion.move.to) +
                               ", not the " + piece_name(promotion.move.promotion)}));
    }
    std::uint32_t game_index = games_read_++;
    std::uint64_t parts_used = place_lines(game, game_index);
    counts_.lines += game.lines.size();
    if (options_.read.max_ply >= 0)
        for (std::size_t index = 0; index < game.lines.size(); ++index)
            counts_.lines_at_max_ply +=
                plies_from_start(game, index) == static_cast<std::size_t>(options_.read.max_ply);
    std::uint64_t first_line = lines_read_;
    lines_read_ += game.lines.size();
    // The game is moved to the batch for the parts' threads where one of
    // them takes it; `taken` is where it is then.
    std::uint64_t to_threads = parts_used & threaded_parts_;
    const PgnGame *taken = &game;
    if (to_threads != 0) {
        if (!batch_)
            batch_ = builders_->empty_batch();
        GameBatch &batch = *batch_;
        batch.entries.push_back(
            {input, game_index, first_line, to_threads, batch.line_parts.size()});
        batch.line_parts.insert(batch.line_parts.end(), line_parts_.begin(), line_parts_.end());
        batch.games.push_back(std::move(game));
        taken = &batch.games.back();
    }
    for (std::size_t part = 0; part < parts_.size(); ++part)
        if ((parts_used >> part & 1) != 0 && (to_threads >> part & 1) == 0)
            parts_[part]->add_lines(*taken, input, game_index, first_line, line_parts_.data(),
                                    static_cast<std::uint8_t>(part));
    if (batch_ && batch_->games.size() >= builders_->batch_games()) {
        builders_->hand_over(batch_);
        batch_.reset();
    }
}

void ImportBook::finish_parts(const std::function<void(std::size_t)> &last)
{
    std::unique_ptr<PartBuilders> builders = std::move(builders_);
    threaded_parts_ = 0;
    if (batch_) {
        builders->hand_over(batch_);
        batch_.reset();
    }
    builders->finish(last);
}

std::size_t ImportBook::select()
{
    // The parts choose their lines side by side, each on its own tree, on
    // the threads that built them where there are: the whole's facts of
    // the first moves are complete once every game is taken.
    std::vector<Part::Selection> selections(parts_.size());
    auto choose = [&](std::size_t part) {
        if (parts_.size() > 1)
            parts_[part]->take_first_moves(first_moves_, first_scores_);
        selections[part] = parts_[part]->select(part);
    };
    if (builders_)
        finish_parts(choose);
    else
        run_side_by_side(parts_.size(), choose);
    counts_.lines_shortened = counts_.lines_emptied = 0;
    counts_.lines_score_shortened = counts_.lines_score_emptied = 0;
    std::size_t total = 0;
    for (const Part::Selection &selection : selections) {
        counts_.lines_shortened += selection.shortened;
        counts_.lines_emptied += selection.emptied;
        counts_.lines_score_shortened += selection.score_shortened;
        counts_.lines_score_emptied += selection.score_emptied;
        total += selection.kept.size();
    }
    // Each part's lines stay with it, in the order read: write() merges
    // them by their numbers, and a book too large to write needs no merge.
    kept_.clear();
    for (Part::Selection &selection : selections)
        kept_.push_back(std::move(selection.kept));
    kept_.push_back(Part::first_move_lines(selections));
    total += kept_.back().size();
    std::size_t emptied = counts_.lines_emptied + counts_.lines_score_emptied;
    if (!options_.keep_duplicates)
        counts_.lines_shared = counts_.lines - emptied - total;
    counts_.lines_written = total;
    return total;
}

std::vector<ImportBook::KeptLine>
ImportBook::Part::first_move_lines(const std::vector<Selection> &selections)
{
    // A line that ends at a first move is contained in any that goes on
    // from it, in whichever part; of those no line goes on from, the
    // first of each is kept.
    std::vector<bool> passed(std::size_t{1} << 12);
    for (const Part::Selection &selection : selections)
        for (move_key first : selection.first_moves_passed)
            passed[first] = true;
    std::vector<const KeptLine *> first_at(std::size_t{1} << 12, nullptr);
    for (const Part::Selection &selection : selections) {
        for (const auto &[first, line] : selection.first_move_ends) {
            const KeptLine *&kept = first_at[first];
            if (!passed[first] && (kept == nullptr || line.number < kept->number))
                kept = &line;
        }
    }
    std::vector<KeptLine> lines;
    for (const KeptLine *line : first_at)
        if (line != nullptr)
            lines.push_back(*line);
    std::sort(lines.begin(), lines.end(),
              [](const KeptLine &a, const KeptLine &b) { return a.number < b.number; });
    return lines;
}

void ImportBook::write(const std::vector<std::string> &names, OutputWriter *writer) const
{
    std::string book;
    Part::LineRoom room;
    auto write_line = [&](const KeptLine &line) {
        parts_[line.part]->write_line(line, names, &book, &room);
        if (book.size() >= std::size_t{16} * 1024) {
            writer->put(book);
            book.clear();
        }
    };
    // The parts' lines merged by their numbers, always taking the part
    // whose next line comes first.
    using Next = std::pair<std::uint64_t, std::size_t>; // a part's next line's number, the part
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> next;
    std::vector<std::size_t> taken(kept_.size(), 0);
    for (std::size_t part = 0; part < kept_.size(); ++part)
        if (!kept_[part].empty())
            next.push({kept_[part].front().number, part});
    while (!next.empty()) {
        std::size_t part = next.top().second;
        next.pop();
        const std::vector<KeptLine> &kept = kept_[part];
        write_line(kept[taken[part]++]);
        if (taken[part] < kept.size())
            next.push({kept[taken[part]].number, part});
    }
    writer->put(book);
}
