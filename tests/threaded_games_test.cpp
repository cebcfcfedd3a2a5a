// Reading on several threads gives the games one reader gives: every
// number, place, tag, line, promotion and reason for a skip, whatever the
// size the input is cut at, where the cuts fall inside comments, tag
// sections, variations and games with no result; and end to end, import
// --jobs writes the book and the warnings of --jobs 1, byte for byte.
#include <cctype>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "booktool/lib/import/threaded_games.h"
#include "tests/sandbox.h"

namespace {

// Bytes in memory, handed out a few at a time, and read at places too
// where `positioned` (as a regular file is); reading fails from byte
// `fails_at` on.
class MemoryBytes : public ByteSource {
  public:
    explicit MemoryBytes(std::string text, bool positioned = false,
                         std::size_t fails_at = std::string::npos)
        : text_(std::move(text)), positioned_(positioned),
          readable_(std::min(fails_at, text_.size()))
    {
    }
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        std::size_t got = read_at(at_, data, size);
        at_ += got;
        return got;
    }
    std::string fault() const override { return failed_ ? "reading failed" : ""; }
    bool positioned() const override { return positioned_; }
    std::size_t read_at(std::uint64_t offset, unsigned char *data, std::size_t size) override
    {
        if (offset >= readable_) {
            if (readable_ < text_.size())
                failed_ = true;
            return 0;
        }
        std::size_t got =
            std::min({size, readable_ - static_cast<std::size_t>(offset), std::size_t{7}});
        std::copy_n(text_.data() + offset, got, data);
        return got;
    }

  private:
    std::string text_;
    bool positioned_;
    std::size_t readable_;
    std::size_t at_ = 0;
    std::atomic<bool> failed_{false};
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

// Games on one line longer than the plain tag reader looks for its end.
std::string games_on_one_line()
{
    std::string line = "[Event \"a\"] 1. e4 e5 *";
    for (int game = 0; game < 60; ++game)
        line += " [Event \"" + std::to_string(game) + "\"] [Site \"x\"] 1. d4 Kd7 1. d4 *";
    return line + "\n\n[Event \"b\"]\n\n1. c4 *\n";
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
    // Lines of several games each, every one skipped: a piece cut off in
    // one is read again from the start of its last line, a game that
    // does not start a line among those read again.
    "[Event \"a\"] 1. e4 Ke7 [Event \"b\"] 1. d4 Kd7 [Event \"c\"] 1. c4\n\n"
    "[Event \"d\"] 1. e4 Ke7 [Event \"e\"] 1. d4 Kd7 [Event \"f\"] 1. c4 e5 *\n\n"
    "[Event \"g\"] 1. e4 Ke7 1-0 [Event \"h\"] 1. d4 Kd7\n\n[Event \"i\"] 1. f4 Kf7\n",
    // No blank lines between games: pieces end before a tag pair that
    // starts a line, inside a comment too.
    "[Event \"a\"]\n1. e4 e5 *\n[Event \"b\"]\n1. d4 {\n[Event \"c\"]\n} d5 *\n[Event \"d\"]\n"
    "1. c4\n[Event \"e\"]\n1. Nf3 Ke7\n[Event \"f\"]\n1. g3 *\n[Event \"g\"]\n1. b3 *\n",
    // A comment over many pieces, what looks like games inside it.
    "[Event \"a\"]\n\n1. e4 {\n\n[Event \"x\"]\n1. d4 *\n\n[Event \"y\"]\n1. c4 *\n\n"
    "[Event \"z\"]\n1. f4 *\n\n[Event \"w\"]\n1. b3 *\n} e5 *\n\n[Event \"b\"]\n\n1. g3 *\n",
};

// The sweeps over every place a cut can fall are long (under ASan most
// of all): each reading's options are a test of their own, which ctest
// runs beside the others.
struct SweepOptions {
    bool variations;
    long max_ply;
};

std::string sweep_words(const SweepOptions &options)
{
    return std::string(options.variations ? "Variations" : "MainLines") + "MaxPly" +
           (options.max_ply < 0 ? "None" : std::to_string(options.max_ply));
}

std::string sweep_name(const testing::TestParamInfo<SweepOptions> &info)
{
    return sweep_words(info.param);
}

// As ctest lists it.
void PrintTo(const SweepOptions &options, std::ostream *out)
{
    *out << sweep_words(options);
}

// Three threads read `input` in pieces of every length up to 80 bytes,
// as the bytes stream by and where each reader reads its own piece of a
// file, and give the games one reader gives.
void expect_one_reader_at_every_cut(const std::string &input, const PgnReadOptions &options)
{
    std::string expected = one_reader(input, options);
    for (bool positioned : {false, true}) {
        for (std::size_t piece = 1; piece <= 80; ++piece) {
            SCOPED_TRACE(input.substr(0, 40) + " piece " + std::to_string(piece) +
                         (positioned ? " positioned" : ""));
            MemoryBytes bytes(input, positioned);
            std::string got;
            ASSERT_TRUE(read_games_threaded(
                bytes, options, 3, [&](PgnGame &game) { got += shown(game); }, piece));
            ASSERT_EQ(got, expected);
        }
    }
}

class ThreadedCuts : public testing::TestWithParam<SweepOptions> {};

TEST_P(ThreadedCuts, SameGamesAsOneReaderWhereverTheCutsFall)
{
    std::vector<std::string> all(std::begin(inputs), std::end(inputs));
    all.push_back(games_on_one_line());
    const bool variations = GetParam().variations;
    const long max_ply = GetParam().max_ply;
    PgnReadOptions options;
    options.variations = variations;
    options.max_ply = max_ply;
    // Games turned down by their tags are passed over alike.
    if (variations && max_ply == 3)
        options.wanted = [](const PgnGame &game) {
            return game.tag("Event") != "b";
        };
    for (const std::string &input : all)
        expect_one_reader_at_every_cut(input, options);
}

INSTANTIATE_TEST_SUITE_P(Tagged, ThreadedCuts,
                         testing::Values(SweepOptions{false, -1}, SweepOptions{false, 1},
                                         SweepOptions{false, 3}, SweepOptions{true, -1},
                                         SweepOptions{true, 1}, SweepOptions{true, 3}),
                         sweep_name);

// Input where no line starts with a tag pair is cut too: at the start of
// a line after a blank line, at any line's start, or inside a line at the
// word after a result; a cut that falls in a comment, a variation, a
// comment to the end of the line or an escape line is read again joined.
const char *const untagged_inputs[] = {
    // Games without tags, with and without results, a comment across a
    // blank line and what looks like the first move of a game.
    "1. e4 e5 1-0\n\n1. d4 d5\n\n1. c4 *\n\n1. Nf3 Nf6 2. g3 {c\n\n1. x} g6 0-1\n\n"
    "1. e4 Ke7\n\n1. b3 1/2-1/2\n",
    // All games on one line: results inside a comment, a variation, a
    // comment to the end of the line; an escape line after a line end.
    "1. e4 e5 1-0 1. d4 d5 0-1 1. c4 { 1-0 1. b3 } c5 1/2-1/2 1. e4 (1. d4 1-0 1. c4) e5 * "
    "1. f4 ; 1-0 1. g3 *\n%x 1-0 1. h3\n1. Nc3 * 1. a3 *",
    // Tag pairs indented by a space.
    " [Event \"a\"]\n [Site \"x\"]\n\n1. e4 *\n\n [Event \"b\"]\n\n1. d4 Ke7 *\n [Event \"c\"]\n"
    "1. c4 *\n",
    // Places on a line cut inside: a promotion, a skip, a byte-order
    // mark's bytes, a % that is no escape.
    "1. e4 e5 * 1. b4 a5 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 5. bxa8=N e6 * 1. e4 Ke7 * "
    "\xEF\xBB\xBF 1. d4 * 1. c4 Kd7 * %y 1. g3 * 1. Nf3 *\n",
    // Lone carriage returns, games without results.
    "1. e4 *\r\r1. d4 *\r1. c4\r\r1. Nf3 *\r1. e4\r\r2. Nf3 *\r",
    // Stretches of a line with no result nor line end, longer than
    // pieces, cut inside: a comment, a word, comments one after another,
    // blanks after a result and inside a game; a promotion after them.
    "1. e4 {abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz} e5 1-0 1. d4 Nf6xxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx * 1. c4 {c}{c}{c}{c}{c}{c}{c}{c}{c}{c}{c}{c} c5 *"
    "                                                  1. b4 a5 \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t 2. bxa5 b6 3. axb6 Nc6 4. b7 Nf6 "
    "5. bxa8=N *\n1. g3 *",
};

class UntaggedCuts : public testing::TestWithParam<SweepOptions> {};

TEST_P(UntaggedCuts, SameGamesAsOneReaderWithoutTagPairsToCutAt)
{
    PgnReadOptions options;
    options.variations = GetParam().variations;
    options.max_ply = GetParam().max_ply;
    for (const char *input : untagged_inputs)
        expect_one_reader_at_every_cut(input, options);
}

INSTANTIATE_TEST_SUITE_P(Untagged, UntaggedCuts,
                         testing::Values(SweepOptions{false, -1}, SweepOptions{true, 3}),
                         sweep_name);

TEST(ThreadedGames, ReadingThatFailsEndsAfterTheGamesBeforeIt)
{
    // One reader given the bytes before the failure gives those games;
    // so do the threads, cut anywhere, and they tell of the failure.
    std::string input;
    for (const char *text : inputs)
        input += std::string(text) + "\n\n";
    PgnReadOptions options;
    for (bool positioned : {false, true}) {
        for (std::size_t fails_at : {std::size_t{0}, std::size_t{1}, std::size_t{150},
                                     std::size_t{400}, input.size() / 2, input.size() - 1}) {
            std::string expected = one_reader(input.substr(0, fails_at), options);
            for (std::size_t piece :
                 {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{300}}) {
                SCOPED_TRACE("fails at " + std::to_string(fails_at) + " piece " +
                             std::to_string(piece) + (positioned ? " positioned" : ""));
                MemoryBytes bytes(input, positioned, fails_at);
                std::string got;
                EXPECT_FALSE(read_games_threaded(
                    bytes, options, 3, [&](PgnGame &game) { got += shown(game); }, piece));
                EXPECT_EQ(got, expected);
            }
        }
    }
}

// The options an import runs with, each a test of its own, as the sweeps
// above: the tree of lines is built in parts, by first move, one a thread:
// variations that change the first move go to other parts than their
// game's main line, and every cut and count is summed over parts.
const std::vector<std::string> import_option_sets[] = {
    {},
    {"--variations"},
    {"--max-ply", "16", "--min-games", "3"},
    {"--variations", "--min-score", "40"},
    {"--variations", "--keep-duplicates", "--max-ply", "6"},
};

class ImportJobs : public testing::TestWithParam<std::vector<std::string>> {};

std::string import_options_name(const testing::TestParamInfo<std::vector<std::string>> &info)
{
    std::string name;
    for (const std::string &word : info.param)
        for (char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
    return name.empty() ? "Plain" : name;
}

TEST_P(ImportJobs, WritesWhatOneThreadWrites)
{
    const std::vector<std::string> &options = GetParam();
    Sandbox box;
    ASSERT_EQ(
        box.run({PGN_GAMES_BINARY, "3000", "7"}, 0, "/dev/null", box.path("g.pgn")).exit_status, 0);
    std::string games = read_file(box.path("g.pgn"));
    for (const char *input : inputs)
        games += std::string("\n\n") + input;
    write_file(box.path("g.pgn"), games);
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
    // Through a pipe, which is cut as it streams by, where a file is
    // read at places by each thread.
    if (!under_runner()) {
        std::string fifo = box.path("g.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            out << games;
        });
        args[2] = "8";
        RunResult piped = box.run(booktool_command(args), 0, fifo);
        writer.join();
        std::remove(fifo.c_str());
        expect_run(piped, one.out, one.err, one.exit_status);
    }
    args[2] = "8";
    args.push_back("g.pgn");
    RunResult named = box.run(booktool_command(args));
    args[2] = "1";
    RunResult named_one = box.run(booktool_command(args));
    EXPECT_EQ(named.out, named_one.out);
    EXPECT_EQ(named.err, named_one.err);
    // Standard input named twice, from a file that is read at places:
    // read once, as in order.
    args.back() = "-";
    args.push_back("-");
    RunResult twice_one = box.run(booktool_command(args), 0, box.path("g.pgn"));
    args[2] = "8";
    RunResult twice = box.run(booktool_command(args), 0, box.path("g.pgn"));
    EXPECT_EQ(twice.out, twice_one.out);
    EXPECT_EQ(twice.err, twice_one.err);
}

INSTANTIATE_TEST_SUITE_P(Options, ImportJobs, testing::ValuesIn(import_option_sets),
                         import_options_name);

// Generated games without their tag pairs, and all of them on one line:
// several threads, from a file and through a pipe, write the book and the
// warnings of one, byte for byte, and the lines pgn-extract reads.
TEST(ThreadedGames, ImportJobsWritesWhatOneThreadWritesWithoutTagLines)
{
    Sandbox box;
    ASSERT_EQ(
        box.run({PGN_GAMES_BINARY, "800", "5"}, 0, "/dev/null", box.path("g.pgn")).exit_status, 0);
    std::string tagged = read_file(box.path("g.pgn"));
    std::string untagged;
    for (std::size_t at = 0; at < tagged.size();) {
        std::size_t end = std::min(tagged.find('\n', at), tagged.size() - 1) + 1;
        std::string line = tagged.substr(at, end - at);
        if (line.size() < 4 || line[0] != '[' || line.compare(line.size() - 3, 3, "\"]\n") != 0)
            untagged += line;
        at = end;
    }
    std::string one_line = untagged;
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    for (const std::string *games : {&untagged, &one_line}) {
        SCOPED_TRACE(games == &untagged ? "without tag pairs" : "on one line");
        write_file(box.path("u.pgn"), *games);
        RunResult one = box.run(booktool_command({"import", "--jobs", "1", "u.pgn"}));
        ASSERT_GT(one.out.size(), 1000u);
        RunResult several = box.run(booktool_command({"import", "--jobs", "8", "u.pgn"}));
        expect_run(several, one.out, one.err, one.exit_status);
        RunResult piped_one =
            box.run(booktool_command({"import", "--jobs", "1"}), 0, box.path("u.pgn"));
        if (!under_runner()) {
            std::string fifo = box.path("u.fifo");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            std::thread writer([&] {
                std::ofstream out(fifo, std::ios::binary);
                out << *games;
            });
            RunResult piped = box.run(booktool_command({"import", "--jobs", "8"}), 0, fifo);
            writer.join();
            std::remove(fifo.c_str());
            EXPECT_EQ(piped.out, piped_one.out);
            EXPECT_EQ(piped.err, piped_one.err);
        }
    }
    // The games on one line, as many as pgn-extract reads there.
    NEED_PROGRAM(peer, "pgn-extract", "to read the same games as a peer reader");
    RunResult extracted =
        box.run({peer, "-s", "-Wuci", "--notags", "--novars", "--nocomments", "-w100000", "u.pgn"});
    RunResult imported =
        box.run(booktool_command({"import", "--jobs", "8", "--keep-duplicates", "u.pgn"}));
    std::size_t peer_lines = 0, book_lines = 0;
    for (char c : extracted.out)
        peer_lines += c == '\n' ? 1 : 0;
    for (std::size_t at = imported.out.find("\n!"); at != std::string::npos;
         at = imported.out.find("\n!", at + 1))
        ++book_lines;
    // pgn-extract ends each game's line with a blank line.
    EXPECT_EQ(book_lines, 800u);
    EXPECT_EQ(peer_lines, 2 * book_lines);
}

// Short games whose lines part at the first and the second move, with
// variations of both, many of them of one move, and a first move so rare
// that its lines are cut back to it: on several threads the
// lines of one first move stand in several parts, and whether a line that
// ends at a first move is kept, and how many games passed it, is told
// over all of them.
TEST(ThreadedGames, ImportJobsAgreeOnLinesThatEndAtTheirFirstMove)
{
    Sandbox box;
    const char *const firsts[] = {"e4", "d4", "c4", "Nf3"};
    const char *const seconds[] = {"e5", "c5", "d5", "Nf6", "a6"};
    const char *const thirds[] = {"a3", "h3"};
    const char *const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    std::mt19937 random(11);
    auto pick = [&](const auto &choices) {
        return std::string(choices[random() % std::size(choices)]);
    };
    std::string games;
    for (int game = 0; game < 600; ++game) {
        std::string result = pick(results);
        // A first move few games play, whose lines --min-games cuts back
        // to it in every part.
        std::string moves = "1. " + (random() % 60 == 0 ? std::string("b3") : pick(firsts));
        if (random() % 4 == 0)
            moves += " (1. " + pick(firsts) + (random() % 2 ? " " + pick(seconds) : "") + ")";
        if (random() % 3 != 0) {
            moves += " " + pick(seconds);
            if (random() % 3 == 0)
                moves +=
                    " (1... " + pick(seconds) + (random() % 2 ? " 2. " + pick(thirds) : "") + ")";
            if (random() % 2 == 0)
                moves += " 2. " + pick(thirds);
        }
        games.append("[Result \"").append(result).append("\"]\n\n");
        games.append(moves).append(" ").append(result).append("\n\n");
    }
    write_file(box.path("short.pgn"), games);
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--variations"},
          {"--min-games", "2"},
          {"--min-games", "4"},
          {"--variations", "--min-games", "3"},
          {"--variations", "--min-score", "50"},
          {"--variations", "--min-games", "4", "--min-score", "40"}}) {
        std::string shown;
        for (const std::string &option : options)
            shown += option + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = {"import", "--jobs", "1"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("short.pgn");
        RunResult one = box.run(booktool_command(args));
        ASSERT_EQ(one.exit_status, 0) << one.err;
        for (const char *jobs : {"3", "8"}) {
            args[2] = jobs;
            RunResult several = box.run(booktool_command(args));
            EXPECT_EQ(several.out, one.out) << jobs;
            EXPECT_EQ(several.err, one.err) << jobs;
        }
    }
}

} // namespace
