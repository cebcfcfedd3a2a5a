// booktool import [OPTION...] [FILE.pgn...]: the lines of play of PGN
// games as a text book.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/game_files.h"
#include "booktool/lib/pgn_import.h"
#include "src/book_types.h"

namespace {

bool parse_import_options(const Arguments &arguments, ImportOptions *options, std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--max-ply") {
            if (!count_option(option, 1, &options->read.max_ply, error))
                return false;
        } else if (option.name == "--min-games") {
            if (!count_option(option, 1, &options->min_games, error))
                return false;
        } else if (option.name == "--variations") {
            options->read.variations = true;
        } else if (option.name == "--keep-duplicates") {
            options->keep_duplicates = true;
        }
    }
    return true;
}

} // namespace

int import_command(const Arguments &arguments)
{
    ImportOptions options;
    std::string error;
    if (!parse_import_options(arguments, &options, &error))
        return usage_error(error);
    std::vector<std::string> operands = arguments.operands;
    if (operands.empty())
        operands.push_back("-");
    std::vector<Input> inputs;
    std::vector<std::string> names;
    for (const std::string &operand : operands) {
        inputs.push_back(input_named(operand));
        names.push_back(inputs.back().name);
    }

    ImportBook book(options);
    std::vector<Diagnostic> findings;
    GameFiles files(inputs, options.read);
    if (!files.read([&](const PgnGame &game, std::size_t input) {
            findings.clear();
            book.add_game(game, static_cast<std::uint32_t>(input), &findings);
            print_diagnostics(inputs[input].name, findings);
        })) {
        say_cannot_read(inputs[files.failed_input()], files.why());
        return 2;
    }

    std::size_t kept = book.select();
    if (kept > static_cast<std::size_t>(opening_count_max)) {
        std::fprintf(stderr,
                     "booktool: the import gives %zu openings, more than the %d a book can hold; "
                     "cut the lines with --max-ply or --min-games\n",
                     kept, opening_count_max);
        return 1;
    }
    OutputWriter writer(arguments.value("-o"));
    book.write(names, &writer);
    if (!finish_output(writer))
        return 2;
    return book.any_skipped() ? 1 : 0;
}
