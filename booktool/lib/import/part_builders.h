// The threads that build import's tree of lines in parts: one for each
// part, fed the games in batches, in the order read.
#ifndef BOOKTOOL_PART_BUILDERS_H
#define BOOKTOOL_PART_BUILDERS_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "booktool/lib/import/threaded_games.h"
#include "chess/pgn_game.h"

// Games on their way to the parts' threads, a few hundred at a time: the
// games, and of each what a part needs to add its lines. One batch goes to
// every part that has lines of its games, which read it side by side.
struct GameBatch {
    struct Entry {
        std::uint32_t input;
        std::uint32_t game_index;
        std::uint64_t first_line;
        std::uint64_t parts;         // a bit for each part's thread with lines of it
        std::size_t first_line_part; // where its lines' parts begin in line_parts
    };
    std::vector<PgnGame> games;
    std::vector<Entry> entries;
    std::vector<std::uint8_t> line_parts; // of every line of the games, in turn
    std::atomic<int> unfinished{0};       // parts still to add its lines

    void clear()
    {
        games.clear();
        entries.clear();
        line_parts.clear();
    }
};

// A thread for each part, each taking the batches that have lines in its
// part from a queue of its own, in the order read.
class PartBuilders {
  public:
    // Adds the lines of game `game` of `batch` to part `part`, on that
    // part's thread.
    using AddLines =
        std::function<void(std::size_t part, const GameBatch &batch, std::size_t game)>;

    PartBuilders(std::size_t parts, AddLines add_lines, GameRecycler *recycler);
    ~PartBuilders();
    PartBuilders(const PartBuilders &) = delete;
    PartBuilders &operator=(const PartBuilders &) = delete;

    // Games in a batch: one wake of a part's thread for many games. A
    // batch's games are shared among the parts, so it grows with them.
    std::size_t batch_games() const { return batch_games_; }

    // Whether the part's thread started, to take its games; else the
    // caller builds the part.
    bool takes(std::size_t part) const { return queues_[part].running; }

    // An empty batch to fill: one the parts are done with where there is
    // one, its games given back to the readers first.
    std::shared_ptr<GameBatch> empty_batch();

    // Sends the batch to the threads of the parts it has lines of; the
    // last of them to be done with it gives it back.
    void hand_over(const std::shared_ptr<GameBatch> &batch);

    // Waits for every thread to take all its games and then to run
    // `last` for its part, where given (on this thread for the parts no
    // thread takes, and for none once one failed): a thread that is
    // there already does it sooner than one started for it. Rethrows
    // what the first that failed threw.
    void finish(const std::function<void(std::size_t)> &last = nullptr);

  private:
    // Batches waiting for one part, at most: what is read ahead stays
    // bounded.
    static constexpr std::size_t most_waiting = 4;
    struct Queue {
        std::deque<std::shared_ptr<GameBatch>> works;
        std::condition_variable ready;
        std::condition_variable room;
        std::thread thread;
        bool running = false;
        bool waiting = false; // its thread waits for a batch
    };

    void build(std::size_t me);
    bool failed();
    // Runs `work` for a part; what it throws is kept for finish().
    void run_guarded(const std::function<void(std::size_t)> &work, std::size_t part);
    void add_batch(std::size_t me, const GameBatch &batch);

    AddLines add_lines_;
    std::mutex mutex_;
    std::vector<Queue> queues_;
    std::size_t batch_games_;
    std::vector<std::shared_ptr<GameBatch>> done_; // finished by every part it went to
    std::vector<std::shared_ptr<GameBatch>> free_; // the caller's, to fill again
    GameRecycler *recycler_;
    bool closing_ = false;
    const std::function<void(std::size_t)> *last_ = nullptr; // set with closing_
    std::exception_ptr failure_;
};

#endif
