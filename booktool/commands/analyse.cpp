// booktool analyse [OPTION...] [BOOK]: every book move judged by a UCI
// engine, warned about where it loses, at its place in the book.
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "booktool/commands/command_table.h"
#include "booktool/commands/console.h"
#include "booktool/commands/progress.h"
#include "booktool/lib/analyse/book_analysis.h"
#include "booktool/lib/analyse/engine_pool.h"
#include "booktool/lib/analyse/evaluation_cache.h"
#include "booktool/lib/base/threads.h"
#include "src/book_reader.h"

namespace {

// What the engine is given, and how the run goes.
struct AnalyseRun {
    EngineSetup setup;
    std::vector<std::string> option_names; // of --option, as given
    std::string engine;                    // as given, or empty for the default
    long jobs = 0;                         // 0: the usable cores
    long max_ply = -1;
    long threshold = 100;
    bool epd = false;
    bool no_cache = false;
    bool quiet = false;
    std::string cache;
};

bool add_engine_option(const std::string &text, AnalyseRun *run, std::string *error)
{
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "--option needs NAME=VALUE, not '" + text + "'";
        return false;
    }
    // A line end would end the setoption line there, and send the rest
    // as a command of its own.
    for (char letter : text)
        if (static_cast<unsigned char>(letter) < 0x20) {
            *error = "--option takes no line end or other control character";
            return false;
        }
    std::string name = text.substr(0, equals);
    run->option_names.push_back(name);
    for (auto &given : run->setup.options)
        if (given.first == name) {
            given.second = text.substr(equals + 1);
            return true;
        }
    run->setup.options.emplace_back(name, text.substr(equals + 1));
    return true;
}

// The run the settings ask for; false with *error for an engine option
// that is no NAME=VALUE, or two kinds of limit.
bool analyse_run(const AnalyseSettings &settings, AnalyseRun *run, std::string *error)
{
    using search_by = AnalyseSettings::search_by;
    // Each would stop the search on its own: which one was meant is not
    // for booktool to guess.
    if ((settings.limits_given & (settings.limits_given - 1)) != 0) {
        *error = "give one of --nodes, --depth and --movetime";
        return false;
    }
    run->setup.limit.kind = settings.search == search_by::nodes   ? SearchLimit::nodes
                            : settings.search == search_by::depth ? SearchLimit::depth
                                                                  : SearchLimit::movetime;
    run->setup.limit.value = settings.limit;
    run->setup.grace = std::chrono::milliseconds(settings.timeout);
    run->setup.options = {{"Threads", "1"}};
    for (const std::string &option : settings.options)
        if (!add_engine_option(option, run, error))
            return false;
    run->engine = settings.engine;
    run->jobs = settings.jobs;
    run->max_ply = settings.max_ply;
    run->threshold = settings.threshold;
    run->epd = settings.format == "epd";
    run->no_cache = settings.no_cache;
    run->quiet = settings.quiet;
    run->cache = settings.cache;
    return true;
}

// The engine to start: --engine, else stockfish on the PATH, else
// Debian's own place for it.
std::string engine_program(const std::string &given)
{
    if (!given.empty())
        return find_program(given);
    std::string found = find_program("stockfish");
    return found.empty() ? find_program("/usr/games/stockfish") : found;
}

// Why find_program found nothing for `given`.
std::string why_no_program(const std::string &given)
{
    if (given.find('/') == std::string::npos)
        return "no program of that name on the PATH";
    switch (kind_of(given)) {
    case file_missing: return "no such file";
    case file_directory: return "it is a directory, not a program";
    case file_regular: return "it is not executable";
    default: return "it is no program";
    }
}

// The book's openings, and each move's place (none for an image).
bool read_openings_of(const Input &input, std::vector<Opening> *openings,
                      std::vector<std::vector<std::string>> *places)
{
    BookInput book;
    if (!read_book_or_image(input, false, &book))
        return false;
    if (book.kind.kind == kind_image)
        read_openings(book.data.data(), book.data.size(), true, input.name, openings);
    else
        read_book_openings(book.data.data(), book.data.size(), input.name, openings, nullptr,
                           places);
    return true;
}

std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int)
{
    interrupted.store(true);
}

// SIGINT, SIGTERM and SIGHUP (its terminal closed) raise the flag for as
// long as it lives; a dead engine's pipe is an error to see, not a signal
// to die of.
class SignalGuard {
  public:
    SignalGuard()
    {
        interrupt_ = std::signal(SIGINT, on_interrupt);
#ifndef _WIN32
        terminate_ = std::signal(SIGTERM, on_interrupt);
        hang_up_ = std::signal(SIGHUP, on_interrupt);
        pipe_ = std::signal(SIGPIPE, SIG_IGN);
#endif
    }
    ~SignalGuard()
    {
        std::signal(SIGINT, interrupt_);
#ifndef _WIN32
        std::signal(SIGTERM, terminate_);
        std::signal(SIGHUP, hang_up_);
        std::signal(SIGPIPE, pipe_);
#endif
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

  private:
    void (*interrupt_)(int) = SIG_DFL;
    void (*terminate_)(int) = SIG_DFL;
    void (*hang_up_)(int) = SIG_DFL;
    void (*pipe_)(int) = SIG_DFL;
};

std::string options_key(const EngineOptions &options)
{
    std::string text;
    for (const auto &option : options)
        text += (text.empty() ? "" : " ") + option.first + "=" + option.second;
    return text;
}

// The engine's line at fault, as a warning quotes it: its first 80
// characters.
std::string quoted(const std::string &line)
{
    return "'" + (line.size() <= 80 ? line : line.substr(0, 80) + "...") + "'";
}

// What became of a position the engine was asked about.
PositionResult result_of(const JudgedPosition &position, const PoolResult &answer)
{
    PositionResult result;
    ChessMove move{};
    Board board = position.board();
    if (answer.status == engine_ok && best_move_legal(board, answer.evaluation.best, &move)) {
        result.judged = true;
        result.evaluation = answer.evaluation;
    } else if (answer.status == engine_garbage &&
               best_move_legal(board, answer.evaluation.best, &move)) {
        result.failure = "answered " + quoted(answer.line) + " with no score before it";
    } else if (answer.status == engine_ok || answer.status == engine_garbage) {
        result.failure = "answered " + quoted(answer.line) + ", which is no legal move here";
    } else {
        result.failure = answer.reason;
    }
    return result;
}

} // namespace

namespace {

// The evaluations that come, kept a batch to a transaction.
class CacheWriter {
  public:
    CacheWriter(EvaluationCache *cache, CacheSearch search)
        : cache_(cache), search_(std::move(search))
    {
    }
    void add(const std::string &position, const Evaluation &evaluation)
    {
        if (!cache_->is_open())
            return;
        batch_.push_back(CacheRecord{position, evaluation});
        if (batch_.size() >= batch_size || std::chrono::steady_clock::now() >= next_)
            flush();
    }
    void flush()
    {
        next_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::string error;
        if (!batch_.empty() && !cache_->add(search_, batch_, &error) && failure_.empty())
            failure_ = error;
        batch_.clear();
    }
    // Why a batch could not be kept, for the first one that could not.
    const std::string &failure() const { return failure_; }

  private:
    static constexpr std::size_t batch_size = 64;
    EvaluationCache *cache_;
    CacheSearch search_;
    std::vector<CacheRecord> batch_;
    std::chrono::steady_clock::time_point next_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string failure_;
};

// Opens the cache the run asks for; false after saying why it cannot be
// used when one was named.
bool open_cache(const AnalyseRun &run, EvaluationCache *cache, std::string *said)
{
    if (run.no_cache)
        return true;
    if (!EvaluationCache::available()) {
        *said = " (this build keeps no cache: it was built without SQLite)";
        return true;
    }
    std::string path = run.cache.empty() ? default_cache_path() : run.cache;
    std::string error;
    if (path.empty()) {
        *said = " (no cache: neither XDG_CACHE_HOME nor HOME is set)";
        return true;
    }
    if (cache->open(path, &error))
        return true;
    say("cannot use the cache " + path + ": " + error +
        (run.cache.empty() ? " (--no-cache runs without one)" : ""));
    return false;
}

std::string seconds_text(std::chrono::steady_clock::duration taken)
{
    long tenths = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(taken).count() / 100);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

struct Tally {
    std::size_t from_cache = 0;
    std::size_t asked = 0;
};

// The results the run has without an engine: of the positions with no
// legal move, and of those the cache holds. The indices of the others.
std::vector<std::size_t> known_results(const AnalysisPlan &plan, EvaluationCache *cache,
                                       const CacheSearch &search,
                                       std::vector<PositionResult> *results, Tally *tally)
{
    std::vector<std::size_t> asked;
    cache->begin_reading();
    for (std::size_t index = 0; index < plan.positions.size(); ++index) {
        const JudgedPosition &position = plan.positions[index];
        PositionResult &result = (*results)[index];
        if (!position.ask_engine) {
            result.judged = true;
            result.evaluation = evaluation_without_moves(position.board());
        } else if (cache->find(search, position.epd, &result.evaluation)) {
            result.judged = true;
            ++tally->from_cache;
        } else {
            asked.push_back(index);
        }
    }
    cache->end_reading();
    tally->asked = asked.size();
    return asked;
}

// The engines' results for the positions `asked`, each kept in the
// cache as it comes. False when interrupted.
bool ask_engines(const AnalyseRun &run, const AnalysisPlan &plan, std::unique_ptr<UciEngine> first,
                 const std::vector<std::size_t> &asked, EvaluationCache *cache,
                 const CacheSearch &search, std::vector<PositionResult> *results,
                 std::string *cache_failure)
{
    std::vector<std::string> fens;
    fens.reserve(asked.size());
    for (std::size_t index : asked)
        fens.push_back(plan.positions[index].epd + " 0 1");
    CacheWriter writer(cache, search);
    ProgressLine progress(!run.quiet);
    std::size_t done = 0;
    // More engines than cores judge no quicker, and each holds its own
    // memory (a hundred megabytes and more for a strong one).
    long cores = static_cast<long>(usable_cores());
    long jobs = run.jobs > 0 && run.jobs < cores ? run.jobs : cores;
    run_engines(
        run.setup, std::move(first), jobs, fens, interrupted,
        [&](std::size_t index, const PoolResult &answer) {
            std::size_t at = asked[index];
            if (answer.status == engine_stopped)
                return;
            (*results)[at] = result_of(plan.positions[at], answer);
            if ((*results)[at].judged)
                writer.add(plan.positions[at].epd, (*results)[at].evaluation);
            progress.update_count(++done, fens.size(), "positions");
        },
        [&]() { progress.update_count(done, fens.size(), "positions"); });
    progress.clear();
    writer.flush();
    *cache_failure = writer.failure();
    return !interrupted.load();
}

// The first engine, started; false after saying why it cannot be.
bool start_engine(const AnalyseRun &run, std::unique_ptr<UciEngine> *engine)
{
    *engine = std::make_unique<UciEngine>(run.setup.program, run.setup.options);
    (*engine)->watch(&interrupted);
    std::string error;
    if (!(*engine)->start(&error)) {
        // Interrupted while it started: said as any interruption is.
        if (!interrupted.load())
            say("engine " + run.setup.program + ": " + error);
        return false;
    }
    // An option it does not have would be ignored, and the run not be
    // the one asked for.
    for (const std::string &name : run.option_names)
        if (!(*engine)->offers(name)) {
            say("engine " + run.setup.program + " (" + (*engine)->name() + ") has no option '" +
                name + "'");
            (*engine)->stop();
            return false;
        }
    return true;
}

// Every position's result: its own where it has no move, the cache's,
// else the engines'. The engine is started only where the cache cannot
// name it or does not hold every position. 2 when it cannot be started,
// 130 when interrupted, else 0.
int judge_positions(const AnalyseRun &run, const AnalysisPlan &plan, EvaluationCache *cache,
                    std::vector<PositionResult> *results, Tally *tally, std::string *cache_failure)
{
    std::unique_ptr<UciEngine> first;
    std::string stamp = program_stamp(run.setup.program);
    std::string name;
    if (stamp.empty() || !cache->engine_name(run.setup.program, stamp, &name)) {
        if (!start_engine(run, &first))
            return interrupted.load() ? 130 : 2;
        name = first->name();
        cache->keep_engine_name(run.setup.program, stamp, name);
    }
    CacheSearch search{name, options_key(run.setup.options), run.setup.limit.text()};
    std::vector<std::size_t> asked = known_results(plan, cache, search, results, tally);
    if (asked.empty()) {
        if (first)
            first->stop();
        return 0;
    }
    if (!first && !start_engine(run, &first))
        return interrupted.load() ? 130 : 2;
    return ask_engines(run, plan, std::move(first), asked, cache, search, results, cache_failure)
               ? 0
               : 130;
}

} // namespace

int analyse_command(const AnalyseSettings &settings, const Operands &operands)
{
    AnalyseRun run;
    std::string error;
    if (!analyse_run(settings, &run, &error))
        return command_usage_error("analyse", error);
    auto start = std::chrono::steady_clock::now();
    Input input = input_named(file_operand(operands, false));
    run.setup.program = engine_program(run.engine);
    if (run.setup.program.empty()) {
        if (run.engine.empty())
            say("no UCI engine found: install Debian's package stockfish, or name one with "
                "--engine");
        else
            say("cannot find the engine " + run.engine + ": " + why_no_program(run.engine));
        return 2;
    }
    std::vector<Opening> openings;
    std::vector<std::vector<std::string>> places;
    if (!read_openings_of(input, &openings, &places))
        return 2;
    AnalysisPlan plan = plan_analysis(
        openings, places, run.max_ply < 0 ? all_plies : static_cast<std::size_t>(run.max_ply));

    // The cache is written: never over the book (SQLite takes an empty
    // file for an empty database).
    if (!run.no_cache && !run.cache.empty() && same_file(input, run.cache)) {
        say("--cache " + run.cache + " is the input " + input.name + ": nothing is written");
        return 2;
    }
    SignalGuard signals;
    EvaluationCache cache;
    std::string cache_note;
    if (!open_cache(run, &cache, &cache_note))
        return 2;
    std::vector<PositionResult> results(plan.positions.size());
    Tally tally;
    std::string cache_failure;
    int status = judge_positions(run, plan, &cache, &results, &tally, &cache_failure);
    if (status == 2)
        return 2;
    if (!cache_failure.empty())
        say("warning: evaluations of this run could not be kept in the cache: " + cache_failure);
    if (status == 130) {
        say(cache.is_open() ? "interrupted; every finished evaluation is kept in the cache"
                            : "interrupted");
        return 130;
    }

    AnalysisCounts counts;
    std::string report = analysis_report(plan, results, run.threshold, &counts);
    // Beside EPD on standard output, what the run found is told on the
    // error stream, as other commands tell their warnings beside their
    // output: the exit status is never left without its reasons.
    if (run.epd)
        say_text(report);
    std::string out = run.epd ? analysis_epd(plan, results) : report;
    if (!write_result("", out))
        return 2;
    long judged = static_cast<long>(plan.positions.size()) - counts.failures;
    if (!run.quiet)
        say_text("analyse: " + plural(judged, "position") + " judged, " +
                 std::to_string(tally.from_cache) + " from the cache" + cache_note + "; " +
                 plural(counts.warnings, "move") + " warned about, " +
                 plural(counts.notes, "opening") + " noted" +
                 (counts.failures == 0
                      ? ""
                      : ", " + plural(counts.failures, "position") + " not judged") +
                 "; " + seconds_text(std::chrono::steady_clock::now() - start) + "\n");
    return counts.warnings == 0 && counts.failures == 0 ? 0 : 1;
}
