// booktool export [--image] --format pgn|tree|epd|html [--max-ply N]
// [--variations] [--unique] [-o FILE] [FILE]: the book as a chess program or an
// engine tool reads it, or as a page to explore in a browser.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/check/book_check.h"
#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/view/html_page.h"
#include "booktool/lib/view/move_tree.h"
#include "booktool/lib/book/openings.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/pgn_writer.h"
#include "chess/san.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

struct ExportOptions {
    std::string format;
    std::size_t max_plies = all_plies;
    bool variations = false;
    bool unique = false;
    bool image = false;
    std::string path;
    std::string output; // empty: standard output
};

void warn_illegal(const Opening &opening, std::size_t ply)
{
    if (opening.words[ply] == 0)
        std::fprintf(stderr,
                     "%s: warning: ply %zu names no two squares: stored as 0, which ends this "
                     "opening's run; exported up to the move before it\n",
                     opening.place.c_str(), ply + 1);
    else
        std::fprintf(stderr,
                     "%s: warning: illegal move %s (ply %zu): exported up to the move before it\n",
                     opening.place.c_str(), move_text(opening.words[ply]).c_str(), ply + 1);
}

// One game: the opening's moves, and a comment where an illegal one
// stopped them.
std::string pgn_game(const Opening &opening, const Replayed &replayed)
{
    MovetextWriter text;
    for (const std::string &word : pgn_comment_words(opening_name(opening)))
        text.word(word);
    Board board;
    set_start_position(&board);
    for (std::size_t ply = 0; ply < replayed.moves.size(); ++ply) {
        if (ply % 2 == 0)
            text.word(move_number(ply, false));
        const ChessMove &move = replayed.moves[ply];
        Board before = board;
        make_move(&board, move);
        text.word(san_text(before, move, gives_check(board, move)));
    }
    if (!replayed.legal)
        text.word(stopped_comment(opening, replayed.illegal_ply));
    std::string result = result_of_position(board);
    text.word(result);
    return seven_tag_roster(opening.place, result) + text.finish() + "\n";
}

bool parse_export_options(const Arguments &arguments, ExportOptions *options, std::string *error)
{
    for (const Option &option : arguments.options) {
        if (option.name == "--format") {
            options->format = option.value;
        } else if (option.name == "--max-ply") {
            long max_ply = 0;
            if (!count_option(option, 1, &max_ply, error))
                return false;
            options->max_plies = static_cast<std::size_t>(max_ply);
        } else if (option.name == "--variations") {
            options->variations = true;
        } else if (option.name == "--unique") {
            options->unique = true;
        } else if (option.name == "-o") {
            options->output = option.value;
        } else {
            options->image = true;
        }
    }
    if (options->format != "pgn" && options->format != "tree" && options->format != "epd" &&
        options->format != "html") {
        *error = options->format.empty() ? "export needs --format pgn, tree, epd or html"
                                         : "unknown format '" + options->format + "'";
        return false;
    }
    if (options->variations && options->format != "pgn") {
        *error = "--variations is for --format pgn";
        return false;
    }
    if (options->unique && options->format != "epd") {
        *error = "--unique is for --format epd";
        return false;
    }
    if (arguments.operands.size() > 1) {
        *error = "too many arguments";
        return false;
    }
    options->path = !arguments.operands.empty() ? arguments.operands[0]
                    : options->image            ? image_file_name
                                                : book_file_name;
    if (options->format == "html" && options->path == "-") {
        // The page is made from the book read twice: its openings, and
        // its bytes for check's findings and stats' figures.
        *error = "--format html reads a file, not standard input";
        return false;
    }
    return true;
}

// The page: the openings, with check's findings and stats' figures of
// the same book (of an image, the figures of its openings as a book).
bool export_html(const ExportOptions &options, const std::vector<Opening> &openings,
                 OutputWriter *writer, bool *illegal)
{
    Input input = input_named(options.path);
    BookInput read;
    if (!read_book_or_image(input, options.image, &read))
        return false;
    std::vector<unsigned char> &data = read.data;
    std::vector<Diagnostic> findings;
    if (read.kind.kind == kind_image) {
        std::vector<image_run> runs;
        ImageFault fault;
        parse_book_image(data.data(), data.size(), &runs, &fault);
        std::string book = book_text_of_runs(runs);
        data.assign(book.begin(), book.end());
    } else {
        CheckSummary summary;
        check_book(data.data(), data.size(), &findings, &summary);
    }
    BookFigures figures = book_figures(data.data(), data.size());
    std::vector<unsigned char>().swap(data); // let go before the page is made
    PageBook book;
    book.name = input.name;
    book.openings = &openings;
    book.max_plies = options.max_plies;
    book.figures = &figures;
    book.findings = &findings;
    std::vector<StoppedOpening> stopped;
    writer->put(html_page(book, &stopped));
    for (const StoppedOpening &opening : stopped)
        warn_illegal(openings[opening.opening], opening.ply);
    *illegal = !stopped.empty();
    return true;
}

// The tree of all openings, as a tree of moves or one PGN game.
void export_tree(const ExportOptions &options, const std::vector<Opening> &openings,
                 OutputWriter *writer, bool *illegal)
{
    std::vector<StoppedOpening> stopped;
    MoveTree moves(openings, options.max_plies, &stopped);
    for (const StoppedOpening &opening : stopped)
        warn_illegal(openings[opening.opening], opening.ply);
    *illegal = !stopped.empty();
    if (options.format == "tree") {
        write_tree(moves, writer);
        return;
    }
    std::string result = result_of_position(main_line_end(moves));
    writer->put(seven_tag_roster(input_named(options.path).name, result));
    MovetextWriter text;
    write_variations(moves, &text, writer);
    text.word(result);
    writer->put(text.finish());
    writer->put("\n");
}

// Each opening's last position (after the cut) as EPD, or with
// `unique` each position once, where the book first ends an opening
// there, its id naming that opening and how many more end there.
void export_epd(const ExportOptions &options, const std::vector<Opening> &openings,
                OutputWriter *writer, bool *illegal)
{
    std::unordered_map<std::string, std::size_t> ending; // openings ending at each position
    std::vector<std::pair<const std::string *, std::size_t>> order; // and the first of them
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const Opening &opening = openings[index];
        Replayed replayed = replay_opening(opening, options.max_plies);
        if (!replayed.legal) {
            warn_illegal(opening, replayed.illegal_ply);
            *illegal = true;
        }
        std::string epd = epd_position(replayed.board);
        if (!options.unique) {
            writer->put(epd + " id " + pgn_string(opening.place) + ";\n");
            continue;
        }
        auto found = ending.emplace(std::move(epd), 0);
        if (found.second)
            order.emplace_back(&found.first->first, index);
        ++found.first->second;
    }
    for (const auto &position : order) {
        std::string id = openings[position.second].place;
        std::size_t more = ending[*position.first] - 1;
        if (more > 0)
            id += " and " + std::to_string(more) + " more";
        writer->put(*position.first + " id " + pgn_string(id) + ";\n");
    }
}

} // namespace

int export_command(const Arguments &arguments)
{
    ExportOptions options;
    std::string error;
    if (!parse_export_options(arguments, &options, &error))
        return usage_error(error);
    std::vector<Opening> openings;
    if (!load_book(options.path, options.image, &openings))
        return 2;

    // Written as it is made: the PGN of a large book runs to tens of MB.
    OutputWriter writer(options.output);
    bool illegal = false;
    if (options.format == "html") {
        if (!export_html(options, openings, &writer, &illegal))
            return 2;
    } else if (options.format == "tree" || options.variations) {
        export_tree(options, openings, &writer, &illegal);
    } else if (options.format == "epd") {
        export_epd(options, openings, &writer, &illegal);
    } else {
        for (const Opening &opening : openings) {
            Replayed replayed = replay_opening(opening, options.max_plies);
            if (!replayed.legal) {
                warn_illegal(opening, replayed.illegal_ply);
                illegal = true;
            }
            writer.put(pgn_game(opening, replayed));
        }
    }
    if (!finish_output(writer))
        return 2;
    return illegal ? 1 : 0;
}
