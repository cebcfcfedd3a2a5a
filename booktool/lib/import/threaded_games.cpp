#include "booktool/lib/import/threaded_games.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

void GameRecycler::give(std::vector<PgnGame> *games)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!games->empty() && kept_games_ + games->size() <= most_kept) {
            kept_games_ += games->size();
            kept_.push_back(std::move(*games));
            games->clear();
            if (!emptied_.empty()) {
                games->swap(emptied_.back());
                emptied_.pop_back();
            }
            return;
        }
    }
    // What is not kept is let go outside the lock.
    games->clear();
}

void GameRecycler::take(std::vector<PgnGame> *games)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty())
        return;
    games->swap(kept_.back());
    kept_games_ -= games->size();
    if (kept_.back().capacity() > 0)
        emptied_.push_back(std::move(kept_.back()));
    kept_.pop_back();
}

void GameRecycler::let_go()
{
    std::vector<std::vector<PgnGame>> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept.swap(kept_);
        kept_games_ = 0;
    }
}

namespace {

// An allocator whose resize leaves new bytes as they are rather than
// zeroing them: the cutter makes room for each read, which fills it at
// once, and would otherwise write every byte of the input twice. Only
// the bytes a read filled are ever looked at.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U> UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}
    template <typename U> void construct(U *at) noexcept { ::new (static_cast<void *>(at)) U; }
    template <typename U, typename... Values> void construct(U *at, Values &&...values)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Values>(values)...);
    }
};
using PieceBytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

// A piece of the input and its games, as a reader of the piece alone
// gives them.
struct Piece {
    PieceBytes bytes;
    // Where the input is read at places, the reader reads the piece's
    // bytes itself: `size` of them from `offset`, or all to the end.
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool to_end = false;
    bool read_failed = false; // reading its bytes failed, after those it has
    // Its line ends, counted by the reader that takes it; the lines before
    // it in the input, known once every piece before it is counted (then
    // `placed` is set, after them, by whichever reader counts the last).
    std::size_t line_ends = 0;
    bool counted = false;
    std::atomic<bool> placed{false};
    std::size_t lines_before = 0;
    std::vector<PgnGame> games;
    std::size_t games_placed = 0; // of `games`, those whose lines are placed
    // Whether its last game ended as a reader of the whole input would
    // end it: on its result; or, read and not skipped, at the piece's end,
    // as the next piece's first token ends it if that is a tag pair (a bad
    // one would be a fault of this game). A game that ends skipped may
    // have been cut inside a comment, or be only tag pairs, which the next
    // piece's would join; so may nothing.
    bool ends_on_result = false;
    bool ends_read = false;
    bool starts_with_tag = false;
    bool read = false;
    std::exception_ptr failure; // what reading it threw (memory running out)
};

// Places the lines of the games read so far in the whole input, once the
// piece's place is known: most are placed as they are read, while the
// reader has them in its cache; those read before, at once.
void place_games_read(Piece *piece)
{
    if (piece->games_placed == piece->games.size() ||
        !piece->placed.load(std::memory_order_acquire))
        return;
    for (; piece->games_placed < piece->games.size(); ++piece->games_placed)
        place_game_lines(&piece->games[piece->games_placed], piece->lines_before);
}

void read_piece(Piece *piece, const PgnReadOptions &options, GameRecycler *recycler)
{
    piece->games.clear();
    piece->games_placed = 0;
    // Room for a game a kilobyte: few games are shorter, and the list then
    // grows once or not at all.
    piece->games.reserve(piece->bytes.size() / 1024 + 8);
    PgnLexer lexer(piece->bytes.data(), piece->bytes.size());
    PgnGameReader reader(lexer, options);
    // Games are read into those the recycler keeps, taken a list at a time.
    std::vector<PgnGame> kept;
    for (;;) {
        if (kept.empty() && recycler != nullptr)
            recycler->take(&kept);
        PgnGame game;
        if (!kept.empty()) {
            game = std::move(kept.back());
            kept.pop_back();
        }
        if (!reader.next(&game)) {
            kept.push_back(std::move(game));
            break;
        }
        // Its number is given only once the pieces before are read.
        piece->games.push_back(std::move(game));
        place_games_read(piece);
    }
    if (recycler != nullptr)
        recycler->give(&kept);
    piece->ends_on_result = !piece->games.empty() && !piece->games.back().result.empty();
    piece->ends_read = !piece->games.empty() && !piece->games.back().skipped;
    PgnLexer first(piece->bytes.data(), piece->bytes.size());
    PgnToken token;
    first.next(&token);
    piece->starts_with_tag = token.kind == pgn_tag;
}

// Whether the games of `piece` are those a reader of the whole input
// gives, `after` following it.
bool ends_clean(const Piece &piece, const Piece &after)
{
    return piece.ends_on_result || (piece.ends_read && after.starts_with_tag);
}

// Whether a line of `text` ends just before `at` (a line feed, a
// carriage return and line feed, or a carriage return alone); *start is
// then where that line end begins.
bool line_end_before(std::string_view text, std::size_t at, std::size_t *start)
{
    if (at == 0 || (text[at - 1] != '\n' && text[at - 1] != '\r'))
        return false;
    *start = at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\r' ? at - 2 : at - 1;
    return true;
}

// Whether a blank line ends just before `at`: two line ends.
bool after_blank_line(std::string_view text, std::size_t at)
{
    std::size_t line_end = 0, blank_line_end = 0;
    return line_end_before(text, at, &line_end) && line_end_before(text, line_end, &blank_line_end);
}

// Where a piece may end: before a tag pair that starts a line after a
// blank line, where a game nearly always starts. In a file whose games
// have no blank line between them there are none, and a piece would be
// the whole file: there, where a piece's length passes with no such
// place, before a tag pair that starts a line. Either may lie inside a
// game (a comment's line); the reader of the piece after it then joins
// the two.
enum cut_kind : bool { after_blank, after_line_end };

bool may_cut_at(std::string_view text, std::size_t at, cut_kind kind)
{
    std::size_t line_end = 0;
    return kind == after_blank ? after_blank_line(text, at) : line_end_before(text, at, &line_end);
}

// The last place past `from` in `bytes` where a piece may end; 0 for none.
std::size_t cut_point(const PieceBytes &bytes, std::size_t from, cut_kind kind = after_blank)
{
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    for (std::size_t at = text.rfind('['); at != std::string_view::npos && at > from;
         at = text.rfind('[', at - 1))
        if (may_cut_at(text, at, kind))
            return at;
    return 0;
}

// The first place at or after `from` where a piece may end, as
// cut_point() finds the last; 0 for none.
std::size_t first_cut_point(const PieceBytes &bytes, std::size_t from, cut_kind kind = after_blank)
{
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    for (std::size_t at = text.find('[', from); at != std::string_view::npos;
         at = text.find('[', at + 1))
        if (may_cut_at(text, at, kind))
            return at;
    return 0;
}

class Pipeline {
  public:
    Pipeline(ByteSource &bytes, const PgnReadOptions &options, std::size_t jobs,
             std::size_t piece_size, GameRecycler *recycler)
        : bytes_(bytes), options_(options), recycler_(recycler), piece_size_(piece_size),
          most_pieces_(2 * jobs + 4), resume_at_(2 * jobs), positioned_(bytes.positioned())
    {
        // A reader first, then the cutter, so that a pipeline that cannot
        // start has read no byte; then as many readers more as will start.
        // Starting a thread takes a tenth of a millisecond or so: the first
        // pieces are cut and read while the others start.
        readers_.emplace_back([this] { read_pieces(); });
        try {
            cutter_ = std::thread([this] { cut_pieces(); });
        } catch (const std::system_error &) {
            stop();
            throw;
        }
        try {
            for (std::size_t i = 1; i < jobs; ++i)
                readers_.emplace_back([this] { read_pieces(); });
        } catch (const std::system_error &) {
            // The readers that started read every piece.
        }
    }
    ~Pipeline() { stop(); }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // The next piece in order once it is read; null after the last. While
    // it waits, `waiting` (where given) is called every quarter second.
    std::unique_ptr<Piece> next(const std::function<void()> &waiting)
    {
        std::unique_ptr<Piece> piece;
        bool wake_cutter = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto ready = [this] {
                return (!in_order_.empty() && in_order_.front()->read) ||
                       (cut_done_ && in_order_.empty());
            };
            if (!waiting) {
                piece_read_.wait(lock, ready);
            } else {
                while (!piece_read_.wait_for(lock, std::chrono::milliseconds(250), ready)) {
                    lock.unlock();
                    waiting();
                    lock.lock();
                }
            }
            if (in_order_.empty()) {
                if (cut_failure_)
                    std::rethrow_exception(cut_failure_);
                return nullptr;
            }
            piece = std::move(in_order_.front());
            in_order_.pop_front();
            --placed_in_order_; // a piece read was placed first
            wake_cutter = cutter_waiting_ && in_order_.size() <= resume_at_;
        }
        if (wake_cutter)
            room_.notify_one();
        if (piece->failure)
            std::rethrow_exception(piece->failure);
        return piece;
    }
    bool read_failed() const { return read_failed_; }

    // The bytes of a piece whose games are all handed over, for the
    // cutter to read into again: a piece's buffer is too large to be
    // freed and allocated afresh each time without the allocator giving
    // its memory back to the system and taking it again, page by page.
    void give_back(Piece *piece)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_bytes_.size() < most_pieces_)
            spare_bytes_.push_back(std::move(piece->bytes));
    }

  private:
    PieceBytes spare_bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_bytes_.empty())
            return {};
        PieceBytes bytes = std::move(spare_bytes_.back());
        spare_bytes_.pop_back();
        bytes.clear();
        return bytes;
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        to_read_ready_.notify_all();
        piece_placed_.notify_all();
        if (cutter_.joinable())
            cutter_.join();
        for (std::thread &reader : readers_)
            reader.join();
        readers_.clear();
    }

    void hand_over(std::unique_ptr<Piece> piece)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Out of room, the cutter waits until a few pieces are taken,
            // and cuts them in one go: a wake for each would cost the
            // caller's thread more than the cutting.
            if (in_order_.size() >= most_pieces_ && !stopping_) {
                cutter_waiting_ = true;
                room_.wait(lock, [this] { return stopping_ || in_order_.size() <= resume_at_; });
                cutter_waiting_ = false;
            }
            to_read_.push_back(piece.get());
            in_order_.push_back(std::move(piece));
        }
        to_read_ready_.notify_one();
    }

    // What the cutting throws (memory running out) goes to the caller's
    // thread, as the pieces' failures do.
    void cut_pieces()
    {
        try {
            if (positioned_)
                cut_all_places();
            else
                cut_all_pieces();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            cut_failure_ = std::current_exception();
            cut_done_ = true;
            to_read_ready_.notify_all();
            piece_read_.notify_all();
        }
    }

    void cut_all_pieces()
    {
        PieceBytes bytes;
        std::size_t searched = 0;      // bytes with no cut point in them
        std::size_t line_searched = 0; // bytes with none after a line end either
        for (;;) {
            std::size_t had = bytes.size();
            bytes.resize(had + piece_size_);
            // A pipe gives what it has at each read: a piece is read whole.
            std::size_t got = 0;
            while (got < piece_size_) {
                std::size_t part = bytes_.read(bytes.data() + had + got, piece_size_ - got);
                if (part == 0)
                    break;
                got += part;
            }
            bytes.resize(had + got);
            bool ended = got == 0;
            std::size_t cut = ended ? bytes.size() : cut_point(bytes, searched);
            if (!ended && cut == 0 && bytes.size() >= 2 * piece_size_) {
                cut = cut_point(bytes, line_searched, after_line_end);
                line_searched = bytes.size() > 2 ? bytes.size() - 2 : 0;
            }
            if (!ended && cut == 0) {
                searched = bytes.size() > 2 ? bytes.size() - 2 : 0;
                continue;
            }
            if (cut > 0) {
                // The piece takes the buffer; only the bytes after the cut,
                // a game's worth, are copied into another, one a piece
                // handed over left where there is one.
                auto piece = std::make_unique<Piece>();
                PieceBytes rest = spare_bytes();
                rest.reserve(bytes.size() - cut + piece_size_);
                rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
                bytes.resize(cut);
                piece->bytes.swap(bytes);
                bytes.swap(rest);
                searched = line_searched = 0;
                if (!piece->bytes.empty())
                    hand_over(std::move(piece));
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (ended || stopping_) {
                read_failed_ = !bytes_.fault().empty();
                cut_done_ = true;
                to_read_ready_.notify_all();
                piece_read_.notify_all();
                return;
            }
        }
    }

    // Where the input is read at places, the cutter reads only a little
    // after each place a piece may end, to find where it does: every
    // reader reads its own piece's bytes.
    void cut_all_places()
    {
        PieceBytes window;
        std::uint64_t start = 0;
        for (;;) {
            std::uint64_t cut = 0;
            bool found = find_cut(start + piece_size_, &window, &cut);
            auto piece = std::make_unique<Piece>();
            piece->offset = start;
            piece->size = found ? static_cast<std::size_t>(cut - start) : 0;
            piece->to_end = !found;
            hand_over(std::move(piece));
            std::lock_guard<std::mutex> lock(mutex_);
            if (!found || stopping_) {
                cut_done_ = true;
                to_read_ready_.notify_all();
                piece_read_.notify_all();
                return;
            }
            start = cut;
        }
    }

    // The first place at or after `from` where a piece may end, read a
    // window at a time (with the line ends before it); false when the
    // bytes end first, or reading them fails.
    bool find_cut(std::uint64_t from, PieceBytes *window, std::uint64_t *cut)
    {
        constexpr std::size_t window_size = std::size_t{16} * 1024;
        constexpr std::size_t before = 4; // the blank line's two line ends, at most
        std::uint64_t line_cut = 0;       // the first after a line end alone
        for (std::uint64_t at = from;;) {
            if (line_cut != 0 && at >= from + piece_size_) {
                *cut = line_cut;
                return true;
            }
            std::uint64_t window_start = at >= before ? at - before : 0;
            window->resize(window_size);
            std::size_t filled = 0;
            while (filled < window_size) {
                std::size_t got = bytes_.read_at(window_start + filled, window->data() + filled,
                                                 window_size - filled);
                if (got == 0)
                    break;
                filled += got;
            }
            std::size_t skipped = static_cast<std::size_t>(at - window_start);
            if (filled <= skipped)
                return false;
            window->resize(filled);
            std::size_t found = first_cut_point(*window, skipped);
            if (found != 0) {
                *cut = window_start + found;
                return true;
            }
            if (line_cut == 0) {
                std::size_t line_start = first_cut_point(*window, skipped, after_line_end);
                if (line_start != 0)
                    line_cut = window_start + line_start;
            }
            if (filled < window_size)
                return false; // within a piece's length of `from`: the piece goes to the end
            at = window_start + filled;
        }
    }

    // The bytes of a piece the cutter placed, into a buffer a piece handed
    // over left where there is one.
    void read_bytes(Piece *piece)
    {
        piece->bytes = spare_bytes();
        PieceBytes &bytes = piece->bytes;
        std::size_t wanted = piece->to_end ? piece_size_ : piece->size;
        for (std::size_t had = 0;;) {
            bytes.resize(had + wanted);
            std::size_t got = bytes_.read_at(piece->offset + had, bytes.data() + had, wanted);
            had += got;
            wanted -= got;
            bytes.resize(had);
            if (got == 0) {
                // The end, where it comes before the cut (the file was cut
                // short since), or a failure.
                piece->read_failed = !bytes_.fault().empty();
                return;
            }
            if (wanted == 0) {
                if (!piece->to_end)
                    return;
                wanted = piece_size_;
            }
        }
    }

    void read_pieces()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++readers_reading_;
        }
        for (;;) {
            Piece *piece = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                to_read_ready_.wait(lock, [this] {
                    return stopping_ || !to_read_.empty() || (cut_done_ && to_read_.empty());
                });
                if (to_read_.empty())
                    break;
                piece = to_read_.front();
                to_read_.pop_front();
            }
            // Every piece is counted, its bytes read or not: the pieces
            // after it are placed by its line ends.
            try {
                if (positioned_)
                    read_bytes(piece);
            } catch (...) {
                piece->failure = std::current_exception();
            }
            count_lines(piece);
            try {
                if (!piece->failure)
                    read_piece(piece, options_, recycler_);
            } catch (...) {
                piece->failure = std::current_exception();
            }
            if (!wait_until_placed(piece))
                return;
            place_games_read(piece);
            // The caller waits for the first piece in order alone; it is
            // woken after the lock is let go, so as not to wait on it.
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                piece->read = true;
                first = !in_order_.empty() && in_order_.front().get() == piece;
            }
            if (first)
                piece_read_.notify_one();
        }
        // Once the last reader is done, no game is read any more (but for
        // the few the caller reads again, which it can make): those kept
        // for reading are let go here, while the caller's thread still
        // takes the last games, rather than on it at the end.
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = --readers_reading_ == 0;
        }
        if (last && recycler_ != nullptr)
            recycler_->let_go();
    }

    // Counts the piece's line ends, and places the pieces that then can
    // be: those whose pieces before are all counted. The readers take the
    // pieces in order and each counts its own before reading it, so a
    // piece is nearly always placed before its reader is done with it: the
    // cutter, which every byte passes, counts none.
    void count_lines(Piece *piece)
    {
        std::size_t line_ends = line_end_count(piece->bytes.data(), piece->bytes.size());
        std::unique_lock<std::mutex> lock(mutex_);
        piece->line_ends = line_ends;
        piece->counted = true;
        bool placed_any = false;
        for (; placed_in_order_ < in_order_.size() && in_order_[placed_in_order_]->counted;
             ++placed_in_order_) {
            Piece &next = *in_order_[placed_in_order_];
            next.lines_before = lines_placed_;
            next.placed.store(true, std::memory_order_release);
            lines_placed_ += next.line_ends;
            placed_any = true;
        }
        if (placed_any)
            piece_placed_.notify_all();
    }

    // Waits until the piece is placed; false when the pipeline stops first.
    bool wait_until_placed(Piece *piece)
    {
        if (piece->placed.load(std::memory_order_acquire))
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        piece_placed_.wait(lock, [&] { return stopping_ || piece->placed.load(); });
        return piece->placed.load();
    }

    ByteSource &bytes_;
    const PgnReadOptions &options_;
    GameRecycler *recycler_;
    std::size_t piece_size_;
    std::size_t most_pieces_; // read or waiting, in memory at once
    std::size_t resume_at_;   // held, below which the cutter that waits for room goes on
    bool cutter_waiting_ = false;
    bool positioned_; // the input is read at places (ByteSource::positioned)
    std::mutex mutex_;
    // One for each kind of waiting: the readers for a piece to read, the
    // cutter for room in memory, the caller for the next piece in order.
    // Each wakes only those its change concerns.
    std::condition_variable to_read_ready_;
    std::condition_variable room_;
    std::condition_variable piece_read_;
    std::condition_variable piece_placed_; // readers waiting for the pieces before theirs
    std::deque<std::unique_ptr<Piece>> in_order_;
    std::deque<Piece *> to_read_;
    std::size_t readers_reading_ = 0; // started and not done
    std::size_t placed_in_order_ = 0; // the pieces of in_order_ placed, all at its front
    std::size_t lines_placed_ = 0;    // in those and the pieces handed over before
    std::vector<PieceBytes> spare_bytes_;
    bool cut_done_ = false;
    bool stopping_ = false;
    bool read_failed_ = false;
    std::exception_ptr cut_failure_;
    std::thread cutter_;
    std::vector<std::thread> readers_;
};

// Asks for the memory of the games a few ahead of game `i`, in stages:
// a game, then its lines, then their moves and its tags, each stage's
// address read from memory the stage before asked for.
void prefetch_games_ahead(const std::vector<PgnGame> &games, std::size_t i)
{
#if defined(__GNUC__)
    if (i + 3 < games.size())
        __builtin_prefetch(&games[i + 3]);
    if (i + 2 < games.size())
        __builtin_prefetch(games[i + 2].lines.data());
    if (i + 1 < games.size() && !games[i + 1].lines.empty()) {
        __builtin_prefetch(games[i + 1].lines[0].moves.data());
        __builtin_prefetch(games[i + 1].tags.data());
    }
#else
    (void)games;
    (void)i;
#endif
}

// The games of a piece, placed in the whole input and handed to `take`.
// Another thread wrote them: they are asked for from memory ahead, so that
// the caller's thread, which takes every game, waits less on them.
void hand_over_games(Piece *piece, long games_before,
                     const std::function<void(PgnGame &game)> &take)
{
    std::vector<PgnGame> &games = piece->games;
    for (std::size_t i = 0; i < games.size(); ++i) {
        prefetch_games_ahead(games, i);
        number_game(&games[i], games_before);
        take(games[i]);
    }
}

// The games of a piece before the last that starts a line, which end
// inside it as they do in the whole input, handed over, and the piece cut
// to start at that line: a reader starts there afresh (but for a line
// that opens with a byte-order mark's bytes), and what is read again is
// the piece's last line of games, not the whole piece (a piece of many
// short games on each line, its last skipped, would be read again whole,
// and again joined to the next, and so on).
void hand_over_before_last_line(Piece *piece, long *games_before,
                                const std::function<void(PgnGame &game)> &take)
{
    if (piece->games.size() < 2)
        return;
    std::size_t first_kept = piece->games.size() - 1;
    while (first_kept > 0 && piece->games[first_kept].column != 1)
        --first_kept;
    if (first_kept == 0)
        return;
    std::size_t line = piece->games[first_kept].line - piece->lines_before; // in the piece
    std::size_t start = line_start_offset(piece->bytes.data(), piece->bytes.size(), line);
    if (start == piece->bytes.size())
        return;
    // A reader would take the bytes of a byte-order mark there for one.
    static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    if (piece->bytes.size() - start >= 3 &&
        std::equal(mark, mark + 3, piece->bytes.begin() + static_cast<std::ptrdiff_t>(start)))
        return;
    piece->games.erase(piece->games.begin() + static_cast<std::ptrdiff_t>(first_kept),
                       piece->games.end());
    hand_over_games(piece, *games_before, take);
    *games_before += static_cast<long>(piece->games.size());
    piece->games.clear();
    piece->bytes.erase(piece->bytes.begin(),
                       piece->bytes.begin() + static_cast<std::ptrdiff_t>(start));
    piece->lines_before += line - 1;
}

} // namespace

bool read_games_threaded(ByteSource &bytes, const PgnReadOptions &options, std::size_t jobs,
                         const std::function<void(PgnGame &game)> &take, std::size_t piece_size,
                         GameRecycler *recycler, const std::function<void()> &waiting)
{
    std::unique_ptr<Pipeline> started;
    try {
        started = std::make_unique<Pipeline>(bytes, options, std::max<std::size_t>(jobs, 1),
                                             std::max<std::size_t>(piece_size, 1), recycler);
    } catch (const std::system_error &) {
        // No thread would start (memory is short): one reader on this one.
        PgnLexer lexer(bytes);
        PgnGameReader reader(lexer, options);
        PgnGame game;
        while (reader.next(&game))
            take(game);
        return !lexer.read_failed();
    }
    bool failed = false;
    {
        Pipeline &pipeline = *started;
        long games_before = 0;
        std::unique_ptr<Piece> piece = pipeline.next(waiting);
        while (piece) {
            // A piece whose last game ends on its result ends clean whatever
            // follows: its games are handed over without waiting for the next.
            std::unique_ptr<Piece> after;
            bool after_taken = !piece->ends_on_result;
            if (after_taken)
                after = pipeline.next(waiting);
            // Cut inside a game, perhaps: its last line of games read again
            // joined to the pieces after it, until their bytes are as many
            // as those read again, so that a stretch of input that ends
            // clean nowhere (one long comment) is read about twice, not once
            // for each piece of it. A piece whose bytes failed to be read
            // ends the input, after the games of those it has.
            while (after && !piece->read_failed && !ends_clean(*piece, *after)) {
                hand_over_before_last_line(piece.get(), &games_before, take);
                std::size_t read_again = piece->bytes.size();
                std::size_t joined = 0;
                do {
                    piece->bytes.insert(piece->bytes.end(), after->bytes.begin(),
                                        after->bytes.end());
                    piece->read_failed = after->read_failed;
                    joined += after->bytes.size();
                    after = pipeline.next(waiting);
                } while (after && !piece->read_failed && joined < read_again);
                read_piece(piece.get(), options, recycler);
            }
            hand_over_games(piece.get(), games_before, take);
            games_before += static_cast<long>(piece->games.size());
            pipeline.give_back(piece.get());
            if (piece->read_failed) {
                failed = true;
                break;
            }
            piece = after_taken ? std::move(after) : pipeline.next(waiting);
        }
        failed = failed || pipeline.read_failed();
    }
    started.reset();
    return !failed;
}
