// Writes PGN shaped like the two kinds of game databases, for the import
// benchmark: database_games online|board MEGABYTES SEED.
//   online: an online server's month: seventeen tag pairs, a clock
//     comment { [%clk 0:05:00] } after every move, one game in two
//     hundred aborted before its first move;
//   board: over-the-board games: the Seven Tag Roster, both ratings, ECO
//     and the event's date, no comments.
// Each game is a random legal game from the starting position whose first
// plies are drawn from few moves, so that games share openings as real
// ones do. Games are written until MEGABYTES * 10^6 bytes are; the same
// arguments give the same file on every machine.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chess/pgn_writer.h"
#include "chess/board.h"
#include "chess/san.h"

namespace {

class DatabaseWriter {
  public:
    DatabaseWriter(std::mt19937 &random, bool online) : random_(random), online_(online) {}

    const std::string &game(long number)
    {
        text_.clear();
        const char *results[] = {"1-0", "0-1", "1/2-1/2"};
        std::string result = results[random_() % 3];
        bool aborted = online_ && random_() % 200 == 0;
        if (aborted)
            result = "*";
        int white_elo = 1200 + static_cast<int>(random_() % 1600);
        int black_elo = white_elo - 200 + static_cast<int>(random_() % 400);
        std::string white = player(), black = player();
        if (online_) {
            tag("Event", "Rated Blitz game");
            tag("Site", "https://example.org/" + std::to_string(100000000 + number));
            tag("Date", "2026.11.??");
            tag("Round", "-");
        } else {
            tag("Event", "Open " + std::to_string(1 + number / 500));
            tag("Site", "Town");
            tag("Date", "2026.11." + two_digits(1 + static_cast<int>(number / 100 % 28)));
            tag("Round", std::to_string(1 + number % 9));
        }
        tag("White", white);
        tag("Black", black);
        tag("Result", result);
        if (online_) {
            tag("UTCDate", "2026.11." + two_digits(1 + static_cast<int>(random_() % 28)));
            tag("UTCTime", two_digits(static_cast<int>(random_() % 24)) + ":" +
                               two_digits(static_cast<int>(random_() % 60)) + ":" +
                               two_digits(static_cast<int>(random_() % 60)));
        }
        tag("WhiteElo", std::to_string(white_elo));
        tag("BlackElo", std::to_string(black_elo));
        if (online_) {
            tag("WhiteRatingDiff", "+" + std::to_string(random_() % 12));
            tag("BlackRatingDiff", "-" + std::to_string(random_() % 12));
        }
        std::string eco = std::string(1, static_cast<char>('A' + random_() % 5)) +
                          two_digits(static_cast<int>(random_() % 100));
        tag("ECO", eco);
        if (online_) {
            tag("Opening", "Generated Opening: Variation " + std::to_string(random_() % 40));
            tag("TimeControl", "300+0");
            tag("Termination", "Normal");
        } else {
            tag("EventDate", "2026.11.01");
        }
        text_ += "\n";
        if (!aborted)
            play(40 + static_cast<int>(random_() % 100), &result);
        word(result);
        text_ += movetext_.finish() + "\n";
        return text_;
    }

  private:
    static std::string two_digits(int value)
    {
        return (value < 10 ? "0" : "") + std::to_string(value);
    }
    std::string player() { return "Player" + std::to_string(random_() % 5000); }
    void tag(const char *name, const std::string &value)
    {
        text_.append("[").append(name).append(" \"").append(value).append("\"]\n");
    }

    void play(int plies, std::string *result)
    {
        Board board;
        set_start_position(&board);
        int clock[2] = {300, 300};
        for (int ply = 0; ply < plies; ++ply) {
            std::vector<ChessMove> moves = legal_moves(board);
            if (moves.empty()) {
                *result = !in_check(board, board.side) ? "1/2-1/2"
                          : board.side == white        ? "0-1"
                                                       : "1-0";
                return;
            }
            std::size_t choices = ply < 8 ? std::min<std::size_t>(moves.size(), 3) : moves.size();
            ChessMove move = moves[random_() % choices];
            if (move.promotion != no_piece && random_() % 16 != 0)
                move.promotion = queen;
            if (ply % 2 == 0)
                word(std::to_string(ply / 2 + 1) + ".");
            else if (online_)
                word(std::to_string(ply / 2 + 1) + "...");
            word(san_text(board, move));
            if (online_) {
                int &left = clock[ply % 2];
                left = std::max(0, left - static_cast<int>(random_() % 8));
                word("{ [%clk 0:" + two_digits(left / 60) + ":" + two_digits(left % 60) + "] }");
            }
            make_move(&board, move);
        }
    }

    void word(const std::string &text) { movetext_.word(text); }

    std::mt19937 &random_;
    bool online_;
    std::string text_;
    // Over-the-board files wrap at 80 columns (lines of at most 79
    // characters); online ones keep the movetext on one line.
    MovetextWriter movetext_{online_ ? MovetextWriter::one_line : 79};
};

} // namespace

int main(int argc, char **argv)
{
    std::string kind = argc == 4 ? argv[1] : "";
    if (kind != "online" && kind != "board") {
        std::fprintf(stderr, "usage: database_games online|board MEGABYTES SEED\n");
        return 2;
    }
    double bytes = std::strtod(argv[2], nullptr) * 1e6;
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    DatabaseWriter writer(random, kind == "online");
    double written = 0;
    for (long number = 1; written < bytes; ++number) {
        const std::string &text = writer.game(number);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return 1;
        written += static_cast<double>(text.size());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
