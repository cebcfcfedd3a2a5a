#include "booktool/lib/pgn_import.h"

#include <algorithm>
#include <utility>

#include "booktool/lib/book_text.h"
#include "booktool/lib/run_index.h"
#include "chess/notation.h"

namespace {

// A game not described yet, whose description no source needed so far.
constexpr std::uint32_t not_described = 0xFFFFFFFF;

bool known(std::string_view value)
{
    return !value.empty() && value != "?";
}

} // namespace

void describe_game(const PgnGame &game, std::string *out)
{
    std::size_t start = out->size();
    std::string &text = *out;
    auto add_part = [&](std::string_view part) {
        if (text.size() > start)
            text += "; ";
        text += part;
    };
    // The tags looked at, in one pass; the first of each name counts.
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
        if (wanted != nullptr && wanted->data() == nullptr)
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

ImportBook::ImportBook(const ImportOptions &options)
    : options_(options), tree_(options.min_games > 1)
{
}

std::string_view ImportBook::description(std::uint32_t game) const
{
    return std::string_view(descriptions_)
        .substr(description_starts_[game],
                description_starts_[game + 1] - description_starts_[game]);
}

std::uint32_t ImportBook::describe(const PgnGame &game)
{
    describe_game(game, &descriptions_);
    description_starts_.push_back(descriptions_.size());
    return static_cast<std::uint32_t>(description_starts_.size() - 2);
}

OpeningTree::node_id ImportBook::node_at(const std::vector<PgnLine> &lines, std::size_t index,
                                         std::size_t ply) const
{
    while (ply < lines[index].branch_ply)
        index = lines[index].parent;
    std::size_t own = ply - lines[index].branch_ply;
    return own == 0 ? line_starts_[index] : passed_[first_node_[index] + own - 1];
}

void ImportBook::add_game(const PgnGame &game, std::uint32_t input,
                          std::vector<Diagnostic> *findings)
{
    if (game.skipped) {
        switch (game.skip_kind) {
        case pgn_skip_no_moves: ++counts_.skipped_no_moves; return;
        case pgn_skip_set_up: ++counts_.skipped_set_up; break;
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
    // A variation holds only its own moves: it starts where its parent's
    // line reached after the plies they share, a node already in the tree.
    std::uint32_t described = not_described;
    line_starts_.clear();
    first_node_.clear();
    passed_.clear();
    game_ends_.clear();
    for (std::size_t index = 0; index < game.lines.size(); ++index) {
        const PgnLine &line = game.lines[index];
        OpeningTree::node_id start =
            index == 0 ? OpeningTree::root : node_at(game.lines, line.parent, line.branch_ply);
        keys_.clear();
        for (const ChessMove &move : line.moves)
            keys_.push_back(make_move_key(move.from, move.to));
        line_starts_.push_back(start);
        first_node_.push_back(passed_.size());
        OpeningTree::node_id end = tree_.add_game_moves(start, keys_, games_read_, &passed_);
        add_line_end(end, game, line, input, &described);
        for (std::size_t ply = 0; ply < line.moves.size(); ++ply)
            if (line.moves[ply].promotion != no_piece)
                promotions_.emplace(passed_[first_node_.back() + ply], line.moves[ply].promotion);
        ++counts_.lines;
        if (options_.read.max_ply >= 0 &&
            line.branch_ply + line.moves.size() == static_cast<std::size_t>(options_.read.max_ply))
            ++counts_.lines_at_max_ply;
        game_ends_.push_back(end);
    }
    ++games_read_;
    if (options_.min_score >= 0)
        scores_.add_game(tree_, game_ends_, game.result.empty() ? game.tag("Result") : game.result);
}

void ImportBook::add_line_end(OpeningTree::node_id end, const PgnGame &game, const PgnLine &line,
                              std::uint32_t input, std::uint32_t *described)
{
    if (options_.keep_duplicates) {
        if (*described == not_described)
            *described = describe(game);
        ends_.push_back(end);
        sources_.push_back(LineSource{input, *described, line.line});
        return;
    }
    if (end == OpeningTree::root)
        return;
    std::uint32_t first = first_end_at_.find(end);
    if (first != NodeValues::none) {
        ++first_ends_[first].copies;
        return;
    }
    if (*described == not_described)
        *described = describe(game);
    first_end_at_.add(end, static_cast<std::uint32_t>(first_ends_.size()));
    first_ends_.push_back(FirstEnd{end, LineSource{input, *described, line.line}});
}

std::size_t ImportBook::select()
{
    // The lines the rule looks at: with --keep-duplicates every line, else
    // the first line ending at each node, in the order read, standing for
    // the `copies` lines that end there.
    std::vector<OpeningTree::node_id> ends;
    std::vector<LineSource> sources;
    std::vector<std::size_t> copies;
    if (options_.keep_duplicates) {
        ends = ends_;
        sources = sources_;
        copies.assign(ends.size(), 1);
    } else {
        for (const FirstEnd &first : first_ends_) {
            ends.push_back(first.end);
            sources.push_back(first.source);
            copies.push_back(first.copies);
        }
    }
    std::vector<OpeningTree::node_id> cut =
        cut_to_shared(tree_, ends, static_cast<std::uint32_t>(options_.min_games));
    count_cuts(ends, cut, copies, &counts_.lines_shortened, &counts_.lines_emptied);
    counts_.lines_score_shortened = counts_.lines_score_emptied = 0;
    if (options_.min_score >= 0) {
        std::vector<OpeningTree::node_id> by_games = cut;
        std::size_t shortened = 0, emptied = 0;
        scores_.cut(tree_, options_.min_score, &cut, &shortened, &emptied);
        count_cuts(by_games, cut, copies, &counts_.lines_score_shortened,
                   &counts_.lines_score_emptied);
    }
    std::size_t emptied = counts_.lines_emptied + counts_.lines_score_emptied;
    kept_.clear();
    if (options_.keep_duplicates) {
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (cut[i] != OpeningTree::root)
                kept_.push_back({cut[i], sources[i]});
    } else {
        for (std::size_t index : unshared_lines(tree_, cut))
            kept_.push_back({cut[index], sources[index]});
        counts_.lines_shared = counts_.lines - emptied - kept_.size();
    }
    counts_.lines_written = kept_.size();
    return kept_.size();
}

void ImportBook::count_cuts(const std::vector<OpeningTree::node_id> &before,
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

void ImportBook::write(const std::vector<std::string> &names, OutputWriter *writer) const
{
    std::string book;
    std::vector<move_key> keys;
    std::vector<OpeningTree::node_id> nodes;
    for (const KeptLine &line : kept_) {
        tree_.line_to(line.end, &keys);
        nodes.clear();
        OpeningText opening(&book);
        for (std::size_t ply = 0; ply < keys.size(); ++ply) {
            move_key key = keys[ply];
            // Only a move onto the last rank, from the one before it, can
            // be a promotion: the nodes are looked up for such lines alone.
            int from_rank = rank_of(key_from(key)), to_rank = rank_of(key_to(key));
            piece_type promotion = no_piece;
            if ((from_rank == 6 && to_rank == 7) || (from_rank == 1 && to_rank == 0)) {
                if (nodes.empty())
                    tree_.path_to(line.end, &nodes);
                auto found = promotions_.find(nodes[ply]);
                promotion = found == promotions_.end() ? no_piece : found->second;
            }
            char move[5];
            opening.add_move(move, coordinate_chars(key_from(key), key_to(key), promotion, move));
        }
        const LineSource &source = line.source;
        std::string note = names[source.input] + ":" + std::to_string(source.line);
        std::string_view game = description(source.game);
        if (!game.empty())
            note.append(" ").append(game);
        opening.close(note);
        if (book.size() >= std::size_t{16} * 1024) {
            writer->put(book);
            book.clear();
        }
    }
    writer->put(book);
}
