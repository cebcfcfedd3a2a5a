// booktool probe [--image] [-f FILE] [--by-position] [MOVE...]: what the
// book holds after a sequence of moves from the start.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "book_openings.h"
#include "book_reader.h"
#include "book_writer.h"
#include "cli.h"
#include "commands.h"
#include "image_dump.h"
#include "position_key.h"
#include "san.h"

namespace {

// Replays the moves given on the command line from the start position, then gathers what the
// book's openings play next. One pass compares move words and counts the openings that begin with
// exactly those moves; with --by-position a second pass replays the openings and compares position
// keys, so that other move orders count too. Both passes add to one list of continuations, which
// is then sorted by total count and printed. The exact pass runs first, so an opening it finds is
// preferred as the one named beside a move.
struct Continuation {
    move_word word = 0;
    long exact = 0;        // openings that play it after exactly these moves
    long transposed = 0;   // openings that reach the position otherwise, then play it
    std::size_t first = 0; // the first opening that plays it
};

// The reference points into the vector, so the next call may invalidate it when it adds an entry:
// use it at once, as both callers do. `first` matters only when the word is new.
Continuation &continuation_of(std::vector<Continuation> *found, move_word word, std::size_t first)
{
    for (Continuation &continuation : *found)
        if (continuation.word == word)
            return continuation;
    found->push_back(Continuation{word, 0, 0, first});
    return found->back();
}

// Openings that reach the probed position by another move order, and the
// move each plays from it.
void add_transposed(const std::vector<PlacedOpening> &openings,
                    const std::vector<move_word> &probed, std::uint64_t key,
                    std::vector<Continuation> *found)
{
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const PlacedOpening &opening = openings[index];
        std::vector<ChessMove> moves;
        Board board;
        std::size_t legal = replay_opening(opening, &moves, &board);
        // The second replay, this time with keys, starts from the start position again, whatever
        // the first left on the board.
        set_start_position(&board);
        PositionKeys keys(board);
        for (std::size_t ply = 0; ply < legal; ++ply) {
            // The key update needs the position on both sides of the move, and make_move
            // overwrites the board.
            Board before = board;
            make_move(&board, moves[ply]);
            keys.update(before, moves[ply], board);
            // An opening that ends on the probed position has no next word to count.
            if (keys.key() != key || ply + 1 >= opening.words.size())
                continue;
            if (ply + 1 == probed.size() &&
                std::equal(probed.begin(), probed.end(), opening.words.begin()))
                break; // the same moves: counted as exact
            ++continuation_of(found, opening.words[ply + 1], index).transposed;
            // One opening counts once at most, even if it comes back to the position later.
            break;
        }
    }
}

} // namespace

int probe_command(const std::vector<std::string> &args)
{
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, {{"--image", false}, {"-f", true}, {"--by-position", false}},
                         &arguments, &error))
        return usage_error(error);
    bool image = false, by_position = false;
    std::string path;
    for (const Option &option : arguments.options) {
        if (option.name == "--image")
            image = true;
        else if (option.name == "--by-position")
            by_position = true;
        else
            path = option.value;
    }
    if (path.empty())
        path = image ? image_file_name : book_file_name;

    // The moves probed, replayed from the start.
    Board board;
    set_start_position(&board);
    std::vector<ChessMove> moves;
    std::vector<move_word> words;
    for (const std::string &text : arguments.operands) {
        ChessMove move{};
        std::string reason;
        // Each move is read against the board left by those before it, so the order of operands
        // matters and the first unreadable one ends the command.
        if (read_move_text(board, text.data(), text.size(), &move, &reason) != move_text_ok) {
            std::fprintf(stderr, "booktool: move %zu, '%s': %s\n", moves.size() + 1, text.c_str(),
                         reason.c_str());
            return 2;
        }
        make_move(&board, move);
        moves.push_back(move);
        words.push_back(
            make_move_word(static_cast<unsigned>(move.from), static_cast<unsigned>(move.to)));
    }
    std::vector<PlacedOpening> openings;
    if (!load_placed_openings(path, image, &openings))
        return 2;

    std::vector<Continuation> found;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const std::vector<move_word> &book = openings[index].words;
        // The size test comes first: it keeps both the comparison and the index after it within
        // the opening. With no moves probed, every non-empty opening matches and its first word is
        // counted.
        if (book.size() > words.size() && std::equal(words.begin(), words.end(), book.begin()) &&
            book[words.size()] != 0)
            ++continuation_of(&found, book[words.size()], index).exact;
    }
    // With no moves probed, the exact pass has already counted the openings' first moves.
    if (by_position && !words.empty())
        add_transposed(openings, words, position_key(board), &found);

    std::string after = moves.empty() ? "the start" : numbered_san(moves);
    if (found.empty()) {
        std::printf("out of book after %s\n", after.c_str());
        // The exit status tells a script the outcome: 0 for continuations found, 1 for out of
        // book, 2 for an error, a failed write included.
        return std::fflush(stdout) == 0 ? 1 : 2;
    }
    // Stable, so that moves with equal totals stay in the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](const Continuation &a, const Continuation &b) {
        return a.exact + a.transposed > b.exact + b.transposed;
    });
    std::string out = "after " + after + ":\n";
    for (const Continuation &continuation : found) {
        ChessMove move{};
        std::string san;
        piece_type promotion = promotion_of(openings[continuation.first].promotions[words.size()]);
        std::size_t ply = words.size();
        // After 2 plies the next move is numbered "2.", after 3 plies "2...", since 3 / 2 + 1 is 2
        // and Black is to move.
        std::string number = std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...");
        // The exact pass compares words without testing legality, so a book move may be impossible
        // here; it keeps its row and its counts. The high byte is the from square, the low byte
        // the to square: 3100 is 12 and 28, e2 to e4.
        if (check_move(board, continuation.word >> 8, continuation.word & 0xFF, promotion, &move) ==
            move_legal)
            san = number + san_text(board, move);
        else
            san = "(illegal here)";
        std::string count = std::to_string(continuation.exact) +
                            (continuation.exact == 1 ? " opening" : " openings");
        if (by_position)
            count += ", " + std::to_string(continuation.transposed) + " by another move order";
        char line[256];
        std::snprintf(line, sizeof line, "  %-10s %-6s %s, first %s\n", san.c_str(),
                      move_text(continuation.word).c_str(), count.c_str(),
                      openings[continuation.first].place.c_str());
        out += line;
    }
    return write_result("", out) ? 0 : 2;
}
