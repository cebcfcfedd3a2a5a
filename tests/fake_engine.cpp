// A small UCI engine of the tests' own, whose behaviour the environment
// chooses, for analyse's tests: FAKE_ENGINE_MODE is one of
//   good        a two-ply search of material (a queen given away shows)
//   crash       ends when asked to search
//   crash-once  ends at its first search of a run (FAKE_ENGINE_STATE is a
//               file it makes then), then searches as good does
//   hang        never answers a search
//   garbage     answers "bestmove zz99"
//   illegal     answers a best move that is not legal (e1e8)
//   unprintable answers a long best move with a terminal's escape in it
//   usage       no engine: writes a line of usage and ends at once
//   noscore     answers a legal best move with no info line before it
//   slow        as good, a fifth of a second a search
//   noisy       as good, with lines on its error stream at every command
// and FAKE_ENGINE_LOG, where set, is a file that gets "pid N" at its start
// and every line it reads.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "chess/board.h"
#include "chess/fen.h"
#include "chess/notation.h"

namespace {

int material(const Board &board)
{
    static const int value[] = {0, 100, 300, 300, 500, 900, 0};
    int sum = 0;
    for (int square = 0; square < 64; ++square) {
        int piece = board.square[square];
        sum += piece > 0 ? value[piece] : -value[-piece];
    }
    return board.side == white ? sum : -sum;
}

int search(const Board &board, int depth, ChessMove *best, long long *nodes)
{
    std::vector<ChessMove> moves = legal_moves(board);
    ++*nodes;
    if (moves.empty())
        return in_check(board, board.side) ? -100000 : 0;
    if (depth == 0)
        return material(board);
    int top = -1000000;
    for (const ChessMove &move : moves) {
        Board after = board;
        make_move(&after, move);
        ChessMove reply{};
        int score = -search(after, depth - 1, &reply, nodes);
        if (score > top) {
            top = score;
            *best = move;
        }
    }
    return top;
}

std::string coordinates(const ChessMove &move)
{
    std::string text = square_name(move.from) + square_name(move.to);
    static const char letters[] = " pnbrqk";
    if (move.promotion != no_piece)
        text += letters[move.promotion];
    return text;
}

void log_line(const std::string &line)
{
    const char *path = std::getenv("FAKE_ENGINE_LOG");
    if (path == nullptr)
        return;
    if (std::FILE *log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

void answer_go(const std::string &mode, const Board &board)
{
    if (mode == "crash")
        std::exit(3);
    if (mode == "crash-once") {
        const char *state = std::getenv("FAKE_ENGINE_STATE");
        std::FILE *seen = state == nullptr ? nullptr : std::fopen(state, "r");
        if (seen != nullptr) {
            std::fclose(seen);
        } else {
            if (std::FILE *made = state == nullptr ? nullptr : std::fopen(state, "w"))
                std::fclose(made);
            std::exit(3);
        }
    }
    if (mode == "hang")
        return;
    if (mode == "garbage") {
        std::cout << "info depth 1 score cp 0\nbestmove zz99" << std::endl;
        return;
    }
    if (mode == "unprintable") {
        std::cout << "info depth 1 score cp 0\nbestmove \x1b[2J" << std::string(100, 'x')
                  << std::endl;
        return;
    }
    if (mode == "illegal") {
        std::cout << "info depth 1 score cp 0\nbestmove e1e8" << std::endl;
        return;
    }
    if (mode == "slow")
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ChessMove best{};
    long long nodes = 0;
    int score = search(board, 2, &best, &nodes);
    if (mode != "noscore") {
        std::cout << "info depth 1 score cp 0 nodes 1 pv " << coordinates(best) << "\n";
        std::cout << "info depth 2 seldepth 2 multipv 1 score ";
        if (score <= -100000)
            std::cout << "mate -1";
        else
            std::cout << "cp " << score;
        std::cout << " nodes " << nodes << " pv " << coordinates(best) << "\n";
    }
    std::cout << "bestmove " << coordinates(best) << std::endl;
}

} // namespace

int main()
{
    const char *chosen = std::getenv("FAKE_ENGINE_MODE");
    std::string mode = chosen == nullptr ? "good" : chosen;
    log_line("pid " + std::to_string(getpid()));
    if (mode == "usage") {
        std::cout << "usage: fake_engine, FAKE_ENGINE_MODE chooses" << std::endl;
        return 1;
    }
    Board board;
    set_start_position(&board);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        log_line(line);
        if (mode == "noisy")
            std::cerr << "fake engine: read '" << line << "'" << std::endl;
        if (line == "uci")
            std::cout << "id name Fake Engine 1\nid author the tests\n"
                      << "option name Threads type spin default 1 min 1 max 8\n"
                      << "option name Hash type spin default 16 min 1 max 1024\nuciok" << std::endl;
        else if (line == "isready")
            std::cout << "readyok" << std::endl;
        else if (line.compare(0, 13, "position fen ") == 0)
            set_from_fen(&board, line.substr(13));
        else if (line.compare(0, 3, "go ") == 0)
            answer_go(mode, board);
        else if (line == "quit")
            return 0;
    }
    return 0;
}
