// Writes PGN games for the import and results benchmarks and tests:
// pgn_games GAMES SEED [BOOK]. Each game is a random legal game from the starting position, its
// first plies drawn from few moves (so games share openings, as real
// collections do), with the Seven Tag Roster, move numbers, comments
// (some across lines), NAGs, annotations and a variation or two. The same
// arguments give the same file on every machine.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/pgn_writer.h"
#include "chess/san.h"

namespace {

using Opening = std::vector<std::string>; // coordinate moves

class GameWriter {
  public:
    // With a book, games are a match's: Kelvaran against Opponent, colours
    // alternating, each game opening with the first moves of one of the
    // book's openings, no comments or variations.
    GameWriter(std::mt19937 &random, const std::vector<Opening> *book)
        : random_(random), book_(book)
    {
    }

    std::string game(long number)
    {
        text_.clear();
        const char *results[] = {"1-0", "0-1", "1/2-1/2", "*"};
        result_ = results[random_() % 4];
        if (book_ != nullptr && !book_->empty()) {
            result_ = random_() % 50 == 0 ? "*" : results[random_() % 3];
            opening_ = &(*book_)[random_() % book_->size()];
            opening_plies_ = 1 + random_() % opening_->size();
        }
        bool match = book_ != nullptr;
        text_ += match ? "[Event \"Match\"]\n"
                       : "[Event \"Generated game " + std::to_string(number) + "\"]\n";
        text_ += "[Site \"bench\"]\n[Date \"2026.12.22\"]\n";
        text_ += "[Round \"" + std::to_string(number) + "\"]\n";
        std::string white =
            match ? (number % 2 == 1 ? "Kelvaran" : "Opponent")
                  : "Engine " + std::string(1, static_cast<char>('A' + random_() % 6));
        std::string black =
            match ? (number % 2 == 1 ? "Opponent" : "Kelvaran")
                  : "Engine " + std::string(1, static_cast<char>('A' + random_() % 6));
        text_ += "[White \"" + white + "\"]\n";
        text_ += "[Black \"" + black + "\"]\n";
        std::size_t result_tag = text_.size();
        text_ += "[Result \"*\"]\n\n";
        Board board;
        set_start_position(&board);
        int plies = 40 + static_cast<int>(random_() % 120);
        play(board, 0, plies, true);
        text_.replace(result_tag, 12, std::string("[Result \"") + result_ + "\"]");
        word(result_);
        text_ += movetext_.finish() + "\n";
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
                              : board.side == white        ? "0-1"
                                                           : "1-0";
                return;
            }
            std::size_t choices = ply < 8 ? std::min<std::size_t>(moves.size(), 3) : moves.size();
            ChessMove move = moves[random_() % choices];
            if (book_ != nullptr) {
                move = moves[random_() % moves.size()];
                if (main_line && opening_ != nullptr &&
                    static_cast<std::size_t>(ply) < opening_plies_)
                    book_move(board, (*opening_)[static_cast<std::size_t>(ply)], &move);
            }
            // Underpromotions are rare in real games: most become queens.
            if (move.promotion != no_piece && move.promotion != queen && random_() % 16 != 0)
                move.promotion = queen;
            if (ply % 2 == 0)
                word(std::to_string(ply / 2 + 1) + ".");
            else if (number_due)
                word(std::to_string(ply / 2 + 1) + "...");
            number_due = false;
            std::string san = san_text(board, move);
            // A match's games hold no annotations.
            auto roll = book_ != nullptr ? 99u : static_cast<unsigned>(random_() % 100);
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

    void word(const std::string &text) { movetext_.word(text); }

    // The book's move, when it is legal here.
    static void book_move(const Board &board, const std::string &text, ChessMove *move)
    {
        std::string reason;
        ChessMove read{};
        if (read_move_text(board, text.data(), text.size(), &read, &reason) == move_text_ok)
            *move = read;
    }

    std::mt19937 &random_;
    const std::vector<Opening> *book_;
    const Opening *opening_ = nullptr;
    std::size_t opening_plies_ = 0;
    std::string text_;
    // Lines of at most 79 characters; a long comment goes on over line
    // ends, as in real files.
    MovetextWriter movetext_{79};
    const char *result_ = "*";
};

} // namespace

// The openings of a book as legal_book writes it: moves separated by
// spaces and line feeds, each opening closed by a "!" line.
std::vector<Opening> read_book(const char *path)
{
    std::vector<Opening> book;
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return book;
    Opening opening;
    std::string word;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c == EOF || c == ' ' || c == '\n') {
            if (word == "!") {
                if (!opening.empty())
                    book.push_back(opening);
                opening.clear();
            } else if (word.size() >= 4) {
                opening.push_back(word);
            }
            word.clear();
            if (c == EOF)
                break;
        } else {
            word += static_cast<char>(c);
        }
    }
    std::fclose(file);
    return book;
}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pgn_games GAMES SEED [BOOK]\n");
        return 2;
    }
    long games = std::strtol(argv[1], nullptr, 10);
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    std::vector<Opening> book;
    if (argc == 4) {
        book = read_book(argv[3]);
        if (book.empty()) {
            std::fprintf(stderr, "pgn_games: no openings in %s\n", argv[3]);
            return 2;
        }
    }
    GameWriter writer(random, argc == 4 ? &book : nullptr);
    for (long number = 1; number <= games; ++number) {
        std::string text = writer.game(number);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
