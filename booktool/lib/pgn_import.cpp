#include "booktool/lib/pgn_import.h"

#include "booktool/lib/book_text.h"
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
        findings->push_back(diagnostic_of(game.skip));
        skipped_ = true;
        return;
    }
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
            keys.push_back(key_of(move));
        ends_.push_back(tree_.add_line(keys));
        sources_.push_back(LineSource{input, described, line.line});
    }
}

std::size_t ImportBook::select()
{
    kept_ = select_lines(tree_, ends_, static_cast<std::uint32_t>(options_.min_games),
                         options_.keep_duplicates);
    return kept_.size();
}

void ImportBook::write(const std::vector<std::string> &names, OutputWriter *writer) const
{
    std::string book;
    std::vector<move_key> keys;
    for (const KeptLine &line : kept_) {
        tree_.line_to(line.end, &keys);
        OpeningText opening(&book);
        for (move_key key : keys) {
            std::string move = coordinate_text(key_from(key), key_to(key), key_promotion(key));
            opening.add_move(move.data(), move.size());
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
