#include "booktool/lib/results/book_prune.h"

#include <algorithm>
#include <iomanip>
#include <set>
#include <sstream>

#include "booktool/lib/import/game_files.h"
#include "booktool/lib/results/game_results.h"
#include "booktool/lib/book/openings.h"
#include "src/book_reader.h"

namespace {

constexpr std::size_t byte_order_mark_size = 3;

// "3 games, 0 won, 0 drawn, 3 lost, 0.0%": a row as a note gives it.
std::string row_text(const ResultRow &row)
{
    std::ostringstream text;
    text << plural(row.games(), "game") << ", " << row.won << " won, " << row.drawn << " drawn, "
         << row.lost << " lost, ";
    if (row.scored() > 0)
        text << std::fixed << std::setprecision(1) << row.score() << "%";
    else
        text << "-";
    return text.str();
}

// The bytes of an opening with its closing line: from the start of the
// line of its first move (a byte-order mark stays) to the end of the line
// of the token that closed it.
std::pair<std::size_t, std::size_t> opening_lines(const std::string &book,
                                                  const OpeningBytes &bytes)
{
    std::size_t feed =
        bytes.first_move == 0 ? std::string::npos : book.rfind('\n', bytes.first_move - 1);
    std::size_t begin = feed == std::string::npos ? 0 : feed + 1;
    if (begin == 0 && book.compare(0, byte_order_mark_size, "\xef\xbb\xbf") == 0)
        begin = byte_order_mark_size;
    std::size_t end = book.find('\n', bytes.close);
    return {begin, end == std::string::npos ? book.size() : end + 1};
}

// One round of pruning over the openings not yet removed.
class PruneRound {
  public:
    PruneRound(const std::vector<Opening> &openings, const std::vector<bool> &removed)
    {
        for (std::size_t i = 0; i < openings.size(); ++i) {
            if (removed[i])
                continue;
            lines_.add(openings[i]);
            kept_.push_back(i);
        }
    }

    // Counts the engine's games, the same way as results does.
    bool count(const std::vector<Input> &games, const PruneOptions &options, bool first,
               PruneResult *result)
    {
        Followed followed;
        PgnReadOptions read = following_options(lines_, &followed);
        ResemblingNames resembling(options.engine);
        bool read_all = read_game_files(
            games, read,
            [&](PgnGame &game, std::size_t input) {
                bool disagree = false;
                GameCounted counted =
                    tally_game(game, options.engine, followed, &tally_, &disagree);
                if (counted == GameCounted::not_played) {
                    if (!result->engine_seen)
                        resembling.note(game);
                    return;
                }
                result->engine_seen = true;
                if (counted == GameCounted::skipped && first)
                    result->skipped.emplace_back(input, diagnostic_of(game.skip));
            },
            &result->failed, &result->why, first ? &result->warnings : nullptr);
        if (first) {
            result->resembling = resembling.question();
            result->left_out = tally_.left_out;
        }
        return read_all;
    }

    const BookLines &lines() const { return lines_; }
    const Tally &tally() const { return tally_; }
    // The openings (by their number in the book) that end at `node`.
    std::vector<std::size_t> ending_at(OpeningTree::node_id node) const
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < kept_.size(); ++i)
            if (lines_.end(i) == node)
                found.push_back(kept_[i]);
        return found;
    }
    std::size_t opening_through(OpeningTree::node_id node) const
    {
        return kept_[lines_.first_through(node)];
    }

  private:
    BookLines lines_;
    Tally tally_;
    std::vector<std::size_t> kept_;
};

Diagnostic note_at(const Opening &opening, std::size_t offset, std::string text)
{
    return {offset, opening.line, 1, diagnostic_note, std::move(text)};
}

} // namespace

bool prune_book(const std::string &book, const std::string &name, const std::vector<Input> &games,
                const PruneOptions &options, PruneResult *result)
{
    std::vector<Opening> openings;
    std::vector<OpeningBytes> bytes;
    read_book_openings(reinterpret_cast<const unsigned char *>(book.data()), book.size(), name,
                       &openings, &bytes);
    std::vector<bool> removed(openings.size(), false);
    std::set<std::pair<std::size_t, std::size_t>> positions_told; // opening, plies
    for (bool first = true;; first = false) {
        PruneRound round(openings, removed);
        if (!round.count(games, options, first, result))
            return false;
        bool any = false;
        // Unfinished games are not scored: they do not count toward
        // --min-games.
        for (const ResultRow *row : sorted_rows(round.lines(), round.tally(), 1)) {
            if (row->scored() < options.min_games ||
                !(row->score() < static_cast<double>(options.below)))
                continue;
            if (row->left_early) {
                std::size_t at = round.opening_through(row->node);
                std::size_t plies = round.lines().depth(row->node);
                if (positions_told.insert({at, plies}).second)
                    result->notes.push_back(note_at(
                        openings[at], bytes[at].first_move,
                        "not removed: " + row_text(*row) + " after ply " + std::to_string(plies) +
                            ", where the games left the book: a position, not an opening"));
                continue;
            }
            for (std::size_t opening : round.ending_at(row->node)) {
                removed[opening] = true;
                any = true;
                std::pair<std::size_t, std::size_t> lines = opening_lines(book, bytes[opening]);
                result->edits.erase(lines.first, lines.second - lines.first);
                result->notes.push_back(note_at(openings[opening], bytes[opening].first_move,
                                                "removed: " + row_text(*row)));
            }
        }
        if (!any)
            break;
    }
    std::stable_sort(result->notes.begin(), result->notes.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
    return true;
}
