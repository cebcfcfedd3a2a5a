// booktool probe [--image] [-f FILE] [--by-position] [MOVE...]: what the
// book holds after a sequence of moves from the start.
#include <cstdio>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/view/book_probe.h"
#include "booktool/lib/base/columns.h"
#include "booktool/lib/book/openings.h"
#include "chess/notation.h"
#include "chess/position_key.h"
#include "chess/san.h"
#include "src/book_reader.h"
#include "src/book_writer.h"

namespace {

// A pawn's move to the last rank written as its two squares only (b7a8),
// as the image stores it and dump prints it.
bool bare_coordinate_promotion(const Board &board, const std::string &text)
{
    CoordinateMove squares;
    if (text.size() != 4 || !read_coordinate_move(text.data(), text.size(), &squares))
        return false;
    int last_rank = board.side == white ? 7 : 0;
    return board.square[squares.from] == colored_piece(board.side, pawn) &&
           rank_of(squares.to) == last_rank;
}

} // namespace

int probe_command(const Arguments &arguments)
{
    bool image = arguments.has("--image");
    bool by_position = arguments.has("--by-position");
    std::string path = arguments.value("-f", image ? image_file_name : book_file_name);

    // The moves probed, replayed from the start.
    Board board;
    set_start_position(&board);
    std::vector<ChessMove> moves;
    std::vector<move_word> words;
    for (const std::string &text : arguments.operands) {
        ChessMove move{};
        std::string reason;
        std::string read = text;
        if (bare_coordinate_promotion(board, text)) {
            read += 'q';
            std::fprintf(stderr,
                         "booktool: note: move %zu, '%s': read as %s: the image stores a "
                         "promotion as its two squares, which the engine plays as a queen\n",
                         moves.size() + 1, text.c_str(), read.c_str());
        }
        if (read_move_text(board, read.data(), read.size(), &move, &reason) != move_text_ok) {
            std::fprintf(stderr, "booktool: move %zu, '%s': %s\n", moves.size() + 1, text.c_str(),
                         reason.c_str());
            return 2;
        }
        make_move(&board, move);
        moves.push_back(move);
        words.push_back(
            make_move_word(static_cast<unsigned>(move.from), static_cast<unsigned>(move.to)));
    }
    std::vector<Opening> openings;
    if (!load_book(path, image, &openings))
        return 2;

    std::vector<Continuation> found =
        book_continuations(openings, words, position_key(board), by_position);
    std::string after = moves.empty() ? "the start" : numbered_san(moves);
    if (found.empty())
        return write_result("", "out of book after " + after + "\n") ? 1 : 2;
    std::string out = "after " + after + ":\n";
    for (const Continuation &continuation : found) {
        ChessMove move{};
        std::string san;
        piece_type promotion =
            promotion_of(openings[continuation.first].promotions[continuation.ply]);
        if (check_move(board, word_from(continuation.word), word_to(continuation.word), promotion,
                       &move) == move_legal)
            san = move_number(words.size(), true) + san_text(board, move);
        else
            san = "(illegal here)";
        std::string count = plural(continuation.exact, "opening");
        if (by_position)
            count += ", " + std::to_string(continuation.transposed) + " by another move order";
        out += "  " + left_aligned(san, 10) + " " + left_aligned(move_text(continuation.word), 6) +
               " " + count + ", first " + openings[continuation.first].place + "\n";
    }
    return write_result("", out) ? 0 : 2;
}
