// The games of the PGN files a command is given, read in order.
#ifndef BOOKTOOL_GAME_FILES_H
#define BOOKTOOL_GAME_FILES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "booktool/lib/base/files.h"
#include "booktool/lib/import/threaded_games.h"
#include "chess/pgn_game.h"

// The game is the taker's: it may move from it.
using GameTaker = std::function<void(PgnGame &game, std::size_t input)>;

// Reads every game of the inputs, one input after the other, each
// decompressed where it is zstd, gzip or bzip2 data, and hands each game
// to `take` with the index of its input, on the caller's thread.
class GameFiles {
  public:
    GameFiles(const std::vector<Input> &inputs, const PgnReadOptions &options);
    // False when an input cannot be opened or read: failed_input() and
    // why() then tell which and why, and the games after the failure are
    // not read.
    bool read(const GameTaker &take);
    // Reads on `jobs` threads (1: on the caller's alone); the games, and
    // all else, come as from one. Options with a keep_replaying callback
    // are read on one thread.
    void set_jobs(std::size_t jobs) { jobs_ = jobs; }
    // On several threads, games are read into those `recycler` keeps.
    void set_recycler(GameRecycler *recycler) { recycler_ = recycler; }
    // On several threads, called on the caller's thread every quarter
    // second while it waits for games, for a progress line.
    void set_waiting(std::function<void()> waiting) { waiting_ = std::move(waiting); }
    std::size_t failed_input() const { return failed_; }
    // The system's reason when the input could not be opened; else what
    // went wrong in it (the decoder's fault in compressed data).
    const std::string &why() const { return why_; }
    // What is worth a warning of the inputs read (zero bytes let go after
    // gzip data, as gzip lets them go).
    const InputWarnings &warnings() const { return warnings_; }

    // How far the reading is, for a progress line, from any thread: the
    // bytes of the files read so far (compressed bytes where they are
    // compressed), and their total, 0 where a size is not known (standard
    // input, a pipe).
    std::uint64_t bytes_read() const { return bytes_done_ + bytes_current_; }
    std::uint64_t total_bytes() const { return total_bytes_; }

  private:
    bool read_input(std::size_t index, const GameTaker &take);
    std::function<void()> waiting_;

    const std::vector<Input> &inputs_;
    PgnReadOptions options_;
    std::size_t jobs_ = 1;
    GameRecycler *recycler_ = nullptr;
    std::size_t failed_ = 0;
    std::string why_;
    InputWarnings warnings_;
    std::string bytes_warning_; // of the input read last
    std::atomic<std::uint64_t> bytes_done_{0};
    std::atomic<std::uint64_t> bytes_current_{0};
    std::uint64_t total_bytes_ = 0;
};

// The same, for commands that need no more: false with *failed the index
// of the input that could not be opened or read, and *why the reason; the
// warnings to *warnings, where given.
bool read_game_files(const std::vector<Input> &inputs, const PgnReadOptions &options,
                     const GameTaker &take, std::size_t *failed, std::string *why,
                     InputWarnings *warnings = nullptr);

#endif
