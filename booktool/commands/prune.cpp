// booktool prune --engine NAME [--below P] [--min-games K] [--diff]
// [-o OUT] [-f BOOK] GAMES.pgn...: removes the openings that score below
// P percent over at least K of NAME's games.
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/results/book_prune.h"
#include "src/book_reader.h"

namespace {

struct PruneCommandOptions {
    PruneOptions prune;
    bool diff = false;
    std::string out;
    std::string book = book_file_name;
};

bool parse_prune_options(const Arguments &arguments, PruneCommandOptions *options,
                         std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--engine") {
            options->prune.engine = option.value;
        } else if (option.name == "--below") {
            if (!percent_option(option, &options->prune.below, error))
                return false;
        } else if (option.name == "--min-games") {
            if (!count_option(option, 1, &options->prune.min_games, error))
                return false;
        } else if (option.name == "--diff") {
            options->diff = true;
        } else if (option.name == "-o") {
            options->out = option.value;
        } else {
            options->book = option.value;
        }
    }
    if (options->prune.engine.empty()) {
        *error = "prune needs --engine NAME";
        return false;
    }
    if (arguments.operands.empty()) {
        *error = "prune needs a PGN file of games";
        return false;
    }
    return true;
}

} // namespace

int prune_command(const Arguments &arguments)
{
    PruneCommandOptions options;
    std::string error;
    if (!parse_prune_options(arguments, &options, &error))
        return usage_error(error);
    Input book = input_named(options.book);
    std::vector<Input> games;
    for (const std::string &operand : arguments.operands)
        games.push_back(input_named(operand));
    // -o is never an input: in place is prune without it.
    std::vector<Input> inputs = games;
    inputs.push_back(book);
    if (!options.diff && !output_apart(options.out, inputs))
        return 2;
    std::vector<unsigned char> data;
    if (!read_input_as(book, kind_book, &data))
        return 2;
    std::string original(data.begin(), data.end());

    PruneResult result;
    if (!prune_book(original, book.name, games, options.prune, &result)) {
        say_cannot_read(games[result.failed], result.why);
        return 2;
    }
    for (const auto &skipped : result.skipped)
        print_diagnostic(games[skipped.first].name, skipped.second);
    say_input_warnings(games, result.warnings);
    if (!result.engine_seen) {
        say_no_game_by(options.prune.engine, result.resembling);
        return 1;
    }
    std::string target = !options.out.empty() ? options.out : book.path == "-" ? "" : book.path;
    if (options.diff) {
        std::string shown_name = options.out.empty() ? book.name : options.out;
        if (!write_result("", result.edits.unified_diff(original, book.name, shown_name)))
            return 2;
    } else if (!result.edits.empty() || target != book.path) {
        if (!write_result(target, result.edits.apply(original)))
            return 2;
    }
    print_diagnostics(book.name, result.notes);
    if (result.left_out.total() > 0)
        say_text("prune: left out " + plural(static_cast<long>(result.left_out.total()), "game") +
                 left_out_reasons(result.left_out) + "\n");
    return result.skipped.empty() && result.warnings.empty() ? 0 : 1;
}
