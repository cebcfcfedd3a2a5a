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

int prune_command(const PruneSettings &settings, const Operands &operands)
{
    PruneOptions prune;
    prune.engine = settings.engine;
    prune.below = settings.below;
    prune.min_games = settings.min_games;
    Input book = input_named(settings.book.value_or(default_file(false)));
    std::vector<Input> games;
    for (const std::string &operand : operands)
        games.push_back(input_named(operand));
    // -o is never an input: in place is prune without it.
    std::vector<Input> inputs = games;
    inputs.push_back(book);
    std::string twice = standard_input_twice(inputs);
    if (!twice.empty())
        return command_usage_error("prune", twice);
    if (!settings.diff && !output_apart(settings.output, inputs))
        return 2;
    std::vector<unsigned char> data;
    if (!read_input_as(book, kind_book, &data))
        return 2;
    std::string original(data.begin(), data.end());

    PruneResult result;
    if (!prune_book(original, book.name, games, prune, &result)) {
        say_cannot_read(games[result.failed], result.why);
        return 2;
    }
    for (const auto &skipped : result.skipped)
        print_diagnostic(games[skipped.first].name, skipped.second);
    say_input_warnings(games, result.warnings);
    if (!result.engine_seen) {
        say_no_game_by(prune.engine, result.resembling);
        return 1;
    }
    std::string target = !settings.output.empty() ? settings.output
                         : book.path == "-"       ? ""
                                                  : book.path;
    if (settings.diff) {
        std::string shown_name = settings.output.empty() ? book.name : settings.output;
        if (!write_result("", result.edits.unified_diff(original, book.name, shown_name)))
            return 2;
    } else if (!result.edits.empty() || target != book.path) {
        std::string pruned = result.edits.apply(original);
        if (!(target == book.path ? write_edited(target, pruned) : write_result(target, pruned)))
            return 2;
    }
    print_diagnostics(book.name, result.notes);
    if (result.left_out.total() > 0)
        say_text("prune: left out " + plural(static_cast<long>(result.left_out.total()), "game") +
                 left_out_reasons(result.left_out) + "\n");
    return result.skipped.empty() && result.warnings.empty() ? 0 : 1;
}
