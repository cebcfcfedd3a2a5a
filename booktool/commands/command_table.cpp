#include "booktool/commands/command_table.h"

#include <cstring>

namespace {

const char *const image_help = "read an image (default RevaZora.hex) as the engine does";

// Built on first use: other files' static tables (the tests') may ask for
// the usage before this file's statics are made.
const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        {"dump",
         "[IMAGE]",
         "print the image (default RevaZora.hex) as a text book that\n"
         "converts back to the same image; exit 1 if it is malformed",
         {},
         dump_command},
        {"check",
         "[BOOK]",
         "report what the converter will drop or alter in the book\n"
         "(default kelvaran.book), the first illegal move of each\n"
         "opening, openings that repeat others or are their first\n"
         "moves, and notation the image cannot hold; exit 1 with\n"
         "warnings, 2 if unreadable",
         {{"--transpositions", nullptr,
           "also note openings that reach one position by two move\n"
           "orders and go on differently from it"}},
         check_command},
        {"convert",
         "[BOOK]",
         "the image bookconv makes of the book (default kelvaran.book),\n"
         "byte for byte, written to RevaZora.hex or IMAGE; exit 1 if\n"
         "the book holds more openings than an image can count",
         {{"-o", "IMAGE", "write IMAGE (replaced only on success), - for standard output"}},
         convert_command},
        {"import",
         "[FILE.pgn...]",
         "write the games' lines as a text book (standard input\n"
         "without FILE; zstd, gzip and bzip2 data read as such),\n"
         "with a summary on the error stream; exit 1 if a game was\n"
         "skipped for a fault",
         {{"--max-ply", "N", "cut every line after N plies"},
          {"--min-games", "K", "keep only the moves that K lines share"},
          {"--variations", nullptr, "the variations as lines too"},
          {"--keep-duplicates", nullptr, "keep lines that repeat others or are their first moves"},
          {"--min-score", "P",
           "keep only the moves that scored P percent or more\n"
           "for their side in the finished games through them"},
          {"--min-elo", "N", "only games whose WhiteElo and BlackElo are both N or more"},
          {"--player", "NAME", "only games NAME played, as White or Black (may be repeated)"},
          {"--jobs", "N", "read on N threads (default: the cores it may use)"},
          {"-q", nullptr, "no progress line and no summary"},
          {"--quiet", nullptr, "the same as -q"},
          {"-o", "BOOK", "write BOOK (replaced only on success), not standard output"}},
         import_command},
        {"merge",
         "BOOK...",
         "the first book's openings, then the others' that repeat no\n"
         "opening and are the first moves of none",
         {{"-o", "OUT", "write OUT (replaced only on success), not standard output"}},
         merge_command},
        {"fix",
         "[BOOK]",
         "mend the book (default kelvaran.book) in place where check\n"
         "names a single reading, keeping every other byte; report\n"
         "what is left; exit 1 if findings remain, 2 on an error",
         {{"--keep-image", nullptr, "only fixes that keep the image byte for byte"},
          {"--diff", nullptr, "print the changes as a unified diff and write nothing"},
          {"-o", "OUT", "write the fixed book to OUT, not over BOOK"}},
         fix_command},
        {"prune",
         "GAMES.pgn...",
         "remove from the book the openings whose line scores below P\n"
         "percent over at least K of NAME's games, as results counts\n"
         "them, with their closing lines; every other byte stays",
         {{"--engine", "NAME", "the player whose games count (White or Black tag)", true},
          {"--below", "P", "remove lines scoring below P percent (default 40)"},
          {"--min-games", "K", "over at least K games (default 10)"},
          {"--diff", nullptr, "print the changes as a unified diff and write nothing"},
          {"-o", "OUT", "write the pruned book to OUT, not over BOOK"},
          {"-f", "BOOK", "the book (default kelvaran.book)"}},
         prune_command},
        {"results",
         "GAMES.pgn...",
         "how each book line scores in NAME's games, worst first",
         {{"--engine", "NAME", "the player whose games count (White or Black tag)", true},
          {"--min-games", "K", "only lines with at least K games"},
          {"--image", nullptr, image_help},
          {"-f", "BOOK", "the book or image (default kelvaran.book)"}},
         results_command},
        {"export",
         "[FILE]",
         "the book (default kelvaran.book) as PGN, one game an\n"
         "opening, as a tree of moves, as EPD of each last position,\n"
         "or as one HTML page to explore on a board",
         {{"--image", nullptr, image_help},
          {"--format", "pgn|tree|epd|html", "PGN, a tree of moves, EPD, or an HTML page", true},
          {"--max-ply", "N", "cut every opening after N plies"},
          {"--variations", nullptr, "PGN: the whole book as one game, its tree as variations"},
          {"--unique", nullptr, "EPD: each position once, with how many openings end there"},
          {"--cache", "FILE",
           "the page: each position's evaluation as analyse's cache FILE holds it"},
          {"-o", "FILE", "write FILE (replaced only on success), not standard output"}},
         export_command},
        {"probe",
         "[MOVE...]",
         "the book's moves after MOVE... (SAN or e2e4) from the\n"
         "start, or from a position; exit 1 when out of book",
         {{"--image", nullptr, image_help},
          {"-f", "FILE", "the book or image (default kelvaran.book)"},
          {"--by-position", nullptr, "count openings that reach the position otherwise too"},
          {"--fen", "FEN",
           "from the position FEN (or an EPD line), every opening\n"
           "that reaches it counted"}},
         probe_command},
        {"stats",
         "[FILE]",
         "the book's shape: lengths, first moves, repeats,\n"
         "transpositions, illegal openings, headroom",
         {{"--image", nullptr, image_help}},
         stats_command},
        {"analyse",
         "[BOOK]",
         "judge every book move (of a text book or an image, default\n"
         "kelvaran.book) with a UCI engine: a warning at each move\n"
         "that loses the threshold or more, a note where an opening\n"
         "ends that far from level; exit 1 with warnings",
         {{"--engine", "PROGRAM", "the UCI engine (default: stockfish, then /usr/games/stockfish)"},
          {"--option", "NAME=VALUE", "an engine option, sent as setoption (may be repeated)"},
          {"--nodes", "N", "search N nodes a position (the default: 200000)"},
          {"--depth", "N", "search to depth N instead"},
          {"--movetime", "MS", "search MS milliseconds a position instead"},
          {"--timeout", "MS",
           "kill an engine that has not answered MS milliseconds\n"
           "past its limit (default 30000)"},
          {"--max-ply", "N", "judge only the first N plies of each opening"},
          {"--threshold", "CP", "warn about a move that loses CP centipawns (default 100)"},
          {"--jobs", "N", "run N engines at once (default: the cores it may use)"},
          {"--format", "text|epd", "warnings, or an EPD line for each position judged"},
          {"--cache", "FILE",
           "keep evaluations in FILE (default:\n"
           "$XDG_CACHE_HOME/booktool/evaluations.sqlite)"},
          {"--no-cache", nullptr, "neither read nor keep evaluations"},
          {"-q", nullptr, "no progress line and no summary"},
          {"--quiet", nullptr, "the same as -q"}},
         analyse_command},
    };
    return table;
}

// Usage lines are cut between words to stay within this width.
constexpr std::size_t usage_width = 90;
// Help texts start in this column.
constexpr std::size_t help_column = 26;

std::string option_usage(const KnownOption &option)
{
    std::string text = option.name;
    if (option.value != nullptr)
        text += std::string(" ") + option.value;
    return option.required ? text : "[" + text + "]";
}

// The words of a command's synopsis after its name: its options as the
// table orders them, then its operands.
std::vector<std::string> synopsis_words(const Command &command)
{
    std::vector<std::string> words;
    for (const KnownOption &option : command.options)
        words.push_back(option_usage(option));
    std::string operands = command.operands;
    for (std::size_t start = 0; start < operands.size();) {
        std::size_t space = operands.find(' ', start);
        std::size_t end = space == std::string::npos ? operands.size() : space;
        words.push_back(operands.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string usage_line(const Command &command, const std::string &lead)
{
    std::string text = lead + "booktool " + command.name;
    std::string indent(lead.size() + std::strlen("booktool ") + std::strlen(command.name), ' ');
    std::size_t line_start = 0;
    for (const std::string &word : synopsis_words(command)) {
        if (text.size() - line_start + 1 + word.size() > usage_width) {
            text += '\n';
            line_start = text.size();
            text += indent;
        }
        text += ' ' + word;
    }
    return text + "\n";
}

// The help's name for a command: its required options, then its others
// in full where there is one, or "[OPTION...]", then its operands.
std::string help_synopsis(const Command &command)
{
    std::string text = std::string("booktool ") + command.name;
    std::size_t optional = 0;
    for (const KnownOption &option : command.options)
        optional += option.required ? 0 : 1;
    for (const KnownOption &option : command.options)
        if (option.required || optional == 1)
            text += " " + option_usage(option);
    if (optional > 1)
        text += " [OPTION...]";
    if (*command.operands != '\0')
        text += std::string(" ") + command.operands;
    return text;
}

// `label` at `indent`, then `help` from the help column, one line of it
// per line feed; the label on a line of its own when it is too long.
std::string help_entry(std::size_t indent, const std::string &label, const std::string &help)
{
    std::string text(indent, ' ');
    text += label;
    bool first = true;
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = help.find('\n', start);
        if (end == std::string::npos)
            end = help.size();
        if (first && text.size() + 1 < help_column)
            text.append(help_column - text.size(), ' ');
        else
            text += "\n" + std::string(help_column, ' ');
        text += help.substr(start, end - start);
        first = false;
        start = end + 1;
    }
    return text + "\n";
}

std::string options_help(const Command &command)
{
    std::string text;
    for (const KnownOption &option : command.options) {
        std::string label = option.name;
        if (option.value != nullptr)
            label += std::string(" ") + option.value;
        text += help_entry(6, label, option.help);
    }
    return text;
}

} // namespace

const std::vector<Command> &command_table()
{
    return commands();
}

const Command *find_command(const std::string &name)
{
    for (const Command &command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string usage_text()
{
    std::string text;
    for (const Command &command : commands())
        text += usage_line(command, text.empty() ? "usage: " : "       ");
    return text + "       booktool --help | --version\n"
                  "       booktool COMMAND --help\n";
}

std::string help_text()
{
    std::string text =
        "booktool " BOOKCONV_VERSION ": looks inside book images, checks and converts text books,\n"
        "brings PGN games into books, merges, mends and prunes books, scores book lines and shows\n"
        "books\n"
        "\n";
    for (const Command &command : commands())
        text += help_entry(2, help_synopsis(command), command.help) + options_help(command);
    return text + "\n"
                  "  A file named - is standard input; -- ends the options.\n"
                  "  booktool --help         this text\n"
                  "  booktool --version      the version\n"
                  "  booktool COMMAND --help that command alone\n";
}

std::string command_help(const Command &command)
{
    std::string text = usage_line(command, "usage: ") + "\n";
    std::string help = command.help;
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = help.find('\n', start);
        if (end == std::string::npos)
            end = help.size();
        text += "  " + help.substr(start, end - start) + "\n";
        start = end + 1;
    }
    if (!command.options.empty())
        text += "\n" + options_help(command);
    return text;
}
