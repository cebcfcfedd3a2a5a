// A program started with pipes to its standard input and output, read a
// line at a time with a deadline; its error stream goes nowhere, so that
// nothing it says there is mixed into booktool's. POSIX through
// posix_spawn, Windows through CreateProcess, behind one interface.
#ifndef BOOKTOOL_ENGINE_PROCESS_H
#define BOOKTOOL_ENGINE_PROCESS_H

#include <atomic>
#include <chrono>
#include <string>

using engine_clock = std::chrono::steady_clock;

enum line_status : int {
    line_got,
    line_timed_out, // nothing whole came before the deadline
    line_closed,    // the program closed its output or ended
    line_stopped,   // the stop flag was raised while it waited
};

class EngineProcess {
  public:
    EngineProcess() = default;
    // Ends the program (see stop) when it still runs.
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    // Starts `program` (a path, or a name looked up on the PATH) with no
    // arguments; false with *error when it cannot be started.
    bool start(const std::string &program, std::string *error);
    bool running() const;
    // `line` and a line feed; false when the program no longer reads.
    bool write_line(const std::string &line);
    // The next line it wrote, without its line end. A line longer than
    // max_line is cut there, the rest of it read as the next line.
    line_status read_line(std::string *line, engine_clock::time_point deadline);
    // Asks it to quit and waits `patience` for that, then kills it; waits
    // for it to end either way, so that nothing is left behind.
    void stop(std::chrono::milliseconds patience = std::chrono::milliseconds(200));
    // Kills it at once and waits for it to end.
    void kill();

    // A flag that, once raised (by a signal's handler, say), ends every
    // wait of read_line within a tenth of a second.
    void watch(const std::atomic<bool> *stop) { stop_ = stop; }

    static constexpr std::size_t max_line = 1 << 16;

  private:
    // Reads what is there within the deadline; false at the end or on a timeout.
    line_status fill(engine_clock::time_point deadline);
    void close_pipes();
    bool wait_for_end(std::chrono::milliseconds patience);

#ifdef _WIN32
    void *process_ = nullptr;
    void *to_child_ = nullptr;
    void *from_child_ = nullptr;
#else
    int pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
#endif
    const std::atomic<bool> *stop_ = nullptr;
    std::string pending_; // read but not yet returned
    bool closed_ = false;
};

// An engine program's path: `program` when it names a file (a path with
// a slash) or a program on the PATH; empty when none is found.
std::string find_program(const std::string &program);
// The program file as it is now: its size and time of change, which a
// new build or version of it changes; empty when it cannot be told.
std::string program_stamp(const std::string &path);

#endif
