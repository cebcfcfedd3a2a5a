// A UCI engine as booktool talks to it: the handshake, its options, and
// one position judged at a time, each from a new game.
#ifndef BOOKTOOL_UCI_ENGINE_H
#define BOOKTOOL_UCI_ENGINE_H

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "booktool/lib/analyse/engine_process.h"

// How long the engine searches each position.
struct SearchLimit {
    enum kind_t : int { nodes, depth, movetime } kind = nodes;
    long value = 0;
    // "go nodes 20000" without the go: "nodes 20000".
    std::string text() const;
};

// An evaluation from the side to move: centipawns, or a mate in `value`
// moves (negative: the side to move is mated; 0: it is mated now).
struct Score {
    bool mate = false;
    int value = 0;
};

struct Evaluation {
    Score score;
    int depth = 0;
    long long nodes = 0;
    std::string best; // the best move as the engine wrote it (e2e4, e7e8q)
};

enum engine_status : int {
    engine_ok,
    engine_crashed,   // it ended, or stopped reading, before it answered
    engine_timed_out, // no answer within the limit and the grace; it was killed
    engine_garbage,   // an answer that is no answer (the line is kept)
    engine_stopped,   // the stop flag was raised; it was killed
};

using EngineOptions = std::vector<std::pair<std::string, std::string>>;

class UciEngine {
  public:
    UciEngine(std::string program, EngineOptions options)
        : program_(std::move(program)), options_(std::move(options))
    {
    }
    // Starts the program and goes through uci/uciok, its options and
    // isready/readyok; false with *error when it does not.
    bool start(std::string *error);
    // Ends it, politely first.
    void stop() { process_.stop(); }
    // Kills it at once.
    void kill() { process_.kill(); }
    bool running() const { return process_.running(); }
    // Its `id name`, or the program's name when it tells none.
    const std::string &name() const { return name_; }
    // Whether its handshake offered the option `name` (option names are
    // told apart regardless of case, as UCI has it).
    bool offers(const std::string &name) const;
    void watch(const std::atomic<bool> *stop) { process_.watch(stop); }

    // Judges the position given as a FEN from a new game: `grace` is how
    // long past a --movetime (or at all, for nodes and depth) an answer
    // may take. *line gets the line at fault for engine_garbage.
    engine_status evaluate(const std::string &fen, const SearchLimit &limit,
                           std::chrono::milliseconds grace, Evaluation *evaluation,
                           std::string *line);

  private:
    // Reads lines until one starts with `word`; false (and *status) when
    // the engine ends or the deadline passes first.
    bool wait_for(const char *word, engine_clock::time_point deadline, std::string *line,
                  engine_status *status);

    std::string program_;
    EngineOptions options_;
    std::string name_;
    std::vector<std::string> offered_; // option names, in lower case
    EngineProcess process_;
};

#endif
