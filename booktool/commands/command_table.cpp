#include "booktool/commands/command_table.h"

#include <cstring>
#include <utility>

#include "booktool/commands/console.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

// An option of a command's row and what it sets in the command's
// settings S, made by the functions below, one for each kind.
template <typename S> struct Bound {
    KnownOption option;
    std::function<void(S &settings, const std::string &value, long number)> set;
};

template <typename S> Bound<S> flag(const char *name, bool S::*field, const char *help)
{
    return {{name, nullptr, help, option_kind::flag},
            [field](S &settings, const std::string &, long) {
                settings.*field = true;
            }};
}

// A whole number from `low` to count_max.
template <typename S, typename T>
Bound<S> count(const char *name, const char *value, long low, T S::*field, const char *help)
{
    return {{name, value, help, option_kind::count, low},
            [field](S &settings, const std::string &, long number) {
                settings.*field = static_cast<T>(number);
            }};
}

// A whole number from `low` to count_max, handed to `set`.
template <typename S>
Bound<S> count_into(const char *name, const char *value, long low, void (*set)(S &, long),
                    const char *help)
{
    return {{name, value, help, option_kind::count, low},
            [set](S &settings, const std::string &, long number) {
                set(settings, number);
            }};
}

template <typename S>
Bound<S> percent(const char *name, const char *value, long S::*field, const char *help)
{
    return {{name, value, help, option_kind::percent},
            [field](S &settings, const std::string &, long number) {
                settings.*field = number;
            }};
}

template <typename S>
Bound<S> value(const char *name, const char *value, std::string S::*field, const char *help)
{
    return {{name, value, help, option_kind::value},
            [field](S &settings, const std::string &text, long) {
                settings.*field = text;
            }};
}

// A value whose absence means something else than any value given (a
// file chosen by --image).
template <typename S>
Bound<S> value(const char *name, const char *value, std::optional<std::string> S::*field,
               const char *help)
{
    return {{name, value, help, option_kind::value},
            [field](S &settings, const std::string &text, long) {
                settings.*field = text;
            }};
}

// One of the words of `words`, "pgn|tree|epd|html".
template <typename S>
Bound<S> choice(const char *name, const char *words, std::string S::*field, const char *help)
{
    return {{name, words, help, option_kind::choice},
            [field](S &settings, const std::string &text, long) {
                settings.*field = text;
            }};
}

template <typename S>
Bound<S> repeated(const char *name, const char *value, std::vector<std::string> S::*field,
                  const char *help)
{
    return {{name, value, help, option_kind::repeated},
            [field](S &settings, const std::string &text, long) {
                (settings.*field).push_back(text);
            }};
}

template <typename S> Bound<S> required(Bound<S> bound)
{
    bound.option.required = true;
    return bound;
}

// A value that names a program, which the completion offers.
template <typename S> Bound<S> program(Bound<S> bound)
{
    bound.option.program = true;
    return bound;
}

using Analyse = AnalyseSettings;

// A command's row: its options, each bound to what it sets, and its
// entry, run on the settings and the operands once both are checked.
template <typename S>
Command row(const char *name, OperandCount operands, const char *help,
            std::vector<Bound<S>> options, int (*entry)(const S &, const Operands &))
{
    Command command{name, operands, help, {}, nullptr};
    std::vector<std::function<void(S &, const std::string &, long)>> setters;
    for (Bound<S> &bound : options) {
        command.options.push_back(bound.option);
        setters.push_back(std::move(bound.set));
    }
    command.run = [name, operands, known = command.options, setters,
                   entry](const Arguments &arguments) {
        S settings;
        std::string error;
        for (const Option &given : arguments.options) {
            long number = 0;
            if (!take_option(known[given.known], given, &number, &error))
                return command_usage_error(name, error);
            setters[given.known](settings, given.value, number);
        }
        error = missing_or_unknown(known, arguments);
        if (error.empty())
            error = operand_fault(operands, arguments.operands.size());
        if (!error.empty())
            return command_usage_error(name, error);
        return entry(settings, arguments.operands);
    };
    return command;
}

const char *const image_help = "read an image (default {image}) as the engine does";

// Built on first use: other files' static tables (the tests') may ask for
// the usage before this file's statics are made.
const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        row("dump", {"[IMAGE]", 0, 1},
            "print the image (default {image}) as a text book that\n"
            "converts back to the same image; exit 2 if it is damaged",
            std::vector<Bound<NoSettings>>{}, dump_command),
        row("check", {"[BOOK]", 0, 1},
            "report what the converter will drop or alter in the book\n"
            "(default {book}), the first illegal move of each\n"
            "opening, openings that repeat others or are their first\n"
            "moves, and notation the image cannot hold; exit 1 with\n"
            "warnings, 2 if unreadable",
            {flag("--transpositions", &CheckSettings::transpositions,
                  "also note openings that reach one position by two move\n"
                  "orders and go on differently from it")},
            check_command),
        row("convert", {"[BOOK]", 0, 1},
            "the image bookconv makes of the book (default {book}),\n"
            "byte for byte, written to {image} or IMAGE; exit 1 if\n"
            "the book holds more openings than an image can count",
            {value("-o", "IMAGE", &ConvertSettings::output,
                   "write IMAGE (replaced only on success), - for standard output")},
            convert_command),
        row("import", {"[FILE.pgn...]", 0, any_number},
            "write the games' lines as a text book (standard input\n"
            "without FILE; zstd, gzip and bzip2 data read as such),\n"
            "with a summary on the error stream; exit 1 if a game was\n"
            "skipped for a fault",
            {count("--max-ply", "N", 1, &ImportSettings::max_ply, "cut every line after N plies"),
             count("--min-games", "K", 1, &ImportSettings::min_games,
                   "keep only the moves that at least K games played"),
             flag("--variations", &ImportSettings::variations, "the variations as lines too"),
             flag("--keep-duplicates", &ImportSettings::keep_duplicates,
                  "keep lines that repeat others or are their first moves"),
             percent("--min-score", "P", &ImportSettings::min_score,
                     "keep only the moves that scored P percent or more\n"
                     "for their side in the finished games through them"),
             count("--min-elo", "N", 0, &ImportSettings::min_elo,
                   "only games whose WhiteElo and BlackElo are both N or more"),
             repeated("--player", "NAME", &ImportSettings::players,
                      "only games NAME played, as White or Black (may be repeated)"),
             count("--jobs", "N", 1, &ImportSettings::jobs,
                   "read on N threads (default: the cores it may use)"),
             flag("-q", &ImportSettings::quiet, "no progress line and no summary"),
             flag("--quiet", &ImportSettings::quiet, "the same as -q"),
             value("-o", "BOOK", &ImportSettings::output,
                   "write BOOK (replaced only on success), not standard output")},
            import_command),
        row("merge", {"BOOK...", 1, any_number, "needs at least one book"},
            "the first book's openings, then the others' that repeat no\n"
            "opening and are the first moves of none",
            {value("-o", "OUT", &MergeSettings::output,
                   "write OUT (replaced only on success), not standard output")},
            merge_command),
        row("fix", {"[BOOK]", 0, 1},
            "mend the book (default {book}) in place where check\n"
            "names a single reading, keeping every other byte; report\n"
            "what is left; exit 1 if findings remain, 2 on an error",
            {flag("--keep-image", &FixSettings::keep_image,
                  "only fixes that keep the image byte for byte"),
             flag("--diff", &FixSettings::diff,
                  "print the changes as a unified diff and write nothing"),
             value("-o", "OUT", &FixSettings::output,
                   "write the fixed book to OUT, not over BOOK")},
            fix_command),
        row("prune", {"GAMES.pgn...", 1, any_number, "needs a PGN file of games"},
            "remove from the book the openings whose line scores below P\n"
            "percent over at least K of NAME's games, as results counts\n"
            "them, with their closing lines; every other byte stays",
            {required(value("--engine", "NAME", &PruneSettings::engine,
                            "the player whose games count (White or Black tag)")),
             percent("--below", "P", &PruneSettings::below,
                     "remove lines scoring below P percent (default 40)"),
             count("--min-games", "K", 1, &PruneSettings::min_games,
                   "over at least K scored games (default 10)"),
             flag("--diff", &PruneSettings::diff,
                  "print the changes as a unified diff and write nothing"),
             value("-o", "OUT", &PruneSettings::output,
                   "write the pruned book to OUT, not over BOOK"),
             value("-f", "BOOK", &PruneSettings::book, "the book (default {book})")},
            prune_command),
        row("results", {"GAMES.pgn...", 1, any_number, "needs a PGN file of games"},
            "how each book line scores in NAME's games, worst first",
            {required(value("--engine", "NAME", &ResultsSettings::engine,
                            "the player whose games count (White or Black tag)")),
             count("--min-games", "K", 1, &ResultsSettings::min_games,
                   "only lines with at least K games"),
             flag("--image", &ResultsSettings::image, image_help),
             value("-f", "BOOK", &ResultsSettings::book, "the book or image (default {book})")},
            results_command),
        row("export", {"[FILE]", 0, 1},
            "the book (default {book}) as PGN, one game an\n"
            "opening, as a tree of moves, as EPD of each last position,\n"
            "or as one HTML page to explore on a board",
            {flag("--image", &ExportSettings::image, image_help),
             required(choice("--format", "pgn|tree|epd|html", &ExportSettings::format,
                             "PGN, a tree of moves, EPD, or an HTML page")),
             count("--max-ply", "N", 1, &ExportSettings::max_plies,
                   "cut every opening after N plies"),
             flag("--variations", &ExportSettings::variations,
                  "PGN: the whole book as one game, its tree as variations"),
             flag("--unique", &ExportSettings::unique,
                  "EPD: each position once, with how many openings end there"),
             value("--cache", "FILE", &ExportSettings::cache,
                   "the page: each position's evaluation as analyse's cache FILE holds it"),
             value("-o", "FILE", &ExportSettings::output,
                   "write FILE (replaced only on success), not standard output")},
            export_command),
        row("probe", {"[MOVE...]", 0, any_number},
            "the book's moves after MOVE... (SAN or e2e4) from the\n"
            "start, or from a position; exit 1 when out of book",
            {flag("--image", &ProbeSettings::image, image_help),
             value("-f", "FILE", &ProbeSettings::book, "the book or image (default {book})"),
             flag("--by-position", &ProbeSettings::by_position,
                  "count openings that reach the position otherwise too"),
             value("--fen", "FEN", &ProbeSettings::fen,
                   "from the position FEN (or an EPD line), every opening\n"
                   "that reaches it counted")},
            probe_command),
        row("stats", {"[FILE]", 0, 1},
            "the book's shape: lengths, first moves, repeats,\n"
            "transpositions, illegal openings, headroom",
            {flag("--image", &StatsSettings::image, image_help)}, stats_command),
        row("analyse", {"[BOOK]", 0, 1},
            "judge every book move (of a text book or an image, default\n"
            "{book}) with a UCI engine: a warning at each move\n"
            "that loses the threshold or more, a note where an opening\n"
            "ends that far from level; exit 1 with warnings",
            {program(value("--engine", "PROGRAM", &Analyse::engine,
                           "the UCI engine (default: stockfish, then /usr/games/stockfish)")),
             repeated("--option", "NAME=VALUE", &Analyse::options,
                      "an engine option, sent as setoption (may be repeated)"),
             count_into<Analyse>(
                 "--nodes", "N", 1,
                 [](Analyse &settings, long nodes) {
                     settings.search = Analyse::search_by::nodes;
                     settings.limit = nodes;
                     settings.limits_given |= 1U << static_cast<unsigned>(settings.search);
                 },
                 "search N nodes a position (the default: 200000)"),
             count_into<Analyse>(
                 "--depth", "N", 1,
                 [](Analyse &settings, long depth) {
                     settings.search = Analyse::search_by::depth;
                     settings.limit = depth;
                     settings.limits_given |= 1U << static_cast<unsigned>(settings.search);
                 },
                 "search to depth N instead"),
             count_into<Analyse>(
                 "--movetime", "MS", 1,
                 [](Analyse &settings, long milliseconds) {
                     settings.search = Analyse::search_by::movetime;
                     settings.limit = milliseconds;
                     settings.limits_given |= 1U << static_cast<unsigned>(settings.search);
                 },
                 "search MS milliseconds a position instead"),
             count("--timeout", "MS", 1, &Analyse::timeout,
                   "kill an engine that has not answered within MS milliseconds\n"
                   "(past --movetime's time; default 30000)"),
             count("--max-ply", "N", 1, &Analyse::max_ply,
                   "judge only the first N plies of each opening"),
             count("--threshold", "CP", 1, &Analyse::threshold,
                   "warn about a move that loses CP centipawns (default 100)"),
             count("--jobs", "N", 1, &Analyse::jobs,
                   "run N engines at once (at most, and by default, the cores\n"
                   "it may use)"),
             choice("--format", "text|epd", &Analyse::format,
                    "warnings, or an EPD line for each position judged"),
             value("--cache", "FILE", &Analyse::cache,
                   "keep evaluations in FILE (default:\n"
                   "$XDG_CACHE_HOME/booktool/evaluations.sqlite)"),
             flag("--no-cache", &Analyse::no_cache, "neither read nor keep evaluations"),
             flag("-q", &Analyse::quiet, "no progress line and no summary"),
             flag("--quiet", &Analyse::quiet, "the same as -q")},
            analyse_command),
    };
    return table;
}

// Usage lines are cut between words to stay within this width.
constexpr std::size_t usage_width = 90;
// Help texts start in this column.
constexpr std::size_t help_column = 26;

// An option that may be left out stands in brackets: "[--max-ply N]", but "--engine NAME". The
// option and its value form one string, which keeps usage_line from parting them at a line's end.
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
    std::string operands = command.operands.shown;
    for (std::size_t start = 0; start < operands.size();) {
        std::size_t space = operands.find(' ', start);
        std::size_t end = space == std::string::npos ? operands.size() : space;
        words.push_back(operands.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// `lead` is "usage: " or as many spaces, so that the commands stand in one column.
std::string usage_line(const Command &command, const std::string &lead)
{
    std::string text = lead + "booktool " + command.name;
    // As long as everything before the first word, so later lines start their words under it: for
    // import, 7 + 9 + 6 = 22 spaces, then the space that precedes each word.
    std::string indent(lead.size() + std::strlen("booktool ") + std::strlen(command.name), ' ');
    std::size_t line_start = 0;
    for (const std::string &word : synopsis_words(command)) {
        // The 1 is the space before the word. The usage of import is 87 characters long after
        // "[--keep-duplicates]"; "[--min-score P]" would make it 87 + 1 + 15 = 103, so it opens a
        // new line. A word is not split, so one wider than the room left after the indent would
        // still run over.
        if (text.size() - line_start + 1 + word.size() > usage_width) {
            text += '\n';
            // Widths are measured from here on, as `text` holds the earlier lines too.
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
    if (*command.operands.shown != '\0')
        text += std::string(" ") + command.operands.shown;
    return text;
}

// The help of the table, which names the default files {book} and
// {image}, with their names.
std::string with_default_names(std::string help)
{
    for (auto [mark, name] : {std::pair<std::string, const char *>{"{book}", default_file(false)},
                              std::pair<std::string, const char *>{"{image}", default_file(true)}})
        for (std::size_t at = help.find(mark); at != std::string::npos; at = help.find(mark, at))
            help.replace(at, mark.size(), name);
    return help;
}

// `label` at `indent`, then `help` from the help column, one line of it
// per line feed; the label on a line of its own when it is too long.
std::string help_entry(std::size_t indent, const std::string &label, const std::string &raw_help)
{
    std::string help = with_default_names(raw_help);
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

// Options are set deeper than the commands, which help_text puts at indent 2. Labels carry no
// brackets here, even for options that may be left out.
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

// The name must match in full and in case; a shortened name finds nothing. The pointer leads into
// the table and need not be freed.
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
    // `text` is empty only before the first command, which therefore gets "usage: "; the others
    // get seven spaces, as do the two fixed lines at the end.
    for (const Command &command : commands())
        text += usage_line(command, text.empty() ? "usage: " : "       ");
    return text + "       booktool --help | --version\n"
                  "       booktool COMMAND --help\n";
}

std::string help_text()
{
    std::string text =
        "booktool " BOOKCONV_VERSION ": looks inside book images, checks, mends and converts text\n"
        "books, brings PGN games into books, merges and prunes books, scores book lines,\n"
        "judges book moves with a chess engine, and shows books\n"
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
    std::string help = with_default_names(command.help);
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

const char *default_file(bool image)
{
    return image ? image_file_name : book_file_name;
}

std::string file_operand(const std::vector<std::string> &operands, bool image)
{
    return operands.empty() ? default_file(image) : operands[0];
}

namespace {

// The words of a choice's value name, "pgn|tree" as "pgn tree".
std::string choice_list(const char *value)
{
    std::string words = value;
    for (char &c : words)
        if (c == '|')
            c = ' ';
    return words;
}

// A command's case of the completion: its options, and the words of each
// of its choices after that option.
std::string completion_case(const Command &command)
{
    std::string options;
    std::string choices;
    for (const KnownOption &option : command.options) {
        options += std::string(option.name) + " ";
        if (option.kind == option_kind::choice)
            choices += std::string("                ") + option.name + ") choices=\"" +
                       choice_list(option.value) + "\" ;;\n";
        if (option.program)
            choices += std::string("                ") + option.name + ") programs=1 ;;\n";
    }
    std::string text = std::string("        ") + command.name + ")\n            options=\"" +
                       options + "--help\"\n";
    if (!choices.empty())
        text += "            case $prev in\n" + choices + "            esac\n";
    return text + "            ;;\n";
}

} // namespace

std::string bash_completion()
{
    std::string names;
    std::string cases;
    for (const Command &command : commands()) {
        names += std::string(command.name) + " ";
        cases += completion_case(command);
    }
    return "# bash completion for booktool: its commands, each command's options, the\n"
           "# words of a choice after its option, programs after one that names a\n"
           "# program, and file names for the rest. Written from booktool's command\n"
           "# table (booktool/commands/command_table.cpp) when booktool is built.\n"
           "_booktool()\n"
           "{\n"
           "    local cur prev options choices programs\n"
           "    cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           names +
           "--help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    options=\"\"\n"
           "    choices=\"\"\n"
           "    programs=\"\"\n"
           "    case ${COMP_WORDS[1]} in\n" +
           cases +
           "    esac\n"
           "    if [[ -n $programs ]]; then\n"
           "        COMPREPLY=($(compgen -c -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    if [[ -n $choices ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _booktool booktool\n";
}
