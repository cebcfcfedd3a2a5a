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

namespace {

struct ResultsOptions {
    std::string engine;
    long min_games = 1;
    bool image = false;
    std::string book;
};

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

int results_command(const Arguments &arguments)
{
    ResultsOptions options;
    std::string error;
    if (!parse_results_options(arguments, &options, &error))
        return usage_error(error);

    std::vector<Opening> openings;
    if (!load_book(options.book, options.image, &openings))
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
    ResemblingNames resembling(options.engine);
    std::vector<Input> inputs;
    for (const std::string &operand : arguments.operands)
        inputs.push_back(input_named(operand));
    std::size_t failed = 0;
    std::string why;
    InputWarnings warnings;
    if (!read_game_files(
            inputs, read,
            [&](PgnGame &game, std::size_t input) {
                bool disagree = false;
                GameCounted counted = tally_game(game, options.engine, followed, &tally, &disagree);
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
        say_no_game_by(options.engine, resembling.question());
        return 1;
    }
    if (!write_result("", format_rows(lines, tally, options.min_games)))
        return 2;
    return skipped || !warnings.empty() ? 1 : 0;
}
