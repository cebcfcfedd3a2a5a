// booktool probe [--image] [-f FILE] [--by-position] [--fen FEN] [MOVE...]:
// what the book holds after a sequence of moves from the start, or from
// a position given as FEN or EPD.
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/lib/view/book_probe.h"
#include "booktool/lib/base/columns.h"
#include "booktool/lib/book/openings.h"
#include "chess/fen.h"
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

// The position probed: where the moves start, the moves and their words,
// and the board after them.
struct Probed {
    PositionText start;
    bool from_fen = false;
    std::vector<ChessMove> moves;
    std::vector<move_word> words;
    Board board;
};

// The moves of the command line played from the start position; false
// after saying which cannot be.
bool play_probed_moves(const std::vector<std::string> &texts, Probed *probed)
{
    probed->board = probed->start.board;
    for (const std::string &text : texts) {
        ChessMove move{};
        std::string reason;
        std::string read = text;
        if (bare_coordinate_promotion(probed->board, text)) {
            read += 'q';
            std::string note = "note: move " + std::to_string(probed->moves.size() + 1);
            note += ", '" + text + "': read as ";
            note += read;
            note += ": the image stores a promotion as its two squares, which the engine plays "
                    "as a queen";
            say(note);
        }
        if (read_move_text(probed->board, read.data(), read.size(), &move, &reason) !=
            move_text_ok) {
            std::string why = "move " + std::to_string(probed->moves.size() + 1);
            why += ", '" + text + "': ";
            why += reason;
            say(why);
            return false;
        }
        make_move(&probed->board, move);
        probed->moves.push_back(move);
        probed->words.push_back(
            make_move_word(static_cast<unsigned>(move.from), static_cast<unsigned>(move.to)));
    }
    return true;
}

// "after 1.e4 e5", "after the start"; from a FEN, "at EPD" or "after
// 2...Nc6 from EPD".
std::string probed_place(const Probed &probed)
{
    if (!probed.from_fen)
        return probed.moves.empty() ? "after the start" : "after " + numbered_san(probed.moves);
    std::string epd = epd_position(probed.start.board);
    if (probed.moves.empty())
        return "at " + epd;
    return "after " + numbered_san(probed.start.board, probed.start.ply, probed.moves) + " from " +
           epd;
}

std::string continuation_row(const Probed &probed, const std::vector<Opening> &openings,
                             const Continuation &continuation, bool by_position)
{
    ChessMove move{};
    std::string san;
    piece_type promotion = promotion_of(openings[continuation.first].promotions[continuation.ply]);
    if (check_move(probed.board, word_from(continuation.word), word_to(continuation.word),
                   promotion, &move) == move_legal)
        san = move_number(probed.start.ply + probed.moves.size(), true) +
              san_text(probed.board, move);
    else
        san = "(illegal here)";
    std::string count = plural(continuation.exact + continuation.transposed, "opening");
    if (by_position && !probed.from_fen)
        count = plural(continuation.exact, "opening") + ", " +
                std::to_string(continuation.transposed) + " by another move order";
    return "  " + left_aligned(san, 10) + " " + left_aligned(move_text(continuation.word), 6) +
           " " + count + ", first " + openings[continuation.first].place + "\n";
}

} // namespace

int probe_command(const ProbeSettings &settings, const Operands &operands)
{
    bool image = settings.image;
    bool by_position = settings.by_position;
    std::string path = settings.book.value_or(default_file(image));

    Probed probed;
    probed.from_fen = settings.fen.has_value();
    std::string reason;
    if (!probed.from_fen) {
        set_start_position(&probed.start.board);
    } else if (!read_position_text(*settings.fen, &probed.start, &reason)) {
        say("--fen '" + *settings.fen + "': " + reason);
        return 2;
    }
    if (!play_probed_moves(operands, &probed))
        return 2;
    std::vector<Opening> openings;
    if (!load_book(path, image, &openings))
        return 2;

    std::uint64_t key = position_key(probed.board);
    std::vector<Continuation> found =
        probed.from_fen ? position_continuations(openings, key)
                        : book_continuations(openings, probed.words, key, by_position);
    if (found.empty())
        return write_result("", "out of book " + probed_place(probed) + "\n") ? 1 : 2;
    std::string out = probed_place(probed) + ":\n";
    for (const Continuation &continuation : found)
        out += continuation_row(probed, openings, continuation, by_position);
    return write_result("", out) ? 0 : 2;
}
