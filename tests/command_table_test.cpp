// The command table is the one list of booktool's commands and options:
// the usage, the help, the dispatch and the bash completion come from it.
// The completion the build wrote (and installs) is run in bash here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "tests/sandbox.h"

namespace {

using Words = std::set<std::string>;

// What the completion offers after `words` (the words typed so far, the
// last being the one completed), as bash runs it.
Words completion_offers(const std::vector<std::string> &words)
{
    Sandbox box;
    std::string script = "source '" BASH_COMPLETION "'\nCOMP_WORDS=(";
    for (const std::string &word : words)
        script += "'" + word + "' ";
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_booktool\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    write_file(box.path("complete.sh"), script);
    RunResult result = box.run({"/bin/bash", box.path("complete.sh")});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    Words offered;
    std::istringstream lines(result.out);
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            offered.insert(word);
    return offered;
}

TEST(CommandTable, CompletionOffersTheTablesCommands)
{
    Words commands = {"--help", "--version"};
    for (const Command &command : command_table())
        commands.insert(command.name);
    EXPECT_EQ(completion_offers({"booktool", ""}), commands);
}

TEST(CommandTable, CompletionOffersEachCommandsOptions)
{
    for (const Command &command : command_table()) {
        SCOPED_TRACE(command.name);
        Words options = {"--help"};
        for (const KnownOption &option : command.options)
            options.insert(option.name);
        EXPECT_EQ(completion_offers({"booktool", command.name, "-"}), options);
    }
}

// After an option that takes one of some words, those words.
TEST(CommandTable, CompletionOffersTheWordsOfAChoice)
{
    for (const Command &command : command_table()) {
        for (const KnownOption &option : command.options) {
            if (option.kind != option_kind::choice)
                continue;
            SCOPED_TRACE(std::string(command.name) + " " + option.name);
            Words words;
            std::istringstream all(std::string(option.value));
            for (std::string word; std::getline(all, word, '|');)
                words.insert(word);
            EXPECT_EQ(completion_offers({"booktool", command.name, option.name, ""}), words);
            std::string start = words.rbegin()->substr(0, 1);
            Words starting;
            for (const std::string &word : words)
                if (word.compare(0, 1, start) == 0)
                    starting.insert(word);
            EXPECT_EQ(completion_offers({"booktool", command.name, option.name, start}), starting);
        }
    }
}

TEST(CommandTable, CompletionIsTheTables)
{
    EXPECT_EQ(read_file(BASH_COMPLETION), bash_completion());
}

// A usage error in a command names the command and says where its help
// is, in two lines, not the usage of every command.
TEST(CommandTable, EveryCommandNamesItselfInAUsageError)
{
    for (const Command &command : command_table()) {
        SCOPED_TRACE(command.name);
        Sandbox box;
        RunResult result = box.run(booktool_command({command.name, "--no-such"}));
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usage_error_of(command.name, "unknown option '--no-such'"));
    }
}

TEST(CommandTable, UsageAndHelpNameEveryCommandAndOption)
{
    std::string usage = usage_text();
    std::string help = help_text();
    // The table names the default files {book} and {image}.
    EXPECT_EQ(help.find('{'), std::string::npos) << "a default file not named";
    EXPECT_NE(help.find(std::string("(default ") + default_file(false) + ")"), std::string::npos);
    for (const Command &command : command_table()) {
        SCOPED_TRACE(command.name);
        EXPECT_NE(usage.find(std::string("booktool ") + command.name + " "), std::string::npos);
        EXPECT_NE(help.find(std::string("booktool ") + command.name), std::string::npos);
        std::string own = command_help(command);
        for (const KnownOption &option : command.options) {
            EXPECT_NE(usage.find(option.name), std::string::npos) << option.name;
            EXPECT_NE(own.find(std::string("      ") + option.name), std::string::npos)
                << option.name;
        }
    }
    for (std::size_t start = 0; start < usage.size();) {
        std::size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 90u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

// The options that the manual's synopsis names for each command: its
// words that start with a dash ("\\-\\-max\\-ply" read as "--max-ply"), up
// to the next command's.
std::map<std::string, Words> manual_synopsis_options()
{
    std::ifstream manual(BOOKTOOL_MANUAL);
    EXPECT_TRUE(manual) << "cannot read " BOOKTOOL_MANUAL;
    std::map<std::string, Words> options;
    std::string command;
    bool in_synopsis = false;
    for (std::string line; std::getline(manual, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_synopsis = line == ".SH SYNOPSIS";
            continue;
        }
        if (!in_synopsis)
            continue;
        if (line == ".B booktool") {
            command.clear(); // --help, --version: no command's
            continue;
        }
        if (line.rfind(".B booktool ", 0) == 0) {
            command = line.substr(std::strlen(".B booktool "));
            options[command];
            continue;
        }
        std::string words;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line.compare(i, 2, "\\-") == 0)
                words += '-', ++i;
            else
                words += line[i] == '"' ? ' ' : line[i];
        std::istringstream split(words);
        for (std::string word; split >> word;)
            if (word[0] == '-' && word != "--" && !command.empty())
                options[command].insert(word);
    }
    return options;
}

// The manual's synopsis names each command's options, all of them and
// only them, as the table has them.
TEST(CommandTable, TheManualsSynopsisNamesEveryOption)
{
    std::map<std::string, Words> manual = manual_synopsis_options();
    for (const Command &command : command_table()) {
        SCOPED_TRACE(command.name);
        Words table;
        for (const KnownOption &option : command.options)
            table.insert(option.name);
        EXPECT_EQ(manual[command.name], table);
    }
}

// Each command answers --help with its own help, from the table.
TEST(CommandTable, EveryCommandTakesHelp)
{
    for (const Command &command : command_table()) {
        SCOPED_TRACE(command.name);
        Sandbox box;
        RunResult result = box.run(booktool_command({command.name, "--help"}));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, command_help(command));
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
