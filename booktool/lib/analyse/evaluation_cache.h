// Evaluations kept from run to run, in an SQLite database in WAL mode:
// each under its position, the engine's `id name`, its options and the
// search limit. Records are added a batch to a transaction, so a run
// stopped at any instant (or two runs at once) leaves every finished
// record whole and nothing torn. A build without SQLite keeps nothing.
#ifndef BOOKTOOL_EVALUATION_CACHE_H
#define BOOKTOOL_EVALUATION_CACHE_H

#include <string>
#include <vector>

#include "booktool/lib/analyse/uci_engine.h"

// What the records of one run share: who judged and how.
struct CacheSearch {
    std::string engine;  // id name
    std::string options; // "Hash=16 Threads=1", as given
    std::string limit;   // "nodes 20000"
};

struct CacheRecord {
    std::string position; // its EPD fields (pieces, side, castling, en passant)
    Evaluation evaluation;
};

class EvaluationCache {
  public:
    EvaluationCache() = default;
    ~EvaluationCache();
    EvaluationCache(const EvaluationCache &) = delete;
    EvaluationCache &operator=(const EvaluationCache &) = delete;

    // Whether this build can keep a cache at all.
    static bool available();
    // Opens (making it and its folder where missing) the cache at `path`;
    // false with *error when it cannot be used.
    // With `read_only`, an existing cache is read and never written.
    bool open(const std::string &path, std::string *error, bool read_only = false);
    bool is_open() const { return database_ != nullptr; }
    // Many finds in a row are quicker within one read: between
    // begin_reading and end_reading the cache is read as it was at the
    // start.
    void begin_reading();
    void end_reading();
    // The evaluation kept for the position, if any.
    bool find(const CacheSearch &search, const std::string &position, Evaluation *evaluation);
    // Adds the records in one transaction; false with *error when they
    // could not be kept (the cache then holds none of them).
    bool add(const CacheSearch &search, const std::vector<CacheRecord> &records,
             std::string *error);
    // The evaluation kept for the position by any engine and search, the
    // deepest.
    bool find_any(const std::string &position, Evaluation *evaluation);
    // The `id name` last told by the engine program at `program` while it
    // was the file `stamp` tells (its size and time), so that a run the
    // cache answers whole starts no engine; false when none is kept.
    bool engine_name(const std::string &program, const std::string &stamp, std::string *name);
    void keep_engine_name(const std::string &program, const std::string &stamp,
                          const std::string &name);
    void close();

  private:
    void *database_ = nullptr; // sqlite3
    void *lookup_ = nullptr;   // sqlite3_stmt of find
    void *any_ = nullptr;      // sqlite3_stmt of find_any
    void *insert_ = nullptr;   // sqlite3_stmt of add
};

// Where the cache is kept when --cache names no file:
// $XDG_CACHE_HOME/booktool/evaluations.sqlite, or ~/.cache/... when that
// is not set (%LOCALAPPDATA% on Windows); empty when neither is known.
std::string default_cache_path();

#endif
