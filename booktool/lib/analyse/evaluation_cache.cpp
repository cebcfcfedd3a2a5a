#include "booktool/lib/analyse/evaluation_cache.h"

#include <cstdlib>

#include "booktool/lib/base/files.h"

#ifdef BOOKTOOL_HAVE_SQLITE
#include <sqlite3.h>
#endif

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Makes every folder of `path` that is missing; whether the last is there.
bool make_folders(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (kind_of(folder) == file_directory)
            continue;
#ifdef _WIN32
        _mkdir(folder.c_str());
#else
        mkdir(folder.c_str(), 0777);
#endif
    }
    std::string folder = directory_of(path);
    return folder.empty() || kind_of(folder) == file_directory;
}

} // namespace

std::string default_cache_path()
{
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/booktool/evaluations.sqlite";
#ifdef _WIN32
    const char *local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && *local != '\0')
        return std::string(local) + "/booktool/evaluations.sqlite";
#endif
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.cache/booktool/evaluations.sqlite";
    return "";
}

EvaluationCache::~EvaluationCache()
{
    close();
}

#ifdef BOOKTOOL_HAVE_SQLITE

namespace {

sqlite3 *db(void *database)
{
    return static_cast<sqlite3 *>(database);
}
sqlite3_stmt *statement(void *prepared)
{
    return static_cast<sqlite3_stmt *>(prepared);
}

void bind_search(sqlite3_stmt *query, const CacheSearch &search)
{
    sqlite3_bind_text(query, 2, search.engine.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(query, 3, search.options.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(query, 4, search.limit.c_str(), -1, SQLITE_TRANSIENT);
}

// The evaluation in columns 0 to 5 of a row.
Evaluation evaluation_of(sqlite3_stmt *query)
{
    Evaluation evaluation;
    evaluation.score.mate = sqlite3_column_int(query, 0) != 0;
    evaluation.score.value = sqlite3_column_int(query, 1);
    evaluation.depth = sqlite3_column_int(query, 2);
    evaluation.nodes = sqlite3_column_int64(query, 3);
    const unsigned char *best = sqlite3_column_text(query, 4);
    evaluation.best = best == nullptr ? "" : reinterpret_cast<const char *>(best);
    return evaluation;
}

const char *const schema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS evaluations("
    " position TEXT NOT NULL, engine TEXT NOT NULL, options TEXT NOT NULL,"
    " search TEXT NOT NULL, mate INTEGER NOT NULL, score INTEGER NOT NULL,"
    " depth INTEGER NOT NULL, nodes INTEGER NOT NULL, best TEXT NOT NULL,"
    " PRIMARY KEY (position, engine, options, search)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS engines("
    " program TEXT PRIMARY KEY NOT NULL, stamp TEXT NOT NULL, name TEXT NOT NULL);";

// One row of one text column for a query of two bound texts.
bool text_of(sqlite3 *database, const char *query, const std::string &first,
             const std::string &second, std::string *text)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(database, query, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, second.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(statement) == SQLITE_ROW;
    if (found) {
        const unsigned char *column = sqlite3_column_text(statement, 0);
        *text = column == nullptr ? "" : reinterpret_cast<const char *>(column);
    }
    sqlite3_finalize(statement);
    return found;
}

} // namespace

bool EvaluationCache::available()
{
    return true;
}

bool EvaluationCache::open(const std::string &path, std::string *error, bool read_only)
{
    close();
    if (kind_of(path) == file_directory) {
        *error = "it is a directory";
        return false;
    }
    if (!read_only && !make_folders(path)) {
        *error = "cannot make its folder";
        return false;
    }
#ifndef _WIN32
    // SQLite keeps its log and its index of it in files beside the cache.
    std::string folder = directory_of(path);
    if (!read_only && access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        *error = "its folder cannot be written";
        return false;
    }
#endif
    sqlite3 *database = nullptr;
    int mode = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int status = sqlite3_open_v2(path.c_str(), &database, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    database_ = database;
    if (status != SQLITE_OK) {
        *error = database == nullptr ? "out of memory" : sqlite3_errmsg(database);
        close();
        return false;
    }
    // Another run writing at the same time holds the lock for one batch.
    sqlite3_busy_timeout(database, 10000);
    sqlite3_stmt *lookup = nullptr, *any = nullptr, *insert = nullptr;
    if ((!read_only && sqlite3_exec(database, schema, nullptr, nullptr, nullptr) != SQLITE_OK) ||
        sqlite3_prepare_v2(database,
                           "SELECT mate, score, depth, nodes, best FROM evaluations WHERE "
                           "position = ?1 AND engine = ?2 AND options = ?3 AND search = ?4",
                           -1, &lookup, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database,
                           "SELECT mate, score, depth, nodes, best FROM evaluations WHERE "
                           "position = ?1 ORDER BY depth DESC LIMIT 1",
                           -1, &any, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database,
                           "INSERT OR REPLACE INTO evaluations VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                           -1, &insert, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(database);
        sqlite3_finalize(lookup);
        sqlite3_finalize(any);
        sqlite3_finalize(insert);
        close();
        return false;
    }
    lookup_ = lookup;
    any_ = any;
    insert_ = insert;
    return true;
}

void EvaluationCache::begin_reading()
{
    if (database_ != nullptr)
        sqlite3_exec(db(database_), "BEGIN", nullptr, nullptr, nullptr);
}

void EvaluationCache::end_reading()
{
    if (database_ != nullptr)
        sqlite3_exec(db(database_), "COMMIT", nullptr, nullptr, nullptr);
}

bool EvaluationCache::find(const CacheSearch &search, const std::string &position,
                           Evaluation *evaluation)
{
    if (database_ == nullptr)
        return false;
    sqlite3_stmt *query = statement(lookup_);
    sqlite3_reset(query);
    sqlite3_bind_text(query, 1, position.c_str(), -1, SQLITE_TRANSIENT);
    bind_search(query, search);
    bool found = sqlite3_step(query) == SQLITE_ROW;
    if (found)
        *evaluation = evaluation_of(query);
    sqlite3_reset(query);
    return found;
}

bool EvaluationCache::find_any(const std::string &position, Evaluation *evaluation)
{
    if (database_ == nullptr)
        return false;
    sqlite3_stmt *query = statement(any_);
    sqlite3_reset(query);
    sqlite3_bind_text(query, 1, position.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(query) == SQLITE_ROW;
    if (found)
        *evaluation = evaluation_of(query);
    sqlite3_reset(query);
    return found;
}

bool EvaluationCache::engine_name(const std::string &program, const std::string &stamp,
                                  std::string *name)
{
    return database_ != nullptr &&
           text_of(db(database_), "SELECT name FROM engines WHERE program = ?1 AND stamp = ?2",
                   program, stamp, name);
}

void EvaluationCache::keep_engine_name(const std::string &program, const std::string &stamp,
                                       const std::string &name)
{
    if (database_ == nullptr)
        return;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db(database_), "INSERT OR REPLACE INTO engines VALUES (?1, ?2, ?3)", -1,
                           &statement, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(statement, 1, program.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, stamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    // A failure only means the next run starts the engine to learn it.
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

bool EvaluationCache::add(const CacheSearch &search, const std::vector<CacheRecord> &records,
                          std::string *error)
{
    if (database_ == nullptr || records.empty())
        return true;
    sqlite3 *database = db(database_);
    // IMMEDIATE: the write lock is taken (or waited for) at the start, so
    // a run writing at the same time never makes this one fail midway.
    if (sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(database);
        return false;
    }
    sqlite3_stmt *insert = statement(insert_);
    for (const CacheRecord &record : records) {
        const Evaluation &evaluation = record.evaluation;
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, record.position.c_str(), -1, SQLITE_TRANSIENT);
        bind_search(insert, search);
        sqlite3_bind_int(insert, 5, evaluation.score.mate ? 1 : 0);
        sqlite3_bind_int(insert, 6, evaluation.score.value);
        sqlite3_bind_int(insert, 7, evaluation.depth);
        sqlite3_bind_int64(insert, 8, evaluation.nodes);
        sqlite3_bind_text(insert, 9, evaluation.best.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            *error = sqlite3_errmsg(database);
            sqlite3_reset(insert);
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_reset(insert);
    if (sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(database);
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

void EvaluationCache::close()
{
    sqlite3_finalize(statement(lookup_));
    sqlite3_finalize(statement(any_));
    sqlite3_finalize(statement(insert_));
    lookup_ = any_ = insert_ = nullptr;
    if (database_ != nullptr)
        sqlite3_close(db(database_));
    database_ = nullptr;
}

#else // no SQLite: a cache that keeps nothing

bool EvaluationCache::available()
{
    return false;
}

bool EvaluationCache::open(const std::string &, std::string *error, bool)
{
    *error = "this build of booktool keeps no cache (it was built without SQLite)";
    return false;
}

void EvaluationCache::begin_reading() {}

void EvaluationCache::end_reading() {}

bool EvaluationCache::find(const CacheSearch &, const std::string &, Evaluation *)
{
    return false;
}

bool EvaluationCache::find_any(const std::string &, Evaluation *)
{
    return false;
}

bool EvaluationCache::engine_name(const std::string &, const std::string &, std::string *)
{
    return false;
}

void EvaluationCache::keep_engine_name(const std::string &, const std::string &,
                                       const std::string &)
{
}

bool EvaluationCache::add(const CacheSearch &, const std::vector<CacheRecord> &, std::string *)
{
    return true;
}

void EvaluationCache::close()
{
    (void)make_folders;
    database_ = lookup_ = any_ = insert_ = nullptr;
}

#endif
