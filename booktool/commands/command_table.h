// booktool's commands: one table, from which dispatch, the usage, the
// help and the bash completion come. Each command's row binds each of its
// options to the field of the command's settings that it sets, with its
// kind (args.h), and says how many operands it takes; the command runs on
// its settings and its operands.
#ifndef BOOKTOOL_COMMAND_TABLE_H
#define BOOKTOOL_COMMAND_TABLE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "booktool/lib/base/args.h"
#include "booktool/lib/book/openings.h"

struct Command {
    const char *name;
    OperandCount operands;
    const char *help; // what it does, lines joined by line feeds
    std::vector<KnownOption> options;
    // Takes the options given into the command's settings, as its row
    // binds them, checks them and the operands, and runs the command;
    // returns the exit status.
    std::function<int(const Arguments &arguments)> run;
};

const std::vector<Command> &command_table();
// The command of that name, or null.
const Command *find_command(const std::string &name);

// "usage: booktool dump [IMAGE]\n       booktool check ...", every command.
std::string usage_text();
// booktool --help.
std::string help_text();
// booktool COMMAND --help: its usage, what it does and its options.
std::string command_help(const Command &command);
// The bash completion of booktool: its commands, each one's options, the
// words of a choice after its option, file names for the rest.
std::string bash_completion();

// The file a command reads when none is named: the book, or with
// --image the image.
const char *default_file(bool image);
// The operand, or default_file(image) where there is none.
std::string file_operand(const std::vector<std::string> &operands, bool image);

using Operands = std::vector<std::string>;

// The commands, each with the settings its options set.
struct NoSettings {};
int dump_command(const NoSettings &settings, const Operands &operands);

struct CheckSettings {
    bool transpositions = false;
};
int check_command(const CheckSettings &settings, const Operands &operands);

struct ConvertSettings {
    std::optional<std::string> output; // the image, RevaZora.hex when not given
};
int convert_command(const ConvertSettings &settings, const Operands &operands);

struct ImportSettings {
    long max_ply = -1; // none
    long min_games = 1;
    bool variations = false;
    bool keep_duplicates = false;
    long min_score = -1; // none
    long min_elo = -1;   // none
    std::vector<std::string> players;
    long jobs = 0; // the cores the process may use
    bool quiet = false;
    std::string output; // standard output when empty
};
int import_command(const ImportSettings &settings, const Operands &operands);

struct MergeSettings {
    std::string output;
};
int merge_command(const MergeSettings &settings, const Operands &operands);

struct FixSettings {
    bool keep_image = false;
    bool diff = false;
    std::string output; // over the book when empty
};
int fix_command(const FixSettings &settings, const Operands &operands);

struct PruneSettings {
    std::string engine;
    long below = 40;
    long min_games = 10;
    bool diff = false;
    std::string output;
    std::optional<std::string> book;
};
int prune_command(const PruneSettings &settings, const Operands &operands);

struct ResultsSettings {
    std::string engine;
    long min_games = 1;
    bool image = false;
    std::optional<std::string> book;
};
int results_command(const ResultsSettings &settings, const Operands &operands);

struct ExportSettings {
    bool image = false;
    std::string format;
    std::size_t max_plies = all_plies;
    bool variations = false;
    bool unique = false;
    std::string cache; // analyse's cache, for the page
    std::string output;
};
int export_command(const ExportSettings &settings, const Operands &operands);

struct ProbeSettings {
    bool image = false;
    std::optional<std::string> book;
    bool by_position = false;
    std::optional<std::string> fen;
};
int probe_command(const ProbeSettings &settings, const Operands &operands);

struct StatsSettings {
    bool image = false;
};
int stats_command(const StatsSettings &settings, const Operands &operands);

struct AnalyseSettings {
    std::string engine;               // empty: stockfish
    std::vector<std::string> options; // NAME=VALUE, as given
    // How far the engine searches a position: --nodes, --depth or
    // --movetime, one kind of them (the last where one is given twice).
    enum class search_by { nodes, depth, movetime };
    search_by search = search_by::nodes;
    long limit = 200000;       // with --nodes the same on every machine
    unsigned limits_given = 0; // a bit for each search_by given, which must be one
    long timeout = 30000;      // milliseconds past the limit
    long max_ply = -1;         // every ply
    long threshold = 100;      // centipawns
    long jobs = 0;             // the cores the process may use, and at most those
    std::string format = "text";
    std::string cache; // empty: the default place
    bool no_cache = false;
    bool quiet = false;
};
int analyse_command(const AnalyseSettings &settings, const Operands &operands);

#endif
