#include "tests/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string env_or(const char *name, const std::string &fallback)
{
    const char *value = std::getenv(name);
    // A variable set to an empty value counts as unset, so an empty BOOKCONV_RUNNER means no
    // runner.
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
    if (!out.good())
        ADD_FAILURE() << "cannot write " << path;
}

Sandbox::Sandbox()
{
    std::string base = env_or("TMPDIR", "/tmp") + "/bookconv-test-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    // mkdtemp writes the name it picked over the X's, so it needs a writable buffer that ends in a
    // 0 byte.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    root_ = name.data();
    work_ = root_ + "/work";
    mkdir(work_.c_str(), 0755);
}

Sandbox::~Sandbox()
{
    // In process: a shell for each of the hundreds of sandboxes a run
    // makes would cost more than most of the tests.
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    if (error)
        ADD_FAILURE() << "could not remove " << root_ << ": " << error.message();
}

std::vector<std::string> Sandbox::files() const
{
    std::vector<std::string> names;
    DIR *directory = opendir(work_.c_str());
    if (directory == nullptr)
        return names;
    while (const dirent *entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Sandbox::run(std::vector<std::string> argv, rlim_t memory_limit, const std::string &input,
                       const std::string &output) const
{
    std::vector<char *> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (std::string &arg : argv)
        c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);

    std::string out_path = output.empty() ? root_ + "/stdout" : output;
    std::string err_path = root_ + "/stderr";
    const std::string cannot_start = argv.front() + ": cannot start: ";
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open(input.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(work_.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (memory_limit != 0) {
            struct rlimit limit = {memory_limit, memory_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(c_argv[0], c_argv.data());
        // A program that cannot start says why, with the shell's status.
        const char *why = std::strerror(errno);
        if (write(2, cannot_start.data(), cannot_start.size()) < 0 ||
            write(2, why, std::strlen(why)) < 0 || write(2, "\n", 1) < 0)
            _exit(127);
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = output.empty() ? read_file(out_path) : "";
    result.err = read_file(err_path);
    return result;
}

std::vector<std::string> booktool_command(std::vector<std::string> args)
{
    std::vector<std::string> command;
    if (under_runner())
        command.push_back(env_or("BOOKCONV_RUNNER", ""));
    command.push_back(env_or("BOOKTOOL_BINARY", BOOKTOOL_BINARY));
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

bool under_runner()
{
    return !env_or("BOOKCONV_RUNNER", "").empty();
}

std::string program_path(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : "";
    std::string folders = env_or("PATH", "/usr/bin:/bin") + ":/usr/games";
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = std::min(folders.find(':', at), folders.size());
        std::string folder = end == at ? "." : folders.substr(at, end - at);
        std::string path = folder;
        path += "/";
        path += program;
        struct stat file {};
        if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
            access(path.c_str(), X_OK) == 0)
            return path;
        at = end + 1;
    }
    return "";
}

std::string usage_error_of(const std::string &command, const std::string &what)
{
    return "booktool " + command + ": " + what + "\ntry 'booktool " + command + " --help'\n";
}

void expect_run(const RunResult &result, const std::string &out, const std::string &err,
                int exit_status)
{
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.exit_status, exit_status);
}
