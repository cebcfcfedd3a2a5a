// booktool's commands: one table, from which dispatch, the usage, the
// help and (checked by a test) the bash completion come.
#ifndef BOOKTOOL_COMMAND_TABLE_H
#define BOOKTOOL_COMMAND_TABLE_H

#include <string>
#include <vector>

#include "booktool/lib/base/args.h"

struct Command {
    const char *name;
    const char *operands; // as the usage shows them: "[BOOK]", "GAMES.pgn..."
    const char *help;     // what it does, lines joined by line feeds
    std::vector<KnownOption> options;
    // Runs the command on its arguments, parsed by its options; returns
    // the exit status.
    int (*entry)(const Arguments &arguments);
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

// The commands, each given its parsed arguments.
int dump_command(const Arguments &arguments);
int check_command(const Arguments &arguments);
int convert_command(const Arguments &arguments);
int import_command(const Arguments &arguments);
int merge_command(const Arguments &arguments);
int fix_command(const Arguments &arguments);
int prune_command(const Arguments &arguments);
int results_command(const Arguments &arguments);
int export_command(const Arguments &arguments);
int probe_command(const Arguments &arguments);
int stats_command(const Arguments &arguments);
int analyse_command(const Arguments &arguments);

#endif
