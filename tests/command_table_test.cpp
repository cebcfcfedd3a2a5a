// The command table is the one list of booktool's commands and options:
// the usage, the help and the dispatch come from it, and the bash
// completion, which is written by hand, must offer exactly what it holds.
#include <gtest/gtest.h>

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

TEST(CommandTable, UsageAndHelpNameEveryCommandAndOption)
{
    std::string usage = usage_text();
    std::string help = help_text();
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
