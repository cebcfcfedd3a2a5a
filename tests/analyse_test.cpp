// booktool analyse end to end: a fake engine of the tests' own (tests/
// fake_engine.cpp, its behaviour chosen by FAKE_ENGINE_MODE) for the
// warnings, the cache and every way an engine misbehaves, and Debian's
// stockfish for real answers.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "booktool/lib/analyse/book_analysis.h"
#include "booktool/lib/base/threads.h"
#include "tests/sandbox.h"

namespace {

// Fake engine's path: the Windows build's beside booktool.exe when
// booktool runs under a runner.
std::string fake_engine()
{
    return env_or("FAKE_ENGINE_BINARY", FAKE_ENGINE_BINARY);
}

// booktool analyse with the fake engine in `mode`, the environment's
// other settings before it.
std::vector<std::string> analyse(const std::string &mode, std::vector<std::string> args,
                                 std::vector<std::string> environment = {})
{
    std::vector<std::string> command = {"/usr/bin/env", "FAKE_ENGINE_MODE=" + mode};
    command.insert(command.end(), environment.begin(), environment.end());
    std::vector<std::string> booktool = {"analyse", "--engine", fake_engine(), "-q"};
    booktool.insert(booktool.end(), args.begin(), args.end());
    for (const std::string &word : booktool_command(booktool))
        command.push_back(word);
    return command;
}

std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// 3.Qxf7+ gives the queen away; the second opening shares its first
// moves and is sound.
const char *const queen_book = "e2e4 e7e5 d1h5 b8c6 h5f7\n!\ne2e4 e7e5 g1f3\n!\n";
// What the fake engine, which searches two plies of material, finds in it.
const char *const queen_findings =
    "kelvaran.book:1:21: warning: 3.Qxf7+ loses 8.00 (engine: 3.Nc3, 0.00 -> -8.00, depth 2)\n"
    "kelvaran.book:1:21: note: the opening ends with 3.Qxf7+ at -8.00 from White's side "
    "(depth 2)\n"
    "kelvaran.book:3:11: note: the opening ends with 2.Nf3 at 1.00 from White's side (depth 2)\n";

} // namespace

// The cache's cases, where booktool keeps one: a build without SQLite
// keeps none, and says so.
#ifdef BOOKTOOL_HAVE_SQLITE
#define NEED_CACHE() static_cast<void>(0)
#else
#define NEED_CACHE()                                                                               \
    GTEST_SKIP() << "booktool was built without SQLite (libsqlite3-dev), so it keeps no cache"
#endif

TEST(Analyse, FakeEngineWarnsAtTheMoveTheSameOnEveryJobCount)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    std::string expected = queen_findings;
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        RunResult run = sandbox.run(analyse("good", {"--no-cache", "--jobs", jobs}));
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
    // The summary, without -q.
    std::vector<std::string> command = analyse("good", {"--no-cache"});
    command.erase(std::find(command.begin(), command.end(), "-q"));
    RunResult summed = sandbox.run(command);
    EXPECT_EQ(summed.err.rfind("analyse: 7 positions judged, 0 from the cache; 1 move warned "
                               "about, 2 openings noted; ",
                               0),
              0u)
        << summed.err;

    write_file(sandbox.path("kelvaran.book"), "e2e4 e7e5\n!\n");
    RunResult sound = sandbox.run(analyse("good", {"--no-cache"}));
    EXPECT_EQ(sound.exit_status, 0) << sound.err;
    EXPECT_EQ(sound.out, "");
}

TEST(Analyse, AnImageIsJudgedAtItsOpenings)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    ASSERT_EQ(sandbox.run({BOOKCONV_BINARY}).exit_status, 0);
    RunResult run = sandbox.run(analyse("good", {"--no-cache", "RevaZora.hex"}));
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(
        run.out,
        "RevaZora.hex#1: warning: 3.Qxf7+ loses 8.00 (engine: 3.Nc3, 0.00 -> -8.00, depth 2)\n"
        "RevaZora.hex#1: note: the opening ends with 3.Qxf7+ at -8.00 from White's side "
        "(depth 2)\n"
        "RevaZora.hex#2: note: the opening ends with 2.Nf3 at 1.00 from White's side "
        "(depth 2)\n");
}

TEST(Analyse, EpdAndTheLimits)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    RunResult run =
        sandbox.run(analyse("good", {"--no-cache", "--format", "epd", "--max-ply", "2"}));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ce 0; bm Nc3; acd 2; "
                       "acn 421; id \"kelvaran.book:1:1\";\n"
                       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - ce 0; bm a5; acd 2; "
                       "acn 621; id \"kelvaran.book:1:6\";\n"
                       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - ce 0; bm Nc3; acd "
                       "2; acn 865; id \"kelvaran.book:1:6\";\n");
    // Its findings, beside the EPD, on the error stream: exit 1 tells why.
    RunResult whole = sandbox.run(analyse("good", {"--no-cache", "--format", "epd"}));
    EXPECT_EQ(whole.exit_status, 1);
    EXPECT_EQ(whole.err, queen_findings);
    EXPECT_EQ(count_of(whole.out, "\n"), 7u);
    // The threshold: 8.00 lost is warned about at 800, not at 801.
    RunResult at = sandbox.run(analyse("good", {"--no-cache", "--threshold", "800"}));
    EXPECT_EQ(count_of(at.out, "warning:"), 1u) << at.out;
    RunResult above = sandbox.run(analyse("good", {"--no-cache", "--threshold", "801"}));
    EXPECT_EQ(count_of(above.out, "warning:"), 0u) << above.out;
    EXPECT_EQ(above.exit_status, 0);
}

TEST(Analyse, UsageAndMissingEngine)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    ASSERT_EQ(mkdir(sandbox.path("engines").c_str(), 0755), 0);
    struct Row {
        const char *name;
        std::vector<std::string> args;
        std::string error;
    } rows[] = {
        {"missing engine",
         {"analyse", "--engine", "./no-such-engine"},
         "booktool: cannot find the engine ./no-such-engine: no such file\n"},
        {"an engine not on the PATH",
         {"analyse", "--engine", "no-such-engine"},
         "booktool: cannot find the engine no-such-engine: no program of that name on the PATH\n"},
        {"a directory as engine",
         {"analyse", "--engine", "./engines"},
         "booktool: cannot find the engine ./engines: it is a directory, not a program\n"},
        {"a file that is no program",
         {"analyse", "--engine", "./kelvaran.book"},
         "booktool: cannot find the engine ./kelvaran.book: it is not executable\n"},
        {"an option the engine has not",
         {"analyse", "--engine", fake_engine(), "--option", "Hsah=16"},
         "booktool: engine " + fake_engine() + " (Fake Engine 1) has no option 'Hsah'\n"},
        {"two kinds of limit",
         {"analyse", "--nodes", "10", "--depth", "3"},
         "booktool analyse: give one of --nodes, --depth and --movetime\n"},
        {"an option with a line end",
         {"analyse", "--option", "Hash=16\nquit"},
         "booktool analyse: --option takes no line end or other control character\n"},
        {"bad option",
         {"analyse", "--option", "Hash"},
         "booktool analyse: --option needs NAME=VALUE"},
        {"bad format", {"analyse", "--format", "pgn"}, "booktool analyse: unknown format 'pgn'\n"},
        {"zero nodes", {"analyse", "--nodes", "0"}, "booktool analyse: --nodes"},
        {"missing book",
         {"analyse", "--engine", fake_engine(), "none.book"},
         "booktool: cannot read none.book: "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Windows runs any file it is given, and tells why it cannot.
        if (under_runner() && row.error.find("not executable") != std::string::npos)
            continue;
        RunResult run = sandbox.run(booktool_command(row.args));
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.err.rfind(row.error, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A program that is no engine shows what it is by its last line.
    RunResult usage = sandbox.run(analyse("usage", {"--no-cache"}));
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_EQ(usage.err, "booktool: engine " + fake_engine() +
                             ": it ended before its uciok (its last line: 'usage: fake_engine, "
                             "FAKE_ENGINE_MODE chooses')\n");
    // An option's name is the engine's whatever its case.
    RunResult lower = sandbox.run(analyse("good", {"--no-cache", "--option", "hash=8"}));
    EXPECT_EQ(lower.exit_status, 1) << lower.err;
}

// Each way an engine can fail: reported at the position's place and
// skipped, the run going on; or, where a second try works, not seen.
TEST(Analyse, MisbehavingEngines)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), "e2e4\n!\n");
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const std::string after = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    struct Row {
        const char *mode;
        std::string out;
    } rows[] = {
        {"crash",
         "kelvaran.book:1:1: warning: not judged: the engine ended before it answered, "
         "twice (position " +
             start +
             ")\n"
             "kelvaran.book:1:1: warning: not judged: the engine ended before it answered, "
             "twice (position " +
             after + ")\n"},
        {"hang", "kelvaran.book:1:1: warning: not judged: the engine gave no best move in time "
                 "and was killed, twice (position " +
                     start +
                     ")\n"
                     "kelvaran.book:1:1: warning: not judged: the engine gave no best move in time "
                     "and was killed, twice (position " +
                     after + ")\n"},
        {"garbage",
         "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove zz99', "
         "which is no legal move here (position " +
             start +
             ")\n"
             "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove zz99', "
             "which is no legal move here (position " +
             after + ")\n"},
        {"illegal",
         "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove e1e8', "
         "which is no legal move here (position " +
             start +
             ")\n"
             "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove e1e8', "
             "which is no legal move here (position " +
             after + ")\n"},
        {"unprintable",
         "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove ?[2J" +
             std::string(67, 'x') + "...', which is no legal move here (position " + start +
             ")\n"
             "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove ?[2J" +
             std::string(67, 'x') + "...', which is no legal move here (position " + after + ")\n"},
        {"noscore",
         "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove b1c3' "
         "with no score before it (position " +
             start +
             ")\n"
             "kelvaran.book:1:1: warning: not judged: the engine answered 'bestmove a7a5' "
             "with no score before it (position " +
             after + ")\n"},
        {"crash-once", ""},
        {"noisy", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mode);
        std::string state = sandbox.path(std::string(row.mode) + ".state");
        RunResult run =
            sandbox.run(analyse(row.mode, {"--no-cache", "--jobs", "1", "--timeout", "300"},
                                {"FAKE_ENGINE_STATE=" + state}));
        EXPECT_EQ(run.exit_status, row.out.empty() ? 0 : 1) << run.err;
        EXPECT_EQ(run.out, row.out);
        // What the engine says on its error stream is never in booktool's.
        EXPECT_EQ(run.err, "");
    }
    // With EPD on standard output, the warnings are told on the error
    // stream; the summary counts the unjudged apart from the judged.
    RunResult epd = sandbox.run(analyse("crash", {"--no-cache", "--format", "epd"}));
    EXPECT_EQ(epd.exit_status, 1);
    EXPECT_EQ(epd.out, "");
    EXPECT_EQ(epd.err, rows[0].out);
    std::vector<std::string> command = analyse("crash", {"--no-cache"});
    command.erase(std::find(command.begin(), command.end(), "-q"));
    RunResult summed = sandbox.run(command);
    EXPECT_EQ(summed.err.rfind("analyse: 0 positions judged, 0 from the cache; 0 moves warned "
                               "about, 0 openings noted, 2 positions not judged; ",
                               0),
              0u)
        << summed.err;
}

// An opening that ends in checkmate says so, whichever side is mated;
// in EPD the side to move is mated in 0.
TEST(Analyse, AnOpeningThatEndsInCheckmate)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), "f2f3 e7e5 g2g4 d8h4\n!\n"
                                              "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7\n!\n");
    RunResult run = sandbox.run(analyse("good", {"--no-cache", "--threshold", "999999"}));
    EXPECT_EQ(run.out, "kelvaran.book:1:16: note: the opening ends with 2...Qh4#, checkmate\n"
                       "kelvaran.book:3:31: note: the opening ends with 4.Qxf7#, checkmate\n");
    RunResult epd = sandbox.run(analyse("good", {"--no-cache", "--format", "epd"}));
    EXPECT_NE(epd.out.find("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - ce -32767; "
                           "acd 0; acn 0; id \"kelvaran.book:1:16\";\n"),
              std::string::npos)
        << epd.out;
}

TEST(Analyse, TheCacheAsksTheEngineOnlyForWhatIsNew)
{
    NEED_CACHE();
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    std::string log = sandbox.path("engine.log");
    std::vector<std::string> logged = {"FAKE_ENGINE_LOG=" + log};
    RunResult first = sandbox.run(analyse("good", {"--cache", "c.sqlite"}, logged));
    EXPECT_EQ(first.exit_status, 1) << first.err;
    EXPECT_EQ(first.out, queen_findings);
    // Every search from a new game, with the engine's options.
    std::string said = read_file(log);
    EXPECT_EQ(count_of(said, "\ngo nodes 200000\n"), 7u) << said;
    EXPECT_EQ(count_of(said, "\nucinewgame\n"), 7u);
    EXPECT_EQ(count_of(said, "\nsetoption name Threads value 1\n"), count_of(said, "pid "));

    write_file(log, "");
    std::vector<std::string> command = analyse("good", {"--cache", "c.sqlite"}, logged);
    command.erase(std::find(command.begin(), command.end(), "-q"));
    RunResult again = sandbox.run(command);
    EXPECT_EQ(again.out, queen_findings);
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(again.err.rfind("analyse: 7 positions judged, 7 from the cache; ", 0), 0u)
        << again.err;
    // Nothing to ask, and the engine's name known: none is started.
    EXPECT_EQ(read_file(log), "");

    // Another limit, other options, another book: only what is new.
    write_file(log, "");
    sandbox.run(analyse("good", {"--cache", "c.sqlite", "--nodes", "5"}, logged));
    EXPECT_EQ(count_of(read_file(log), "\ngo nodes 5\n"), 7u);
    write_file(log, "");
    sandbox.run(analyse("good", {"--cache", "c.sqlite", "--option", "Hash=8"}, logged));
    said = read_file(log);
    EXPECT_EQ(count_of(said, "\ngo "), 7u);
    EXPECT_EQ(count_of(said, "\nsetoption name Hash value 8\n"), count_of(said, "pid "));
    write_file(sandbox.path("kelvaran.book"), "e2e4 e7e5 g1f3 b8c6\n!\n");
    write_file(log, "");
    sandbox.run(analyse("good", {"--cache", "c.sqlite"}, logged));
    EXPECT_EQ(count_of(read_file(log), "\ngo "), 1u);
    // --no-cache neither reads nor writes it.
    write_file(log, "");
    sandbox.run(analyse("good", {"--no-cache", "--cache", "c.sqlite"}, logged));
    EXPECT_EQ(count_of(read_file(log), "\ngo "), 5u);

    // A file that is no cache is left as it is.
    write_file(sandbox.path("kept.txt"), "a file a person keeps\n");
    RunResult refused = sandbox.run(analyse("good", {"--cache", "kept.txt"}));
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err.rfind("booktool: cannot use the cache kept.txt: ", 0), 0u) << refused.err;
    EXPECT_EQ(read_file(sandbox.path("kept.txt")), "a file a person keeps\n");
    RunResult folder = sandbox.run(analyse("good", {"--cache", "."}));
    EXPECT_EQ(folder.exit_status, 2);
    EXPECT_EQ(folder.err, "booktool: cannot use the cache .: it is a directory\n");
    // Nor is the book, which an empty one would become.
    write_file(sandbox.path("new.book"), "");
    RunResult the_book = sandbox.run(analyse("good", {"--cache", "new.book", "new.book"}));
    EXPECT_EQ(the_book.exit_status, 2);
    EXPECT_EQ(the_book.err,
              "booktool: --cache new.book is the input new.book: nothing is written\n");
    EXPECT_EQ(read_file(sandbox.path("new.book")), "");
}

TEST(Analyse, TheDefaultCacheIsUnderXdgCacheHome)
{
    NEED_CACHE();
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    RunResult run = sandbox.run(analyse("good", {}, {"XDG_CACHE_HOME=" + sandbox.path("cache")}));
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(read_file(sandbox.path("cache/booktool/evaluations.sqlite")), "");
    // A default that cannot be used says how to run without it.
    write_file(sandbox.path("file"), "");
    RunResult refused =
        sandbox.run(analyse("good", {}, {"XDG_CACHE_HOME=" + sandbox.path("file")}));
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, "booktool: cannot use the cache " + sandbox.path("file") +
                               "/booktool/evaluations.sqlite: cannot make its folder (--no-cache "
                               "runs without one)\n");
}

namespace {

// Starts the command with its output in files of the sandbox; its pid.
pid_t start(const Sandbox &sandbox, std::vector<std::string> argv, const std::string &name)
{
    std::vector<char *> words;
    words.reserve(argv.size() + 1);
    for (std::string &word : argv)
        words.push_back(&word[0]);
    words.push_back(nullptr);
    std::string out = name + ".out", err = name + ".err";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(sandbox.path("").c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            !freopen(err.c_str(), "w", stderr))
            _exit(126);
        execv(words[0], words.data());
        _exit(127);
    }
    return child;
}

int exit_status_of(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pids the fake engine logged, once `searches` searches and
// `engines` starts are logged.
std::vector<pid_t> wait_for_searches(const std::string &log, std::size_t searches,
                                     std::size_t engines)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string said;
    while (std::chrono::steady_clock::now() < deadline) {
        said = read_file(log);
        if (count_of(said, "\ngo ") >= searches && count_of(said, "pid ") >= engines)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<pid_t> pids;
    for (std::size_t at = said.find("pid "); at != std::string::npos;
         at = said.find("pid ", at + 1))
        pids.push_back(static_cast<pid_t>(std::stol(said.substr(at + 4))));
    return pids;
}

// A book of `count` distinct openings of two moves.
std::string wide_book(int count)
{
    const char *white[] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3"};
    const char *black[] = {"a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6", "g7g6", "h7h6"};
    std::string book;
    for (int index = 0; index < count; ++index)
        book += std::string(white[index / 8 % 8]) + " " + black[index % 8] + "\n!\n";
    return book;
}

} // namespace

// --jobs asks for no more engines than the cores: each is a process of
// its own memory, and more would judge no quicker.
TEST(Analyse, NoMoreEnginesThanCores)
{
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), wide_book(48));
    std::string log = sandbox.path("engine.log");
    RunResult run =
        sandbox.run(analyse("good", {"--no-cache", "--jobs", "1000"}, {"FAKE_ENGINE_LOG=" + log}));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::size_t started = count_of(read_file(log), "pid ");
    EXPECT_GE(started, 1u);
    EXPECT_LE(started, usable_cores());
    // The same limit given twice is that limit.
    RunResult twice = sandbox.run(analyse("good", {"--no-cache", "--nodes", "5", "--nodes", "6"}));
    EXPECT_EQ(twice.exit_status, 0) << twice.err;
}

TEST(Analyse, CtrlCEndsEveryEngineAndKeepsTheCache)
{
    NEED_CACHE();
    if (under_runner())
        GTEST_SKIP() << "signals are sent to Unix processes only";
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), wide_book(48));
    std::string log = sandbox.path("engine.log");
    pid_t run = start(
        sandbox,
        analyse("slow", {"--cache", "c.sqlite", "--jobs", "3"}, {"FAKE_ENGINE_LOG=" + log}), "run");
    std::vector<pid_t> engines = wait_for_searches(log, 7, 3);
    ASSERT_EQ(engines.size(), 3u);
    // Past a batch's time: some evaluations are kept by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    kill(run, SIGINT);
    EXPECT_EQ(exit_status_of(run), 130);
    EXPECT_EQ(read_file(sandbox.path("run.err")),
              "booktool: interrupted; every finished evaluation is kept in the cache\n");
    for (pid_t engine : engines)
        EXPECT_TRUE(kill(engine, 0) != 0 && errno == ESRCH) << "engine " << engine << " is left";

    // What was kept is not asked again.
    write_file(log, "");
    std::vector<std::string> command =
        analyse("good", {"--cache", "c.sqlite"}, {"FAKE_ENGINE_LOG=" + log});
    command.erase(std::find(command.begin(), command.end(), "-q"));
    RunResult rest = sandbox.run(command);
    std::size_t asked = count_of(read_file(log), "\ngo ");
    EXPECT_LT(asked, 55u) << rest.err;
    EXPECT_NE(rest.err.find(", " + std::to_string(55 - asked) + " from the cache;"),
              std::string::npos)
        << rest.err;
}

TEST(Analyse, KilledAtAnyInstantOrTwiceAtOnceTheCacheStaysWhole)
{
    NEED_CACHE();
    if (under_runner())
        GTEST_SKIP() << "signals are sent to Unix processes only";
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), wide_book(40));
    RunResult whole = sandbox.run(analyse("good", {"--no-cache"}));
    // Killed outright a few times, at different moments of its writing.
    for (int delay : {150, 400, 900}) {
        pid_t run = start(sandbox, analyse("slow", {"--cache", "c.sqlite", "--jobs", "8"}), "run");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(run, SIGKILL);
        exit_status_of(run);
    }
    // Two runs at once on that cache, then one more from it alone: each
    // gives what a run without a cache gives.
    pid_t one = start(sandbox, analyse("good", {"--cache", "c.sqlite", "--jobs", "2"}), "one");
    pid_t two = start(sandbox, analyse("good", {"--cache", "c.sqlite", "--jobs", "2"}), "two");
    EXPECT_EQ(exit_status_of(one), whole.exit_status);
    EXPECT_EQ(exit_status_of(two), whole.exit_status);
    EXPECT_EQ(read_file(sandbox.path("one.out")), whole.out);
    EXPECT_EQ(read_file(sandbox.path("two.out")), whole.out);
    EXPECT_EQ(read_file(sandbox.path("one.err")), "");
    EXPECT_EQ(read_file(sandbox.path("two.err")), "");
    std::vector<std::string> command = analyse("crash", {"--cache", "c.sqlite"});
    RunResult cached = sandbox.run(command);
    EXPECT_EQ(cached.out, whole.out) << "every position from the cache, the engine never asked";
}

namespace {

// Whether the process is there and no zombie, which a process whose
// parent has gone may stay a while for.
bool alive(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return kill(pid, 0) == 0;
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Whether it has ended within a second: a kill is sent at once, and
// done a moment later.
bool ends(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (alive(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !alive(pid);
}

} // namespace

// An engine behind a wrapper script that starts a program of its own:
// ended whole, whether it quits when asked or is killed for hanging.
TEST(Analyse, AnEngineBehindAWrapperLeavesNothingBehind)
{
    if (under_runner())
        GTEST_SKIP() << "a shell script is a Unix engine";
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), "e2e4\n!\n");
    std::string log = sandbox.path("started.log");
    write_file(sandbox.path("wrapper"),
               "#!/bin/sh\nsleep 30 &\necho $! >> '" + log + "'\nexec '" + fake_engine() + "'\n");
    ASSERT_EQ(chmod(sandbox.path("wrapper").c_str(), 0755), 0);
    for (const char *mode : {"good", "hang"}) {
        SCOPED_TRACE(mode);
        write_file(log, "");
        std::vector<std::string> command = analyse(mode, {"--no-cache", "--timeout", "300"});
        *std::find(command.begin(), command.end(), fake_engine()) = "./wrapper";
        RunResult run = sandbox.run(command);
        EXPECT_EQ(run.exit_status, std::string(mode) == "good" ? 0 : 1) << run.err;
        std::string started = read_file(log);
        EXPECT_NE(started, "");
        for (std::size_t at = 0; at < started.size(); at = started.find('\n', at) + 1) {
            pid_t left = static_cast<pid_t>(std::stol(started.substr(at)));
            EXPECT_TRUE(ends(left)) << "the wrapper's program " << left << " is left";
            if (alive(left))
                kill(left, SIGKILL);
        }
    }
}

// Debian's stockfish: a line that gives the queen away (2...Qg5 3.Nxg5)
// is warned about at its place; the sound lines are not.
TEST(Analyse, StockfishFindsTheQueenGivenAway)
{
    NEED_PROGRAM(stockfish, "stockfish", "for real answers");
    if (under_runner())
        GTEST_SKIP() << "the Windows build runs the Windows fake engine only";
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\n!\n"
                                              "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6\n!\n"
                                              "e2e4 e7e5 g1f3 d8g5\n!\n");
    RunResult run = sandbox.run(booktool_command(
        {"analyse", "--engine", stockfish, "--nodes", "20000", "--no-cache", "-q"}));
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(count_of(run.out, "warning:"), 1u) << run.out;
    EXPECT_EQ(run.out.rfind("kelvaran.book:5:16: warning: 2...Qg5 loses ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("(engine: 2..."), std::string::npos) << run.out;
}

// export --format html --cache: the page shows what analyse's cache holds
// of each position, and never writes to the cache.
TEST(Analyse, ThePageShowsTheCachedEvaluations)
{
    if (under_runner())
        GTEST_SKIP() << "the Windows build keeps no cache";
    Sandbox sandbox;
    write_file(sandbox.path("kelvaran.book"), queen_book);
    ASSERT_EQ(sandbox.run(analyse("good", {"--cache", "c.sqlite"})).exit_status, 1);
    std::string kept = read_file(sandbox.path("c.sqlite"));
    RunResult page = sandbox.run(booktool_command(
        {"export", "--format", "html", "--cache", "c.sqlite", "-o", "page.html", "kelvaran.book"}));
    EXPECT_EQ(page.exit_status, 0) << page.err;
    std::string html = read_file(sandbox.path("page.html"));
    // Node 0 is the start, 1 the position after 1.e4; after 3.Qxf7+ (node
    // 5) White is a queen down for a pawn, and Black's best is to take.
    EXPECT_NE(html.find("\"evals\":{\"0\":[\"0.00\",\"Nc3\",2],\"1\":[\"0.00\",\"a5\",2],"),
              std::string::npos);
    EXPECT_NE(html.find("\"5\":[\"-8.00\",\"Kxf7\",2]"), std::string::npos);
    EXPECT_EQ(read_file(sandbox.path("c.sqlite")), kept);

    RunResult plain = sandbox.run(
        booktool_command({"export", "--format", "html", "-o", "plain.html", "kelvaran.book"}));
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_NE(read_file(sandbox.path("plain.html")).find("\"evals\":{}"), std::string::npos);

    struct Row {
        const char *name;
        std::vector<std::string> args;
        const char *error;
    } rows[] = {
        {"not a page",
         {"export", "--format", "pgn", "--cache", "c.sqlite"},
         "booktool export: --cache is for --format html\n"},
        {"no such cache",
         {"export", "--format", "html", "--cache", "none.sqlite", "-o", "x.html"},
         "booktool: cannot use the cache none.sqlite: no such file\n"},
        {"a directory",
         {"export", "--format", "html", "--cache", ".", "-o", "x.html"},
         "booktool: cannot use the cache .: it is a directory\n"},
        {"not a cache",
         {"export", "--format", "html", "--cache", "kelvaran.book", "-o", "x.html"},
         "booktool: cannot use the cache kelvaran.book: "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RunResult run = sandbox.run(booktool_command(row.args));
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.err.rfind(row.error, 0), 0u) << run.err;
    }
    EXPECT_EQ(read_file(sandbox.path("kelvaran.book")), queen_book);
    std::vector<std::string> left = sandbox.files();
    EXPECT_EQ(std::count(left.begin(), left.end(), "none.sqlite"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "x.html"), 0);
}

// How a book move is judged from the two evaluations, mates ranked beyond
// every centipawn score: 1.e4 against the engine's 1.Nf3.
TEST(AnalyseJudgement, MatesRankBeyondCentipawns)
{
    Opening opening;
    opening.place = "b.book:1";
    opening.words = {make_move_word(12, 28)}; // e2e4
    opening.promotions = std::string(1, '\0');
    AnalysisPlan plan = plan_analysis({opening}, {{"b.book:1:1"}}, all_plies);
    ASSERT_EQ(plan.positions.size(), 2u);
    struct Row {
        const char *name;
        Score before; // from White, to move
        Score after;  // from Black, to move after 1.e4
        const char *best;
        const char *warning;
    } rows[] = {
        {"loses",
         {false, 30},
         {false, 100},
         "g1f3",
         "b.book:1:1: warning: 1.e4 loses 1.30 (engine: 1.Nf3, 0.30 -> -1.00, depth 9)\n"},
        {"just below the threshold", {false, 30}, {false, 69}, "g1f3", ""},
        {"at the threshold",
         {false, 30},
         {false, 70},
         "g1f3",
         "b.book:1:1: warning: 1.e4 loses 1.00 (engine: 1.Nf3, 0.30 -> -0.70, depth 9)\n"},
        {"walks into mate",
         {false, 20},
         {true, 3},
         "g1f3",
         "b.book:1:1: warning: 1.e4 walks into mate (engine: 1.Nf3, 0.20 -> #-3, depth 9)\n"},
        {"lets the mate go",
         {true, 2},
         {false, -5000},
         "g1f3",
         "b.book:1:1: warning: 1.e4 lets the mate go (engine: 1.Nf3, #2 -> 50.00, depth 9)\n"},
        {"a slower mate", {true, 2}, {true, -4}, "g1f3", ""},
        {"mated now after it", {false, 0}, {true, 0}, "g1f3", ""},
        {"the engine's own move", {false, 30}, {false, 500}, "e2e4", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PositionResult> results(2);
        results[0].judged = results[1].judged = true;
        results[0].evaluation.score = row.before;
        results[0].evaluation.depth = 9;
        results[0].evaluation.best = row.best;
        results[1].evaluation.score = row.after;
        results[1].evaluation.best = "e7e5";
        AnalysisCounts counts;
        std::string report = analysis_report(plan, results, 100, &counts);
        // The note of the opening's end, when there is one, comes after.
        EXPECT_EQ(report.substr(0, report.find("b.book:1:1: note:")), row.warning);
        EXPECT_EQ(counts.warnings, *row.warning ? 1 : 0);
    }
    EXPECT_EQ(score_text(Score{true, -3}), "#-3");
    EXPECT_EQ(score_text(Score{false, -5}), "-0.05");
    EXPECT_EQ(score_text(Score{false, 1234}), "12.34");
}

// EPD's ce: centipawns within -32000 and 32000, a mate in n beyond as
// 32767 less the plies to it (2n - 1 to give it, 2n to take it), never
// crossing into the centipawns however far off.
TEST(AnalyseJudgement, EpdCentipawnsAndMatesKeepToTheirRanges)
{
    Opening opening;
    opening.place = "b.book:1";
    opening.words = {make_move_word(12, 28)}; // e2e4
    opening.promotions = std::string(1, '\0');
    AnalysisPlan plan = plan_analysis({opening}, {{"b.book:1:1"}}, all_plies);
    struct Row {
        Score score;
        const char *ce;
    } rows[] = {
        {{false, 31}, " ce 31;"},       {{false, -40000}, " ce -32000;"},
        {{false, 40000}, " ce 32000;"}, {{true, 1}, " ce 32766;"},
        {{true, 5}, " ce 32758;"},      {{true, -1}, " ce -32765;"},
        {{true, -5}, " ce -32757;"},    {{true, 0}, " ce -32767;"},
        {{true, 100000}, " ce 32001;"}, {{true, -100000}, " ce -32001;"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ce);
        std::vector<PositionResult> results(2);
        results[0].judged = true;
        results[0].evaluation.score = row.score;
        results[0].evaluation.best = "g1f3";
        std::string epd = analysis_epd(plan, results);
        EXPECT_EQ(epd, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -" +
                           std::string(row.ce) + " bm Nf3; acd 0; acn 0; id \"b.book:1:1\";\n");
    }
}
