// Writes a book of legal openings to standard output, for the benchmark:
// legal_book OPENINGS MOVES SEED. Each opening is a random game from the
// starting position (a game that ends before MOVES plies is played
// again), ten moves a line, closed by a "!" line. The same arguments give
// the same book on every machine.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "chess/board.h"
#include "chess/notation.h"

namespace {

bool random_game(std::mt19937 &random, int moves, std::string *text)
{
    Board board;
    set_start_position(&board);
    text->clear();
    for (int ply = 0; ply < moves; ++ply) {
        // Draws from the moves that follow the pieces' rules until one is
        // legal; with none legal the game is over.
        MoveList list;
        generate_moves(board, &list);
        ChessMove move{};
        bool found = false;
        while (!found && list.count > 0) {
            int pick = static_cast<int>(random() % static_cast<unsigned>(list.count));
            move = list.moves[pick];
            list.moves[pick] = list.moves[--list.count];
            found = !leaves_king_in_check(board, move);
        }
        if (!found)
            return false;
        *text += square_name(move.from) + square_name(move.to);
        if (move.promotion != no_piece)
            *text += "?pnbrqk"[move.promotion];
        *text += ply % 10 == 9 || ply + 1 == moves ? '\n' : ' ';
        make_move(&board, move);
    }
    *text += "!\n";
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: legal_book OPENINGS MOVES SEED\n");
        return 2;
    }
    long openings = std::strtol(argv[1], nullptr, 10);
    int moves = static_cast<int>(std::strtol(argv[2], nullptr, 10));
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    std::string text;
    for (long i = 0; i < openings; ++i) {
        while (!random_game(random, moves, &text)) {
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
