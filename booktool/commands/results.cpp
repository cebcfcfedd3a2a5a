// booktool results --engine NAME [--min-games K] [--image] [-f BOOK]
// GAMES.pgn...: how each book line scores in NAME's games.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/results/game_results.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/import/game_files.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

int results_command(const ResultsSettings &settings, const Operands &operands)
{
    // As the book, an empty -f is no book named.
    std::string path = settings.book.value_or("");
    if (path.empty())
        path = default_file(settings.image);
    std::vector<Input> inputs;
    for (const std::string &operand : operands)
        inputs.push_back(input_named(operand));
    inputs.push_back(input_named(path));
    std::string twice = standard_input_twice(inputs);
    if (!twice.empty())
        return command_usage_error("results", twice);
    inputs.pop_back(); // the games alone
    std::vector<Opening> openings;
    if (!load_book(path, settings.image, &openings))
        return 2;
    BookLines lines;
    for (const Opening &opening : openings)
        lines.add(opening);
    // A game is replayed only while it stays in the book.
    Followed followed;
    PgnReadOptions read = following_options(lines, &followed);
    Tally tally;
    bool engine_seen = false, skipped = false;
    // Where no game was played by the name exactly: the players whose
    // names hold it, for the message.
    ResemblingNames resembling(settings.engine);
    std::size_t failed = 0;
    std::string why;
    InputWarnings warnings;
    if (!read_game_files(
            inputs, read,
            [&](PgnGame &game, std::size_t input) {
                bool disagree = false;
                GameCounted counted =
                    tally_game(game, settings.engine, followed, &tally, &disagree);
                if (counted == GameCounted::not_played) {
                    if (!engine_seen)
                        resembling.note(game);
                    return;
                }
                engine_seen = true;
                if (counted == GameCounted::skipped) {
                    print_diagnostic(inputs[input].name, diagnostic_of(game.skip));
                    skipped = true;
                } else if (disagree) {
                    print_diagnostic(inputs[input].name, diagnostic_of({game.line, game.column,
                                                                        disagreement_text(game)}));
                }
            },
            &failed, &why, &warnings)) {
        say_cannot_read(inputs[failed], why);
        return 2;
    }
    say_input_warnings(inputs, warnings);
    if (!engine_seen) {
        say_no_game_by(settings.engine, resembling.question());
        return 1;
    }
    if (!write_result("", format_rows(lines, tally, settings.min_games)))
        return 2;
    return skipped || !warnings.empty() ? 1 : 0;
}
