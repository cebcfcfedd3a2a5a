// booktool export [--image] --format pgn|tree|epd|html [--max-ply N]
// [--variations] [--unique] [--cache FILE] [-o FILE] [FILE]: the book as a
// chess program or an engine tool reads it, or as a page to explore in a
// browser.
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

namespace {

// What the options ask of the export, or what is wrong with them: the
// format is one of the row's words.
std::string export_options(const ExportSettings &settings, const std::string &path,
                           ExportOptions *options)
{
    const std::pair<const char *, export_format> formats[] = {{"pgn", export_format::pgn},
                                                              {"tree", export_format::tree},
                                                              {"epd", export_format::epd},
                                                              {"html", export_format::html}};
    for (const auto &[word, kind] : formats)
        if (settings.format == word)
            options->format = kind;
    options->max_plies = settings.max_plies;
    options->variations = settings.variations;
    options->unique = settings.unique;
    if (options->variations && options->format != export_format::pgn)
        return "--variations is for --format pgn";
    if (options->unique && options->format != export_format::epd)
        return "--unique is for --format epd";
    if (!settings.cache.empty() && options->format != export_format::html)
        return "--cache is for --format html";
    // The page is made from the book read twice: its openings, and its
    // bytes for check's findings and stats' figures.
    if (options->format == export_format::html && path == "-")
        return "--format html reads a file, not standard input";
    return "";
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

int export_command(const ExportSettings &settings, const Operands &operands)
{
    std::string path = file_operand(operands, settings.image);
    ExportOptions options;
    std::string error = export_options(settings, path, &options);
    if (!error.empty())
        return command_usage_error("export", error);
    // The cache is read too: the page never takes its place.
    std::vector<Input> inputs = {input_named(path)};
    if (!settings.cache.empty())
        inputs.push_back(input_named(settings.cache));
    if (!output_apart(settings.output, inputs))
        return 2;
    std::vector<Opening> openings;
    if (!load_book(path, settings.image, &openings))
        return 2;

    OutputWriter writer(settings.output);
    bool illegal = false;
    StoppedAt stopped = [&](const Opening &opening, std::size_t ply) {
        say_export_stopped(opening, ply);
        illegal = true;
    };
    Input input = input_named(path);
    EvaluationCache cache;
    if (!settings.cache.empty()) {
        file_kind kind = kind_of(settings.cache);
        if (kind == file_directory)
            error = "it is a directory";
        else if (kind == file_device)
            error = "it is not a regular file";
        if (kind != file_regular || !cache.open(settings.cache, &error, true)) {
            say("cannot use the cache " + settings.cache + ": " +
                (error.empty() ? "no such file" : error));
            return 2;
        }
        options.evaluate = [&cache](const Board &board, PageEvaluation *shown) {
            return cached_evaluation(&cache, board, shown);
        };
    }
    if (options.format == export_format::html) {
        BookInput read;
        if (!read_book_or_image(input, settings.image, &read))
            return 2;
        export_page(options, input.name, std::move(read.data), read.kind.kind == kind_image,
                    openings, &writer, stopped);
    } else {
        export_openings(options, input.name, openings, &writer, stopped);
    }
    if (!finish_output(writer))
        return 2;
    return illegal ? 1 : 0;
}
