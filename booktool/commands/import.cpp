// booktool import [OPTION...] [FILE.pgn...]: the lines of play of PGN
// games as a text book.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/commands/progress.h"
#include "booktool/lib/import/game_files.h"
#include "booktool/lib/import/game_filter.h"
#include "booktool/lib/import/import_summary.h"
#include "booktool/lib/import/pgn_import.h"
#include "booktool/lib/import/threaded_games.h"
#include "booktool/lib/base/threads.h"
#include "src/book_types.h"

int import_command(const ImportSettings &settings, const Operands &operands)
{
    ImportOptions options;
    options.read.max_ply = settings.max_ply;
    options.read.variations = settings.variations;
    options.min_games = settings.min_games;
    options.min_score = settings.min_score;
    options.keep_duplicates = settings.keep_duplicates;
    GameFilter filter;
    filter.min_elo = settings.min_elo;
    filter.players = settings.players;
    std::vector<Input> inputs;
    std::vector<std::string> names;
    for (const std::string &operand : operands.empty() ? Operands{"-"} : operands) {
        inputs.push_back(input_named(operand));
        names.push_back(inputs.back().name);
    }
    std::string twice = standard_input_twice(inputs);
    if (!twice.empty())
        return command_usage_error("import", twice);

    std::size_t jobs = settings.jobs > 0 ? static_cast<std::size_t>(settings.jobs) : usable_cores();
    if (jobs > 1)
        grow_heaps_in_large_steps();
    GameRecycler recycler;
    // Three threads build the tree of lines for every four that read the
    // games: adding a game's lines costs less than reading it, and threads
    // beyond the cores only take turns; yet the parts take the lines by
    // their first two moves, of which a few may hold most games, so the
    // parts are not too few to share them out.
    ImportBook book(options, (3 * jobs + 3) / 4, &recycler);
    ImportCounts filtered;
    std::vector<Diagnostic> findings;
    if (filter.min_elo >= 0 || !filter.players.empty()) {
        // The games the filters leave out are not replayed.
        options.read.wanted = [filter](const PgnGame &game) {
            return filter_game(filter, game) == game_taken;
        };
    }
    // A game keeps the tags the import reads alone: a database's games
    // have a dozen or more, most of them read by nothing here.
    options.read.tags_kept = import_tags();
    for (const std::string &tag : filter_tags())
        options.read.tags_kept.push_back(tag);
    if (!output_apart(settings.output, inputs))
        return 2;
    GameFiles files(inputs, options.read);
    files.set_jobs(jobs);
    files.set_recycler(&recycler);
    ProgressLine progress(!settings.quiet);
    std::size_t games = 0;
    files.set_waiting([&] { progress.update(files.bytes_read(), files.total_bytes(), games); });
    bool read = files.read([&](PgnGame &game, std::size_t input) {
        progress.update(files.bytes_read(), files.total_bytes(), ++games);
        switch (filter_game(filter, game)) {
        case game_below_min_elo: ++filtered.filtered_min_elo; return;
        case game_not_players: ++filtered.filtered_player; return;
        case game_taken: break;
        }
        findings.clear();
        book.add_game(std::move(game), static_cast<std::uint32_t>(input), &findings);
        if (!findings.empty()) {
            progress.clear();
            print_diagnostics(inputs[input].name, findings);
        }
    });
    progress.clear();
    if (!read) {
        say_cannot_read(inputs[files.failed_input()], files.why());
        return 2;
    }
    say_input_warnings(inputs, files.warnings());

    std::size_t kept = book.select();
    if (kept > static_cast<std::size_t>(opening_count_max)) {
        say_too_many_openings("the import gives", kept,
                              "cut the lines with --max-ply or --min-games");
        return 1;
    }
    OutputWriter writer(settings.output);
    book.write(names, &writer);
    if (!finish_output(writer))
        return 2;
    if (!settings.quiet) {
        ImportCounts counts = book.counts();
        counts.filtered_min_elo = filtered.filtered_min_elo;
        counts.filtered_player = filtered.filtered_player;
        std::string summary = import_summary(counts, {options.read.max_ply, options.min_games,
                                                      options.min_score, options.keep_duplicates});
        say_text(summary);
    }
    return book.any_skipped() || !files.warnings().empty() ? 1 : 0;
}
