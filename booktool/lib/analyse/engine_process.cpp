#include "booktool/lib/analyse/engine_process.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;
#endif

EngineProcess::~EngineProcess()
{
    if (running())
        stop();
    close_pipes();
}

line_status EngineProcess::read_line(std::string *line, engine_clock::time_point deadline)
{
    for (;;) {
        std::size_t end = pending_.find('\n');
        if (end == std::string::npos && pending_.size() >= max_line)
            end = max_line;
        if (end != std::string::npos) {
            line->assign(pending_, 0, end);
            pending_.erase(0, end < pending_.size() && pending_[end] == '\n' ? end + 1 : end);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            return line_got;
        }
        if (closed_ && !pending_.empty()) {
            line->swap(pending_);
            pending_.clear();
            return line_got;
        }
        if (closed_)
            return line_closed;
        line_status status = fill(deadline);
        if (status != line_got)
            return status;
    }
}

std::string program_stamp(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "";
    return std::to_string(static_cast<long long>(info.st_size)) + " " +
           std::to_string(static_cast<long long>(info.st_mtime));
}

#ifndef _WIN32

namespace {

bool is_executable_file(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string find_program(const std::string &program)
{
    if (program.empty())
        return "";
    if (program.find('/') != std::string::npos)
        return is_executable_file(program) ? program : "";
    const char *path = std::getenv("PATH");
    std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return "";
}

bool EngineProcess::start(const std::string &program, std::string *error)
{
    std::string path = find_program(program);
    if (path.empty()) {
        *error = "no such program";
        return false;
    }
    // Both pipes are closed on exec, so that an engine started on another
    // thread at the same time never holds this one's ends open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group: a Ctrl-C on the terminal reaches booktool
    // alone, which then ends every engine itself. The signals booktool
    // ignores or handles are the program's defaults again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char *argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        *error = std::strerror(spawned);
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    to_child_ = in[1];
    from_child_ = out[0];
    pending_.clear();
    closed_ = false;
    return true;
}

bool EngineProcess::running() const
{
    return pid_ > 0;
}

bool EngineProcess::write_line(const std::string &line)
{
    if (to_child_ < 0)
        return false;
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(to_child_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

line_status EngineProcess::fill(engine_clock::time_point deadline)
{
    // Waits in short steps, so that a signal's flag is looked at often.
    for (;;) {
        if (stop_ != nullptr && stop_->load())
            return line_stopped;
        auto now = engine_clock::now();
        if (now >= deadline)
            return line_timed_out;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        struct pollfd wanted {
            from_child_, POLLIN, 0
        };
        int ready = ::poll(&wanted, 1, static_cast<int>(left < 100 ? left + 1 : 100));
        if (ready < 0 && errno != EINTR) {
            closed_ = true;
            return line_closed;
        }
        if (ready <= 0)
            continue;
        char buffer[4096];
        ssize_t got = ::read(from_child_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            closed_ = true;
            return pending_.empty() ? line_closed : line_got;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        if (pending_.find('\n') != std::string::npos || pending_.size() >= max_line)
            return line_got;
    }
}

bool EngineProcess::wait_for_end(std::chrono::milliseconds patience)
{
    auto deadline = engine_clock::now() + patience;
    for (;;) {
        // Seen ended but not yet collected, so that its number, which is
        // its process group's, is no other process's yet: what it started
        // and left behind in its group is killed then.
        siginfo_t info{};
        int seen = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (seen == 0 && info.si_pid == pid_)
            ::kill(-pid_, SIGKILL);
        if ((seen == 0 && info.si_pid == pid_) || (seen < 0 && errno != EINTR)) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            return true;
        }
        if (engine_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void EngineProcess::kill()
{
    if (pid_ <= 0)
        return;
    // The whole of its process group, which is its own: a program it
    // started (an engine behind a wrapper script) ends with it; and it
    // too, should it have left that group.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (!wait_for_end(std::chrono::milliseconds(1000))) {
    }
    close_pipes();
}

void EngineProcess::stop(std::chrono::milliseconds patience)
{
    if (pid_ <= 0)
        return;
    write_line("quit");
    // Its input closed too: an engine that reads to the end of its input
    // quits there.
    if (to_child_ >= 0) {
        ::close(to_child_);
        to_child_ = -1;
    }
    if (!wait_for_end(patience))
        kill();
    close_pipes();
}

void EngineProcess::close_pipes()
{
    if (to_child_ >= 0)
        ::close(to_child_);
    if (from_child_ >= 0)
        ::close(from_child_);
    to_child_ = from_child_ = -1;
}

#else // _WIN32

namespace {

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

bool is_file(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::string find_program(const std::string &program)
{
    if (program.empty())
        return "";
    std::wstring name = wide(program);
    if (program.find('/') != std::string::npos || program.find('\\') != std::string::npos)
        return is_file(name) || is_file(name + L".exe") ? program : "";
    DWORD size = SearchPathW(nullptr, name.c_str(), L".exe", 0, nullptr, nullptr);
    return size == 0 ? "" : program;
}

bool EngineProcess::start(const std::string &program, std::string *error)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0)) {
        *error = "cannot make a pipe";
        return false;
    }
    if (!CreatePipe(&from_child, &child_out, &inherit, 0)) {
        CloseHandle(child_in);
        CloseHandle(to_child);
        *error = "cannot make a pipe";
        return false;
    }
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION started{};
    std::wstring command = L"\"" + wide(program) + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    BOOL made = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &started);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
    if (!made) {
        CloseHandle(to_child);
        CloseHandle(from_child);
        *error = "cannot start it (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    to_child_ = to_child;
    from_child_ = from_child;
    pending_.clear();
    closed_ = false;
    return true;
}

bool EngineProcess::running() const
{
    return process_ != nullptr;
}

bool EngineProcess::write_line(const std::string &line)
{
    if (to_child_ == nullptr)
        return false;
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        if (!WriteFile(to_child_, text.data() + done, static_cast<DWORD>(text.size() - done),
                       &wrote, nullptr) ||
            wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

line_status EngineProcess::fill(engine_clock::time_point deadline)
{
    // An anonymous pipe cannot be waited on: it is looked at in short steps.
    for (;;) {
        if (stop_ != nullptr && stop_->load())
            return line_stopped;
        DWORD available = 0;
        if (!PeekNamedPipe(from_child_, nullptr, 0, nullptr, &available, nullptr)) {
            closed_ = true;
            return pending_.empty() ? line_closed : line_got;
        }
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            DWORD wanted =
                available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
            if (!ReadFile(from_child_, buffer, wanted, &got, nullptr) || got == 0) {
                closed_ = true;
                return pending_.empty() ? line_closed : line_got;
            }
            pending_.append(buffer, got);
            if (pending_.find('\n') != std::string::npos || pending_.size() >= max_line)
                return line_got;
            continue;
        }
        if (engine_clock::now() >= deadline)
            return line_timed_out;
        Sleep(1);
    }
}

bool EngineProcess::wait_for_end(std::chrono::milliseconds patience)
{
    if (WaitForSingleObject(process_, static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0)
        return false;
    CloseHandle(process_);
    process_ = nullptr;
    return true;
}

void EngineProcess::kill()
{
    if (process_ == nullptr)
        return;
    TerminateProcess(process_, 1);
    while (!wait_for_end(std::chrono::milliseconds(1000))) {
    }
    close_pipes();
}

void EngineProcess::stop(std::chrono::milliseconds patience)
{
    if (process_ == nullptr)
        return;
    write_line("quit");
    if (to_child_ != nullptr) {
        CloseHandle(to_child_);
        to_child_ = nullptr;
    }
    if (!wait_for_end(patience))
        kill();
    close_pipes();
}

void EngineProcess::close_pipes()
{
    if (to_child_ != nullptr)
        CloseHandle(to_child_);
    if (from_child_ != nullptr)
        CloseHandle(from_child_);
    to_child_ = from_child_ = nullptr;
}

#endif
