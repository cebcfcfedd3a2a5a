// Positions judged by several engine processes at once, one thread
// each; every result handed back on the caller's thread, in the order
// they come. An engine that crashes or hangs is killed, started again
// and given the position once more.
#ifndef BOOKTOOL_ENGINE_POOL_H
#define BOOKTOOL_ENGINE_POOL_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "booktool/lib/analyse/uci_engine.h"

struct EngineSetup {
    std::string program;
    EngineOptions options;
    SearchLimit limit;
    std::chrono::milliseconds grace{30000};
};

struct PoolResult {
    engine_status status = engine_ok;
    Evaluation evaluation;
    std::string line;   // the engine's line at fault, for engine_garbage
    std::string reason; // for a failure: what happened, in a few words
};

// Judges each FEN of `fens` on up to `jobs` engines; `first` is one
// already started (its handshake told the engine's name), the others are
// started on their threads. `done` gets each result; `waiting` is called
// at least every tenth of a second while none comes. Once `stop` is
// raised no new position is begun, every engine is killed and run
// returns.
void run_engines(const EngineSetup &setup, std::unique_ptr<UciEngine> first, long jobs,
                 const std::vector<std::string> &fens, const std::atomic<bool> &stop,
                 const std::function<void(std::size_t, const PoolResult &)> &done,
                 const std::function<void()> &waiting);

#endif
