#include "booktool/lib/view/book_export.h"

#include <unordered_map>
#include <utility>

#include "booktool/lib/check/book_check.h"
#include "booktool/lib/view/book_stats.h"
#include "booktool/lib/view/html_page.h"
#include "booktool/lib/view/move_tree.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/pgn_writer.h"
#include "chess/san.h"

namespace {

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
        for (const std::string &word :
             comment_words(stopped_comment(opening, replayed.illegal_ply)))
            text.word(word);
    std::string result = result_of_position(board);
    text.word(result);
    return seven_tag_roster(opening.place, result) + text.finish() + "\n";
}

// The tree of all openings, as a tree of moves or one PGN game.
void export_tree(const ExportOptions &options, const std::string &name,
                 const std::vector<Opening> &openings, OutputWriter *writer,
                 const StoppedAt &stopped)
{
    std::vector<StoppedOpening> illegal;
    MoveTree moves(openings, options.max_plies, &illegal);
    for (const StoppedOpening &opening : illegal)
        stopped(openings[opening.opening], opening.ply);
    if (options.format == export_format::tree) {
        write_tree(moves, writer);
        return;
    }
    std::string result = result_of_position(main_line_end(moves));
    writer->put(seven_tag_roster(name, result));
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
                OutputWriter *writer, const StoppedAt &stopped)
{
    std::unordered_map<std::string, std::size_t> ending; // openings ending at each position
    std::vector<std::pair<const std::string *, std::size_t>> order; // and the first of them
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const Opening &opening = openings[index];
        Replayed replayed = replay_opening(opening, options.max_plies);
        if (!replayed.legal)
            stopped(opening, replayed.illegal_ply);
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

void export_openings(const ExportOptions &options, const std::string &name,
                     const std::vector<Opening> &openings, OutputWriter *writer,
                     const StoppedAt &stopped)
{
    if (options.format == export_format::tree || options.variations) {
        export_tree(options, name, openings, writer, stopped);
        return;
    }
    if (options.format == export_format::epd) {
        export_epd(options, openings, writer, stopped);
        return;
    }
    for (const Opening &opening : openings) {
        Replayed replayed = replay_opening(opening, options.max_plies);
        if (!replayed.legal)
            stopped(opening, replayed.illegal_ply);
        writer->put(pgn_game(opening, replayed));
    }
}

void export_page(const ExportOptions &options, const std::string &name,
                 std::vector<unsigned char> data, bool image, const std::vector<Opening> &openings,
                 OutputWriter *writer, const StoppedAt &stopped)
{
    std::vector<Diagnostic> findings;
    if (image) {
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
    book.name = name;
    book.openings = &openings;
    book.max_plies = options.max_plies;
    book.figures = &figures;
    book.findings = &findings;
    book.evaluate = options.evaluate;
    std::vector<StoppedOpening> illegal;
    writer->put(html_page(book, &illegal));
    for (const StoppedOpening &opening : illegal)
        stopped(openings[opening.opening], opening.ply);
}
