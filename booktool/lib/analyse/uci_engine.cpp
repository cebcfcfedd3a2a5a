#include "booktool/lib/analyse/uci_engine.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// How long the handshake may take: an engine loads its networks then.
constexpr std::chrono::seconds handshake_time{20};

std::string within()
{
    return std::to_string(handshake_time.count()) + " s";
}

bool starts_with(const std::string &line, const char *word)
{
    std::size_t size = std::char_traits<char>::length(word);
    return line.compare(0, size, word) == 0 && (line.size() == size || line[size] == ' ');
}

// A line the engine wrote, as booktool keeps and tells it: a control
// character (a terminal's escape, say) as '?'.
void make_printable(std::string *line)
{
    for (char &letter : *line)
        if (static_cast<unsigned char>(letter) < 0x20 || letter == 0x7f)
            letter = '?';
}

// " (its last line: 'LINE')" where it wrote one, of 80 characters at
// most; a program that is no UCI engine shows what it is by it.
std::string last_said(const std::string &line)
{
    if (line.empty())
        return "";
    return " (its last line: '" + (line.size() <= 80 ? line : line.substr(0, 80) + "...") + "')";
}

std::string lower(std::string text)
{
    for (char &letter : text)
        if (letter >= 'A' && letter <= 'Z')
            letter = static_cast<char>(letter - 'A' + 'a');
    return text;
}

bool read_int(const std::string &word, long long *value)
{
    if (word.empty() || word.size() > 18)
        return false;
    char *end = nullptr;
    long long read = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size())
        return false;
    *value = read;
    return true;
}

} // namespace

std::string SearchLimit::text() const
{
    const char *name = kind == nodes ? "nodes" : kind == depth ? "depth" : "movetime";
    return std::string(name) + " " + std::to_string(value);
}

namespace {

// The score of an `info` line into *evaluation, where it has one ("info
// depth 12 ... score cp -20 ... nodes 5000"); bounds and lines of a
// second principal variation are left out. False when it tells no score.
bool read_info_line(const std::string &line, Evaluation *evaluation)
{
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "info")
        return false;
    Evaluation read = *evaluation;
    bool scored = false;
    while (words >> word) {
        long long value = 0;
        std::string next;
        if (word == "multipv") {
            if (!(words >> next) || !read_int(next, &value) || value != 1)
                return false;
        } else if (word == "depth") {
            if (!(words >> next) || !read_int(next, &value) || value < 0 || value > 1000)
                return false;
            read.depth = static_cast<int>(value);
        } else if (word == "nodes") {
            if (!(words >> next) || !read_int(next, &value) || value < 0)
                return false;
            read.nodes = value;
        } else if (word == "score") {
            std::string kind;
            if (!(words >> kind >> next) || !read_int(next, &value) || value < -1000000 ||
                value > 1000000 || (kind != "cp" && kind != "mate"))
                return false;
            read.score.mate = kind == "mate";
            read.score.value = static_cast<int>(value);
            scored = true;
        } else if (word == "lowerbound" || word == "upperbound") {
            return false;
        } else if (word == "pv" || word == "string") {
            break;
        }
    }
    if (scored)
        *evaluation = read;
    return scored;
}

} // namespace

bool UciEngine::wait_for(const char *word, engine_clock::time_point deadline, std::string *line,
                         engine_status *status)
{
    for (;;) {
        line_status read = process_.read_line(line, deadline);
        make_printable(line);
        if (read == line_timed_out || read == line_stopped) {
            *status = read == line_stopped ? engine_stopped : engine_timed_out;
            return false;
        }
        if (read == line_closed) {
            *status = engine_crashed;
            return false;
        }
        if (starts_with(*line, word))
            return true;
        if (starts_with(*line, "id") && line->compare(0, 8, "id name ") == 0)
            name_ = line->substr(8);
        if (line->compare(0, 12, "option name ") == 0)
            offered_.push_back(lower(line->substr(12, line->find(" type ", 12) - 12)));
    }
}

bool UciEngine::offers(const std::string &name) const
{
    return std::find(offered_.begin(), offered_.end(), lower(name)) != offered_.end();
}

bool UciEngine::start(std::string *error)
{
    if (!process_.start(program_, error))
        return false;
    name_ = program_;
    offered_.clear();
    std::string line;
    engine_status status = engine_ok;
    auto deadline = engine_clock::now() + handshake_time;
    // One that does not take the uci is still read a moment, for what it
    // said before it ended.
    bool wrote = process_.write_line("uci");
    auto until = wrote ? deadline : engine_clock::now() + std::chrono::milliseconds(500);
    bool answered = wait_for("uciok", until, &line, &status);
    if (!wrote || !answered) {
        *error = (status == engine_crashed ? "it ended before its uciok"
                  : !wrote                 ? std::string("it does not read its input")
                                           : "no uciok after uci within " + within()) +
                 last_said(line);
        process_.kill();
        return false;
    }
    for (const auto &option : options_)
        process_.write_line("setoption name " + option.first + " value " + option.second);
    if (!process_.write_line("isready") || !wait_for("readyok", deadline, &line, &status)) {
        *error = (status == engine_timed_out ? "no readyok after its options within " + within()
                                             : "it ended before its readyok") +
                 last_said(line);
        process_.kill();
        return false;
    }
    return true;
}

engine_status UciEngine::evaluate(const std::string &fen, const SearchLimit &limit,
                                  std::chrono::milliseconds grace, Evaluation *evaluation,
                                  std::string *line)
{
    *evaluation = Evaluation();
    engine_status status = engine_ok;
    auto deadline =
        engine_clock::now() + grace +
        std::chrono::milliseconds(limit.kind == SearchLimit::movetime ? limit.value : 0);
    if (!process_.write_line("ucinewgame") || !process_.write_line("isready") ||
        !wait_for("readyok", deadline, line, &status) ||
        !process_.write_line("position fen " + fen) || !process_.write_line("go " + limit.text())) {
        process_.kill();
        return status == engine_ok ? engine_crashed : status;
    }
    bool scored = false;
    for (;;) {
        line_status read = process_.read_line(line, deadline);
        make_printable(line);
        if (read != line_got) {
            process_.kill();
            return read == line_timed_out ? engine_timed_out
                   : read == line_stopped ? engine_stopped
                                          : engine_crashed;
        }
        if (starts_with(*line, "info")) {
            scored = read_info_line(*line, evaluation) || scored;
            continue;
        }
        if (!starts_with(*line, "bestmove"))
            continue;
        std::istringstream words(*line);
        std::string word;
        words >> word >> evaluation->best;
        // A best move is four or five letters (e7e8q); with no score
        // before it there is nothing to judge by.
        if (evaluation->best.size() < 4 || evaluation->best.size() > 5 || !scored)
            return engine_garbage;
        return engine_ok;
    }
}
