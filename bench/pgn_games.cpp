// Writes PGN games for the import benchmark and tests: pgn_games GAMES
// SEED. Each game is a random legal game from the starting position, its
// first plies drawn from few moves (so games share openings, as real
// collections do), with the Seven Tag Roster, move numbers, comments
// (some across lines), NAGs, annotations and a variation or two. The same
// arguments give the same file on every machine.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "san.h"

namespace {

std::vector<ChessMove> legal_moves(const Board &board)
{
    MoveList list;
    generate_moves(board, &list);
    std::vector<ChessMove> moves;
    for (int i = 0; i < list.count; ++i)
        if (!leaves_king_in_check(board, list.moves[i]))
            moves.push_back(list.moves[i]);
    return moves;
}

class GameWriter {
  public:
    explicit GameWriter(std::mt19937 &random) : random_(random) {}

    std::string game(long number)
    {
        text_.clear();
        line_length_ = 0;
        const char *results[] = {"1-0", "0-1", "1/2-1/2", "*"};
        result_ = results[random_() % 4];
        text_ += "[Event \"Generated game " + std::to_string(number) + "\"]\n";
        text_ += "[Site \"bench\"]\n[Date \"2026.12.22\"]\n";
        text_ += "[Round \"" + std::to_string(number) + "\"]\n";
        text_ +=
            "[White \"Engine " + std::string(1, static_cast<char>('A' + random_() % 6)) + "\"]\n";
        text_ +=
            "[Black \"Engine " + std::string(1, static_cast<char>('A' + random_() % 6)) + "\"]\n";
        std::size_t result_tag = text_.size();
        text_ += "[Result \"*\"]\n\n";
        Board board;
        set_start_position(&board);
        int plies = 40 + static_cast<int>(random_() % 120);
        play(board, 0, plies, true);
        text_.replace(result_tag, 12, std::string("[Result \"") + result_ + "\"]");
        word(result_);
        text_ += "\n\n";
        return text_;
    }

  private:
    // Plays from `board` (at `ply`) up to `last` plies, writing the moves.
    void play(Board board, int ply, int last, bool main_line)
    {
        bool number_due = true;
        for (; ply < last; ++ply) {
            std::vector<ChessMove> moves = legal_moves(board);
            if (moves.empty()) {
                // Mate or stalemate decides the result of the main line.
                if (main_line)
                    result_ = !in_check(board, board.side) ? "1/2-1/2"
                              : board.side == side_white   ? "0-1"
                                                           : "1-0";
                return;
            }
            std::size_t choices = ply < 8 ? std::min<std::size_t>(moves.size(), 3) : moves.size();
            ChessMove move = moves[random_() % choices];
            // Underpromotions are rare in real games: most become queens.
            if (move.promotion != no_piece && move.promotion != queen && random_() % 16 != 0)
                move.promotion = queen;
            if (ply % 2 == 0)
                word(std::to_string(ply / 2 + 1) + ".");
            else if (number_due)
                word(std::to_string(ply / 2 + 1) + "...");
            number_due = false;
            std::string san = san_text(board, move);
            auto roll = static_cast<unsigned>(random_() % 100);
            if (roll < 3)
                san += "!?";
            word(san);
            if (roll >= 3 && roll < 8)
                word("$" + std::to_string(1 + random_() % 6));
            if (roll >= 8 && roll < 20) {
                comment();
                number_due = true;
            }
            if (main_line && ply > 4 && roll >= 20 && roll < 23 && moves.size() > 1) {
                word("(");
                play(board, ply, ply + 2 + static_cast<int>(random_() % 6), false);
                word(")");
                number_due = true;
            }
            make_move(&board, move);
        }
    }

    void comment()
    {
        static const char *const words[] = {
            "a",    "quiet",  "move",  "that",  "keeps",  "the",    "balance;", "(or",    "not)",
            "[see", "above]", "white", "black", "stands", "better", "with",     "chances"};
        word("{");
        int count = 2 + static_cast<int>(random_() % 14);
        for (int i = 0; i < count; ++i)
            word(words[random_() % (sizeof words / sizeof words[0])]);
        word("}");
    }

    void word(const std::string &text)
    {
        // Lines of at most 79 characters; a long comment goes on over
        // line ends, as in real files.
        if (line_length_ > 0 && line_length_ + 1 + text.size() > 79) {
            text_ += '\n';
            line_length_ = 0;
        } else if (line_length_ > 0) {
            text_ += ' ';
            ++line_length_;
        }
        text_ += text;
        line_length_ += text.size();
    }

    std::mt19937 &random_;
    std::string text_;
    const char *result_ = "*";
    std::size_t line_length_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pgn_games GAMES SEED\n");
        return 2;
    }
    long games = std::strtol(argv[1], nullptr, 10);
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    GameWriter writer(random);
    for (long number = 1; number <= games; ++number) {
        std::string text = writer.game(number);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
