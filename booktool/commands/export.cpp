// booktool export [--image] --format pgn|tree|epd|html [--max-ply N]
// [--variations] [--unique] [-o FILE] [FILE]: the book as a chess program or an
// engine tool reads it, or as a page to explore in a browser.
#include <string>
#include <utility>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/analyse/book_analysis.h"
#include "booktool/lib/analyse/evaluation_cache.h"
#include "booktool/lib/view/book_export.h"
#include "chess/fen.h"
#include "chess/san.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

struct ExportCommandOptions {
    ExportOptions export_options;
    bool image = false;
    std::string path;
    std::string output; // empty: standard output
    std::string cache;  // analyse's cache, for the page
};

bool parse_export_options(const Arguments &arguments, ExportCommandOptions *options,
                          std::string *error)
{
    std::string format;
    for (const Option &option : arguments.options) {
        if (option.name == "--format") {
            format = option.value;
        } else if (option.name == "--max-ply") {
            long max_ply = 0;
            if (!count_option(option, 1, &max_ply, error))
                return false;
            options->export_options.max_plies = static_cast<std::size_t>(max_ply);
        } else if (option.name == "--variations") {
            options->export_options.variations = true;
        } else if (option.name == "--unique") {
            options->export_options.unique = true;
        } else if (option.name == "--cache") {
            options->cache = option.value;
        } else if (option.name == "-o") {
            options->output = option.value;
        } else {
            options->image = true;
        }
    }
    const std::pair<const char *, export_format> formats[] = {{"pgn", export_format::pgn},
                                                              {"tree", export_format::tree},
                                                              {"epd", export_format::epd},
                                                              {"html", export_format::html}};
    bool known = false;
    for (const auto &[word, kind] : formats)
        if (format == word) {
            options->export_options.format = kind;
            known = true;
        }
    if (!known) {
        *error = format.empty() ? "export needs --format pgn, tree, epd or html"
                                : "unknown format '" + format + "'";
        return false;
    }
    if (options->export_options.variations && format != "pgn") {
        *error = "--variations is for --format pgn";
        return false;
    }
    if (options->export_options.unique && format != "epd") {
        *error = "--unique is for --format epd";
        return false;
    }
    if (!options->cache.empty() && format != "html") {
        *error = "--cache is for --format html";
        return false;
    }
    if (arguments.operands.size() > 1) {
        *error = "too many arguments";
        return false;
    }
    options->path = !arguments.operands.empty() ? arguments.operands[0]
                    : options->image            ? image_file_name
                                                : book_file_name;
    if (format == "html" && options->path == "-") {
        // The page is made from the book read twice: its openings, and
        // its bytes for check's findings and stats' figures.
        *error = "--format html reads a file, not standard input";
        return false;
    }
    return true;
}

// What analyse's cache holds of a position, as the page shows it: the
// deepest evaluation kept, by any engine and search.
bool cached_evaluation(EvaluationCache *cache, const Board &board, PageEvaluation *shown)
{
    Evaluation evaluation;
    if (!cache->find_any(epd_position(board), &evaluation))
        return false;
    Score white = evaluation.score;
    if (board.side == black)
        white.value = -white.value;
    shown->score = score_text(white);
    ChessMove best{};
    shown->best = best_move_legal(board, evaluation.best, &best) ? san_text(board, best) : "";
    shown->depth = evaluation.depth;
    return true;
}

} // namespace

int export_command(const Arguments &arguments)
{
    ExportCommandOptions options;
    std::string error;
    if (!parse_export_options(arguments, &options, &error))
        return usage_error(error);
    if (!output_apart(options.output, {input_named(options.path)}))
        return 2;
    std::vector<Opening> openings;
    if (!load_book(options.path, options.image, &openings))
        return 2;

    OutputWriter writer(options.output);
    bool illegal = false;
    StoppedAt stopped = [&](const Opening &opening, std::size_t ply) {
        say_export_stopped(opening, ply);
        illegal = true;
    };
    Input input = input_named(options.path);
    EvaluationCache cache;
    if (!options.cache.empty()) {
        if (kind_of(options.cache) != file_regular || !cache.open(options.cache, &error, true)) {
            say("cannot use the cache " + options.cache + ": " +
                (error.empty() ? "no such file" : error));
            return 2;
        }
        options.export_options.evaluate = [&cache](const Board &board, PageEvaluation *shown) {
            return cached_evaluation(&cache, board, shown);
        };
    }
    if (options.export_options.format == export_format::html) {
        BookInput read;
        if (!read_book_or_image(input, options.image, &read))
            return 2;
        export_page(options.export_options, input.name, std::move(read.data),
                    read.kind.kind == kind_image, openings, &writer, stopped);
    } else {
        export_openings(options.export_options, input.name, openings, &writer, stopped);
    }
    if (!finish_output(writer))
        return 2;
    return illegal ? 1 : 0;
}
