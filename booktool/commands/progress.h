// A line on the error stream that tells how far a long read has come,
// redrawn in place a few times a second and cleared at the end; nothing
// at all when the error stream is no terminal.
#ifndef BOOKTOOL_PROGRESS_H
#define BOOKTOOL_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// "12.3 MB of 100.0 MB (12%), 4,500 games, 2,100 games/s, 0:42 left";
// without a total (0), the bytes read alone and no time left.
std::string progress_text(std::uint64_t bytes, std::uint64_t total, std::size_t games,
                          double seconds);

// "120 of 400 positions (30%), 45 positions/s, 0:06 left": a count of
// things of a known number.
std::string count_progress_text(std::size_t done, std::size_t total, const char *noun,
                                double seconds);

class ProgressLine {
  public:
    // Shown only when `wanted` and the error stream is a terminal.
    explicit ProgressLine(bool wanted);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Cheap to call for every game: redraws only when a quarter of a
    // second has passed since the last drawing.
    void update(std::uint64_t bytes, std::uint64_t total, std::size_t games)
    {
        double seconds = 0;
        if (due(&seconds))
            draw(progress_text(bytes, total, games, seconds));
    }
    // The same for a count of things of a known number.
    void update_count(std::size_t done, std::size_t total, const char *noun)
    {
        double seconds = 0;
        if (due(&seconds))
            draw(count_progress_text(done, total, noun, seconds));
    }
    // Takes the line away, before other text goes to the error stream
    // and at the end; the next update draws it again.
    void clear();

  private:
    static constexpr std::chrono::milliseconds redraw_interval{250};
    // Where the terminal does not tell its width.
    static constexpr std::size_t default_columns = 80;
    void draw(const std::string &whole);
    // Whether the line is shown and a redraw is due; the seconds since
    // the start in *seconds.
    bool due(double *seconds)
    {
        if (!shown_)
            return false;
        auto now = std::chrono::steady_clock::now();
        if (now < next_draw_)
            return false;
        next_draw_ = now + redraw_interval;
        *seconds = std::chrono::duration<double>(now - start_).count();
        return true;
    }

    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point next_draw_;
    std::size_t drawn_ = 0; // the width of the line on the terminal
};

#endif
