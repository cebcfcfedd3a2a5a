#include "booktool/commands/progress.h"

#include <cmath>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

bool error_stream_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// The columns of the terminal on the error stream, read at each drawing
// (the window may change); 0 where it cannot be told.
std::size_t terminal_columns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen) == 0)
        return 0;
    return static_cast<std::size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
#else
    struct winsize window {};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &window) != 0)
        return 0;
    return window.ws_col;
#endif
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// Bytes in megabytes with one decimal: "12.3 MB".
std::string megabytes(std::uint64_t bytes)
{
    std::uint64_t tenths = (bytes + 50'000) / 100'000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string duration(double seconds)
{
    auto whole = static_cast<std::uint64_t>(std::llround(seconds));
    std::string text;
    if (whole >= 3600)
        text = std::to_string(whole / 3600) + ":" + (whole / 60 % 60 < 10 ? "0" : "");
    text += std::to_string(whole / 60 % 60) + ":" + (whole % 60 < 10 ? "0" : "") +
            std::to_string(whole % 60);
    return text;
}

} // namespace

std::string progress_text(std::uint64_t bytes, std::uint64_t total, std::size_t games,
                          double seconds)
{
    std::string text = megabytes(bytes);
    if (total > 0 && bytes <= total)
        text += " of " + megabytes(total) + " (" + std::to_string(bytes * 100 / total) + "%)";
    text += ", " + grouped(games) + (games == 1 ? " game" : " games");
    if (seconds > 0)
        text += ", " + grouped(static_cast<std::uint64_t>(static_cast<double>(games) / seconds)) +
                " games/s";
    if (total > 0 && bytes > 0 && bytes <= total && seconds > 0)
        text +=
            ", " +
            duration(seconds * static_cast<double>(total - bytes) / static_cast<double>(bytes)) +
            " left";
    return text;
}

std::string count_progress_text(std::size_t done, std::size_t total, const char *noun,
                                double seconds)
{
    std::string text = grouped(done) + " of " + grouped(total) + " " + noun;
    if (total > 0 && done <= total)
        text += " (" + std::to_string(done * 100 / total) + "%)";
    if (seconds > 0)
        text += ", " + grouped(static_cast<std::uint64_t>(static_cast<double>(done) / seconds)) +
                " " + noun + "/s";
    if (total > 0 && done > 0 && done <= total && seconds > 0)
        text += ", " +
                duration(seconds * static_cast<double>(total - done) / static_cast<double>(done)) +
                " left";
    return text;
}

ProgressLine::ProgressLine(bool wanted)
    : shown_(wanted && error_stream_is_terminal()), start_(std::chrono::steady_clock::now()),
      next_draw_(start_ + redraw_interval)
{
}

void ProgressLine::draw(const std::string &whole)
{
    // The line stops short of the terminal's last column: a line that
    // wrapped would leave its first rows behind when it is cleared.
    std::size_t columns = terminal_columns();
    std::string text = whole.substr(0, columns == 0 ? default_columns - 1 : columns - 1);
    // Spaces over what a longer line left; the cursor stays at its start.
    std::string line = "\r" + text;
    if (text.size() < drawn_)
        line.append(drawn_ - text.size(), ' ');
    line += "\r";
    drawn_ = text.size();
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressLine::clear()
{
    if (drawn_ == 0)
        return;
    std::string line = "\r" + std::string(drawn_, ' ') + "\r";
    drawn_ = 0;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
