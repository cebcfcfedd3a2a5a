// booktool's commands, each given the arguments after its name; each
// returns the exit status.
#ifndef BOOKTOOL_COMMANDS_H
#define BOOKTOOL_COMMANDS_H

#include <string>
#include <vector>

int dump_command(const std::vector<std::string> &args);
int check_command(const std::vector<std::string> &args);
int import_command(const std::vector<std::string> &args);
int merge_command(const std::vector<std::string> &args);
int results_command(const std::vector<std::string> &args);
int export_command(const std::vector<std::string> &args);
int probe_command(const std::vector<std::string> &args);
int stats_command(const std::vector<std::string> &args);

#endif
