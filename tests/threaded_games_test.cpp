// Reading on several threads gives the games one reader gives: every
// number, place, tag, line, promotion and reason for a skip, whatever the
// size the input is cut at, where the cuts fall inside comments, tag
// sections, variations and games with no result; and end to end, import
// --jobs writes the book and the warnings of --jobs 1, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "booktool/lib/threaded_games.h"
#include "tests/sandbox.h"

namespace {

// Bytes in memory, handed out a few at a time.
class MemoryBytes : public ByteSource {
  public:
    explicit MemoryBytes(std::string text) : text_(std::move(text)) {}
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        std::size_t got = std::min({size, text_.size() - at_, std::size_t{7}});
        std::copy_n(text_.data() + at_, got, data);
        at_ += got;
        return got;
    }
    std::string fault() const override { return ""; }

  private:
    std::string text_;
    std::size_t at_ = 0;
};

std::string shown(const PgnGame &game)
{
    std::string text = "game " + std::to_string(game.number) + " " + std::to_string(game.line) +
                       ":" + std::to_string(game.column) + " [" + game.tags + "] " + game.result +
                       "\n";
    for (const PgnLine &line : game.lines) {
        text += "  line " + std::to_string(line.line) + ":";
        for (const ChessMove &move : line.moves)
            text += " " + std::to_string(move.from) + "-" + std::to_string(move.to);
        text += "\n";
    }
    for (const PgnPromotion &promotion : game.promotions)
        text += "  promotion " + std::to_string(promotion.line) + ":" +
                std::to_string(promotion.column) + " " + promotion.shown + "\n";
    if (game.skipped)
        text += "  skipped " + std::to_string(game.skip.line) + ":" +
                std::to_string(game.skip.column) + " " + game.skip.text + " " +
                std::to_string(game.skip_kind) + "\n";
    if (game.unwanted)
        text += "  unwanted\n";
    return text;
}

std::string one_reader(const std::string &pgn, const PgnReadOptions &options)
{
    PgnLexer lexer(reinterpret_cast<const unsigned char *>(pgn.data()), pgn.size());
    PgnGameReader reader(lexer, options);
    PgnGame game;
    std::string text;
    while (reader.next(&game))
        text += shown(game);
    return text;
}

const char *const inputs[] = {
    "\xEF\xBB\xBF[Event \"a\"]\n\n1. e4 e5 2. Nf3 *\n\n[Event \"b\"]\n\n1. d4 d5 1-0\n",
    // A comment across a blank line and what looks like a tag pair.
    "[Event \"a\"]\n\n1. e4 { notes\n\n[Event \"not a game\"]\n\n} e5 *\n\n[Event \"b\"]\n\n1. c4 "
    "*\n",
    // Games with no result, ended by the next tag pairs.
    "[Event \"a\"]\n\n1. e4 e5\n\n[Event \"b\"]\n\n1. d4\n\n[Event \"c\"]\n\n1. c4 c5 *\n",
    // Tag sections with no moves, blank lines between tag pairs.
    "[Event \"a\"]\n\n[Site \"x\"]\n\n1. e4 *\n\n[Event \"b\"]\n\n\n[Event \"c\"]\n\n*\n\n1. f4 "
    "*\n",
    // Variations across blank lines, a result inside one, an unclosed one.
    "[Event \"a\"]\n\n1. e4 (1. d4 d5\n\n[Event \"x\"]\n\n 2. c4 *) e5 *\n\n"
    "[Event \"b\"]\n\n1. e4 (1. d4 \n\n[Event \"c\"]\n\n1. g3 *\n",
    // Faults, an illegal move, a promotion, CR LF, escape lines, a comment to the end.
    "[Event \"a\"]\r\n\r\n1. e4 Ke7 *\r\n\r\n[Event b]\r\n\r\n1. e4 *\r\n\r\n% escape\r\n"
    "[Event \"c\"]\n\n1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=N e6 *\n\n"
    "[Event \"d\"]\n\n1. e4 } *\n\n[Event \"e\"]\n\n1. d4 ; comment\n\n[Event \"f\"]\n\n"
    "1. c4 {open to the end\n\n[Event \"g\"]\n\n1. e4 *\n",
    // Games with no result, skipped, one after another; one whose tag
    // pairs follow movetext on the same line.
    "[Event \"a\"]\n\n1. e4 Ke7\n\n[Event \"b\"]\n\n1. d4 Kd7\n\n[Event \"c\"]\n\n1. c4 e5\n\n"
    "[Event \"d\"]\n\n1. f4 Kf7\n\n1. e4 e5 [Event \"e\"] 1. d4 Kd7\n\n[Event \"f\"]\n\n"
    "1. Nf3 {\n\n[Event \"g\"]\n\n} Kd7\n\n[Event \"h\"]\n\n1. g3\n",
    // A bad tag pair after a game with no result belongs to that game.
    "1. e4\n\n[Event Club]\n1. d4 *\n\n1. c4\n\n[Event \"x\"]\n\n1. e4 *\n",
    // A byte-order mark inside the file is no mark: a word's bytes.
    "1. e4 Ke7 *\n\xEF\xBB\xBF"
    "d4 Kd7\n\n[Event \"x\"]\n\n1. c4 *\n",
    // Lone carriage returns end lines as line feeds do: in the places
    // given, and where a game cut off is read again.
    "[Event \"a\"]\r\r1. e4 e5 *\n\n[Event \"b\"]\r\r1. d4 Ke7 *\n\n[Event \"c\"]\n\n1. c4 *\n",
    "[Event \"a\"]\r\r1. e4 e5 *\r\r[Event \"b\"]\r\r1. d4 Ke7 *\r\r[Event \"c\"]\r\r1. c4 *\r",
    " 1. e4\r\n\r\r*\n\x0e1.d4 d5 c3.4 e6 \n\n[\x11.d/ d4 c6 54\r\n\r\r*\n\n1. e4 e5\r\r"
    "[Event \"x\"]\n\n1. c4 *\n",
};

TEST(ThreadedGames, SameGamesAsOneReaderWhereverTheCutsFall)
{
    for (bool variations : {false, true}) {
        for (long max_ply : {-1L, 1L, 3L}) {
            PgnReadOptions options;
            options.variations = variations;
            options.max_ply = max_ply;
            // Games turned down by their tags are passed over alike.
            if (variations && max_ply == 3)
                options.wanted = [](const PgnGame &game) {
                    return game.tag("Event") != "b";
                };
            for (const char *input : inputs) {
                std::string expected = one_reader(input, options);
                for (std::size_t piece = 1; piece <= 80; ++piece) {
                    SCOPED_TRACE(std::string(input).substr(0, 40) + " piece " +
                                 std::to_string(piece) + " max_ply " + std::to_string(max_ply) +
                                 (variations ? " variations" : ""));
                    MemoryBytes bytes(input);
                    std::string got;
                    ASSERT_TRUE(read_games_threaded(
                        bytes, options, 3, [&](PgnGame &game) { got += shown(game); }, piece));
                    ASSERT_EQ(got, expected);
                }
            }
        }
    }
}

TEST(ThreadedGames, ImportJobsWritesWhatOneThreadWrites)
{
    Sandbox box;
    ASSERT_EQ(
        box.run({PGN_GAMES_BINARY, "3000", "7"}, 0, "/dev/null", box.path("g.pgn")).exit_status, 0);
    std::string games = read_file(box.path("g.pgn"));
    for (const char *input : inputs)
        games += std::string("\n\n") + input;
    write_file(box.path("g.pgn"), games);
    // The tree of lines is built in parts, by first move, one a thread:
    // variations that change the first move go to other parts than
    // their game's main line, and every cut and count is summed over parts.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{},
          {"--variations"},
          {"--max-ply", "16", "--min-games", "3"},
          {"--variations", "--min-score", "40"},
          {"--variations", "--keep-duplicates", "--max-ply", "6"}}) {
        SCOPED_TRACE(options.empty() ? "" : options[0] + " " + options.back());
        std::vector<std::string> args = {"import", "--jobs", "1"};
        args.insert(args.end(), options.begin(), options.end());
        RunResult one = box.run(booktool_command(args), 0, box.path("g.pgn"));
        ASSERT_EQ(one.exit_status, 1) << one.err;
        ASSERT_GT(one.out.size(), 1000u);
        for (const char *jobs : {"3", "8"}) {
            args[2] = jobs;
            RunResult several = box.run(booktool_command(args), 0, box.path("g.pgn"));
            EXPECT_EQ(several.out, one.out) << jobs;
            EXPECT_EQ(several.err, one.err) << jobs;
            EXPECT_EQ(several.exit_status, one.exit_status) << jobs;
        }
        args[2] = "8";
        args.push_back("g.pgn");
        RunResult named = box.run(booktool_command(args));
        args[2] = "1";
        RunResult named_one = box.run(booktool_command(args));
        EXPECT_EQ(named.out, named_one.out);
        EXPECT_EQ(named.err, named_one.err);
    }
}

} // namespace
