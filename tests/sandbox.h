// A fresh directory to run a program in, for the end-to-end tests.
#ifndef BOOKCONV_SANDBOX_H
#define BOOKCONV_SANDBOX_H

#include <sys/resource.h>

#include <string>
#include <vector>

std::string env_or(const char *name, const std::string &fallback);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

struct RunResult {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// The program runs in work/, its console goes to files beside it, and the
// whole directory goes when the sandbox does.
class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    std::string path(const std::string &name) const { return work_ + "/" + name; }
    // The names in work/, sorted: what a run left behind.
    std::vector<std::string> files() const;

    // Runs argv[0] (a path) with the rest as arguments, standard input
    // from `input`; `memory_limit` (bytes, 0 for none) caps its address
    // space. Standard output goes to `output` when one is named (and
    // RunResult::out stays empty), else it is captured.
    RunResult run(std::vector<std::string> argv, rlim_t memory_limit = 0,
                  const std::string &input = "/dev/null", const std::string &output = "") const;

  private:
    std::string root_;
    std::string work_;
};

// The command line that runs booktool with `args`: the build named by
// BOOKTOOL_BINARY in the environment (the Windows one, say) or this one,
// started through BOOKCONV_RUNNER when that is set (wine, qemu).
std::vector<std::string> booktool_command(std::vector<std::string> args);
// Whether the programs run through a runner, where devices, memory limits
// and Unix file names do not pass through.
bool under_runner();
// A run gave exactly this standard output, error stream and exit status:
// the check every table of end-to-end cases makes of each row.
void expect_run(const RunResult &result, const std::string &out, const std::string &err,
                int exit_status);

// What booktool says of a usage error in one command: "booktool COMMAND:
// WHAT" and where its help is.
std::string usage_error_of(const std::string &command, const std::string &what);

// Where the machine has `program`: a path is taken as it is, a name is
// looked for in PATH and then in /usr/games (where Debian puts
// pgn-extract and stockfish, and root's PATH does not look); "" where
// it is missing.
std::string program_path(const std::string &program);

// Skips the running test where the machine lacks `program`, saying which
// and what the test needs it for; else declares `variable`, the
// program's path. A program that is found but then cannot start fails
// the test that runs it: Sandbox::run says so on the error stream and
// gives the exit status 127.
// NOLINTBEGIN(bugprone-macro-parentheses): `variable` is a name declared
#define NEED_PROGRAM(variable, program, needed_for)                                                \
    const std::string variable = program_path(program);                                            \
    if ((variable).empty())                                                                        \
    GTEST_SKIP() << "needs " << (program) << ", which is not installed, " << (needed_for)
// NOLINTEND(bugprone-macro-parentheses)

#endif
