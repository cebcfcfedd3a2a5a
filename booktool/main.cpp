// booktool: the companion of the converter. It looks inside book images,
// checks text books, brings PGN games into books, merges books, scores
// book lines in an engine's games and shows books as a chess player sees
// them. Its commands come from one table (commands/command_table.h).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/base/files.h"

namespace {

// Whether the arguments ask for help: "--help" before any "--".
bool asks_for_help(const std::vector<std::string> &args)
{
    for (const std::string &arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help")
            return true;
    }
    return false;
}

int run(const std::vector<std::string> &args)
{
    if (args.empty())
        return usage_error("no command");
    const std::string &name = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (name == "--help" || name == "--version") {
        if (!rest.empty())
            return usage_error("too many arguments");
        return write_result("", name == "--help" ? help_text() : "booktool " BOOKCONV_VERSION "\n")
                   ? 0
                   : 2;
    }
    const Command *command = find_command(name);
    if (command == nullptr)
        return usage_error(name[0] == '-' ? "unknown option '" + name + "'"
                                          : "unknown command '" + name + "'");
    if (asks_for_help(rest))
        return write_result("", command_help(*command)) ? 0 : 2;
    Arguments arguments;
    std::string error;
    if (!parse_arguments(rest, command->options, &arguments, &error))
        return command_usage_error(command->name, error);
    return command->run(arguments);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Books and reports are written byte for byte, line feeds as they are,
    // so that a book written here converts as one written elsewhere.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    try {
        return run(command_line_arguments(argc, argv));
    } catch (const std::bad_alloc &) {
        say("out of memory");
        return 2;
    }
}
