// booktool: the companion of the converter. It looks inside book images,
// checks text books, brings PGN games into books, merges books and scores
// book lines in an engine's games.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"

namespace {

const char *const help_text =
    "booktool " BOOKCONV_VERSION ": looks inside book images, checks text books, brings PGN\n"
    "games into books, merges books, scores book lines and shows books\n"
    "\n"
    "  booktool dump [IMAGE]   print the image (default RevaZora.hex) as a text book that\n"
    "                          converts back to the same image; exit 1 if it is malformed\n"
    "  booktool check [--transpositions] [BOOK]\n"
    "                          report what the converter will drop or alter in the book\n"
    "                          (default kelvaran.book), the first illegal move of each\n"
    "                          opening, openings that repeat others or are their first\n"
    "                          moves, and notation the image cannot hold; exit 1 with\n"
    "                          warnings, 2 if unreadable\n"
    "      --transpositions    also note openings that reach one position by two move\n"
    "                          orders and go on differently from it\n"
    "  booktool import [OPTION...] [FILE.pgn...]\n"
    "                          write the games' lines as a text book (standard input\n"
    "                          without FILE); exit 1 if a game was skipped\n"
    "      --max-ply N         cut every line after N plies\n"
    "      --min-games K       keep only the moves that K lines share\n"
    "      --variations        the variations as lines too\n"
    "      --keep-duplicates   keep lines that repeat others or are their first moves\n"
    "      -o BOOK             write BOOK (replaced only on success), not standard output\n"
    "  booktool merge [-o OUT] BOOK...\n"
    "                          the first book's openings, then the others' that repeat no\n"
    "                          opening and are the first moves of none\n"
    "  booktool results --engine NAME [OPTION...] GAMES.pgn...\n"
    "                          how each book line scores in NAME's games, worst first\n"
    "      --min-games K       only lines with at least K games\n"
    "      -f BOOK             the book or image (default kelvaran.book)\n"
    "  booktool export [OPTION...] [FILE]\n"
    "                          the book (default kelvaran.book) as PGN, one game an\n"
    "                          opening, as a tree of moves, or as EPD of each last position\n"
    "      --format pgn|tree|epd\n"
    "      --variations        PGN: the whole book as one game, its tree as variations\n"
    "      --max-ply N         cut every opening after N plies\n"
    "  booktool probe [OPTION...] [MOVE...]\n"
    "                          the book's moves after MOVE... (SAN or e2e4) from the\n"
    "                          start; exit 1 when out of book\n"
    "      --by-position       count openings that reach the position otherwise too\n"
    "      -f FILE             the book or image (default kelvaran.book)\n"
    "  booktool stats [--image] [FILE]\n"
    "                          the book's shape: lengths, first moves, repeats,\n"
    "                          transpositions, illegal openings, headroom\n"
    "  --image                 read an image (default RevaZora.hex) as the engine does\n"
    "\n"
    "  A file named - is standard input; -- ends the options.\n"
    "  booktool --help         this text\n"
    "  booktool --version      the version\n";

int run(const std::vector<std::string> &args)
{
    if (args.empty())
        return usage_error("no command");
    const std::string &command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "--version") {
        if (!rest.empty())
            return usage_error("too many arguments");
        return write_result("", command == "--help" ? help_text : "booktool " BOOKCONV_VERSION "\n")
                   ? 0
                   : 2;
    }
    if (command == "dump")
        return dump_command(rest);
    if (command == "check")
        return check_command(rest);
    if (command == "import")
        return import_command(rest);
    if (command == "merge")
        return merge_command(rest);
    if (command == "results")
        return results_command(rest);
    if (command == "export")
        return export_command(rest);
    if (command == "probe")
        return probe_command(rest);
    if (command == "stats")
        return stats_command(rest);
    return usage_error(command[0] == '-' ? "unknown option '" + command + "'"
                                         : "unknown command '" + command + "'");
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
        std::fprintf(stderr, "booktool: out of memory\n");
        return 2;
    }
}
