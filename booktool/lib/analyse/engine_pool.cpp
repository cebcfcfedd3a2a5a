#include "booktool/lib/analyse/engine_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::size_t, PoolResult>> finished;
    std::size_t next = 0; // the next position to begin
    long running = 0;     // threads not yet ended
};

std::string failure_text(engine_status status)
{
    return status == engine_timed_out ? "gave no best move in time and was killed"
                                      : "ended before it answered";
}

// One position, tried a second time on a new process when the first
// try crashes or hangs.
PoolResult judge(const EngineSetup &setup, UciEngine *engine, const std::string &fen)
{
    PoolResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        if (!engine->running() && !engine->start(&error)) {
            result.status = engine_crashed;
            result.reason = "could not be started again (" + error + ")";
            return result;
        }
        result.status =
            engine->evaluate(fen, setup.limit, setup.grace, &result.evaluation, &result.line);
        if (result.status == engine_ok || result.status == engine_garbage ||
            result.status == engine_stopped)
            return result;
        result.reason = failure_text(result.status) + (attempt == 0 ? "" : ", twice");
    }
    return result;
}

void work(const EngineSetup &setup, std::unique_ptr<UciEngine> engine,
          const std::vector<std::string> &fens, const std::atomic<bool> &stop, Shared *shared)
{
    std::string error;
    bool ready = engine->running() || engine->start(&error);
    while (ready && !stop.load()) {
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->next >= fens.size())
                break;
            index = shared->next++;
        }
        PoolResult result = judge(setup, engine.get(), fens[index]);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished.emplace_back(index, std::move(result));
        shared->changed.notify_one();
    }
    if (stop.load())
        engine->kill();
    else
        engine->stop();
    std::lock_guard<std::mutex> lock(shared->mutex);
    --shared->running;
    shared->changed.notify_one();
}

} // namespace

void run_engines(const EngineSetup &setup, std::unique_ptr<UciEngine> first, long jobs,
                 const std::vector<std::string> &fens, const std::atomic<bool> &stop,
                 const std::function<void(std::size_t, const PoolResult &)> &done,
                 const std::function<void()> &waiting)
{
    Shared shared;
    std::size_t threads =
        fens.size() < static_cast<std::size_t>(jobs) ? fens.size() : static_cast<std::size_t>(jobs);
    if (threads == 0) {
        first->stop();
        return;
    }
    shared.running = static_cast<long>(threads);
    std::vector<std::thread> workers;
    first->watch(&stop);
    workers.emplace_back(work, std::cref(setup), std::move(first), std::cref(fens), std::cref(stop),
                         &shared);
    for (std::size_t thread = 1; thread < threads; ++thread) {
        auto engine = std::make_unique<UciEngine>(setup.program, setup.options);
        engine->watch(&stop);
        workers.emplace_back(work, std::cref(setup), std::move(engine), std::cref(fens),
                             std::cref(stop), &shared);
    }
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
        while (!shared.finished.empty()) {
            auto finished = std::move(shared.finished.front());
            shared.finished.pop_front();
            lock.unlock();
            done(finished.first, finished.second);
            lock.lock();
        }
        if (shared.running == 0)
            break;
        shared.changed.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        waiting();
        lock.lock();
    }
    lock.unlock();
    for (std::thread &worker : workers)
        worker.join();
}
