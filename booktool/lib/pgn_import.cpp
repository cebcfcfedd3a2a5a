#include "booktool/lib/pgn_import.h"

#include "booktool/lib/book_text.h"
#include "booktool/lib/run_index.h"
#include "chess/notation.h"

namespace {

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
    auto described = static_cast<std::uint32_t>(description_starts_.size() - 1);
    describe_game(game, &descriptions_);
    description_starts_.push_back(descriptions_.size());
    std::vector<move_key> keys;
    for (const PgnLine &line : game.lines) {
        keys.clear();
        for (const ChessMove &move : line.moves)
            keys.push_back(make_move_key(move.from, move.to));
        ends_.push_back(tree_.add_line(keys));
        ++counts_.lines;
        if (options_.read.max_ply >= 0 &&
            keys.size() == static_cast<std::size_t>(options_.read.max_ply))
            ++counts_.lines_at_max_ply;
        sources_.push_back(LineSource{input, described, line.line});
        if (!game.promotions.empty())
            note_promotions(line, keys);
    }
    if (options_.min_score >= 0) {
        game_ends_.assign(ends_.end() - static_cast<std::ptrdiff_t>(game.lines.size()),
                          ends_.end());
        scores_.add_game(tree_, game_ends_, game.result.empty() ? game.tag("Result") : game.result);
    }
}

void ImportBook::note_promotions(const PgnLine &line, const std::vector<move_key> &keys)
{
    OpeningTree::node_id node = OpeningTree::root;
    for (std::size_t ply = 0; ply < keys.size(); ++ply) {
        node = tree_.child(node, keys[ply]);
        if (line.moves[ply].promotion != no_piece)
            promotions_.emplace(node, line.moves[ply].promotion);
    }
}

std::size_t ImportBook::select()
{
    std::vector<OpeningTree::node_id> cut =
        cut_to_shared(tree_, ends_, static_cast<std::uint32_t>(options_.min_games));
    kept_.clear();
    counts_.lines_shortened = counts_.lines_emptied = 0;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] == OpeningTree::root)
            ++counts_.lines_emptied;
        else if (cut[i] != ends_[i])
            ++counts_.lines_shortened;
    }
    counts_.lines_score_shortened = counts_.lines_score_emptied = 0;
    if (options_.min_score >= 0)
        scores_.cut(tree_, options_.min_score, &cut, &counts_.lines_score_shortened,
                    &counts_.lines_score_emptied);
    std::size_t emptied = counts_.lines_emptied + counts_.lines_score_emptied;
    if (options_.keep_duplicates) {
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (cut[i] != OpeningTree::root)
                kept_.push_back({i, cut[i]});
    } else {
        for (std::size_t index : unshared_lines(tree_, cut))
            kept_.push_back({index, cut[index]});
        counts_.lines_shared = cut.size() - emptied - kept_.size();
    }
    counts_.lines_written = kept_.size();
    return kept_.size();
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
        const LineSource &source = sources_[line.index];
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
