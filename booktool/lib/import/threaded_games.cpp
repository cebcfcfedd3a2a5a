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
    // Where it starts inside a line (cut after a result, on a line longer
    // than a piece): the columns of that line before it, and whether they
    // hold a byte that may start a byte-order mark, which the columns do
    // not count. Known once it is placed, as lines_before is.
    bool starts_mid_line = false;
    std::size_t columns_before = 0;
    bool mark_before = false;
    // Its last line, as far as it goes in the piece: its columns, and
    // whether they hold such a byte; whether the piece has a line end.
    std::size_t last_line_columns = 0;
    bool last_line_mark = false;
    bool has_line_end = false;
    // Whether a blank line comes just before it, as a reader of the whole
    // input would have seen it before its first token.
    bool after_blank_line = false;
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
    // Its first token is a word numbered 1 after a blank line, which ends
    // a game without a result and starts one without tag pairs.
    bool starts_game = false;
    // Nothing but spaces and tabs after its last token: a piece cut after
    // them, inside a line, leaves the next a reader's state there.
    bool blank_after_last_token = false;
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
        place_game_lines(&piece->games[piece->games_placed], piece->lines_before,
                         piece->columns_before);
}

// The piece's last line as far as the piece goes (all of it where it has
// no line end).
void measure_last_line(Piece *piece)
{
    const PieceBytes &bytes = piece->bytes;
    std::size_t start = bytes.size();
    while (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r')
        --start;
    piece->has_line_end = start > 0;
    piece->last_line_columns = bytes.size() - start;
    piece->last_line_mark = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                      bytes.end(), 0xEF) != bytes.end();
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
    piece->blank_after_last_token =
        std::all_of(piece->bytes.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(lexer.token_end(), piece->bytes.size())),
                    piece->bytes.end(), [](unsigned char c) { return c == ' ' || c == '\t'; });
    PgnLexer first(piece->bytes.data(), piece->bytes.size());
    if (piece->after_blank_line)
        first.start_after_blank_line();
    PgnToken token;
    first.next(&token);
    piece->starts_with_tag = token.kind == pgn_tag;
    piece->starts_game = token.starts_game;
}

// Whether the games of `piece` are those a reader of the whole input
// gives, whatever follows: its last game ends on its result, and the
// piece at a line end or, inside a line, right after that result and
// blanks, with no byte on the line that could make the next piece's
// columns differ from the whole input's.
bool ends_clean_alone(const Piece &piece)
{
    if (!piece.ends_on_result)
        return false;
    if (piece.bytes.empty() || piece.bytes.back() == '\n' || piece.bytes.back() == '\r')
        return true;
    bool mark = piece.last_line_mark || (!piece.has_line_end && piece.mark_before);
    return piece.blank_after_last_token && !mark;
}

// The same, `after` following it.
bool ends_clean(const Piece &piece, const Piece &after)
{
    return ends_clean_alone(piece) || (!after.starts_mid_line && piece.ends_read &&
                                       (after.starts_with_tag || after.starts_game));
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

// Whether a line starts at `at`, whose byte is known: a line end before
// it that is not the carriage return of a carriage return and line feed.
bool line_starts_at(std::string_view text, std::size_t at)
{
    std::size_t line_end = 0;
    return at < text.size() && line_end_before(text, at, &line_end) &&
           !(text[at - 1] == '\r' && text[at] == '\n');
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether the word at `at` follows a result and blanks on its line, the
// result standing alone (after a blank or a line end), all of it in
// `text`. Not before an escape's % nor a byte that may start a byte-order
// mark: a piece's first column reads those otherwise.
bool after_result_at(std::string_view text, std::size_t at)
{
    if (at >= text.size() || static_cast<unsigned char>(text[at]) <= ' ' || text[at] == '%' ||
        static_cast<unsigned char>(text[at]) == 0xEF)
        return false;
    std::size_t end = at;
    while (end > 0 && is_blank(text[end - 1]))
        --end;
    if (end == at || end == 0)
        return false;
    for (std::string_view result : {"1-0", "0-1", "1/2-1/2", "*"}) {
        if (end <= result.size() || text.substr(end - result.size(), result.size()) != result)
            continue;
        char before = text[end - result.size() - 1];
        return is_blank(before) || before == '\n' || before == '\r';
    }
    return false;
}

// Where a piece may end, best first: before a tag pair that starts a line
// after a blank line, where a game nearly always starts. In a file whose
// games have no blank line between them, or no tag pairs, or all on one
// line, there are none, and a piece would be the whole file: there, where
// a piece's length passes with none, the best of the others: at the start
// of a line after a blank line; before a tag pair that starts a line; at
// the start of any line; inside a line, at the word after a result. Each
// may lie inside a game (a comment's line, a result in a variation or a
// comment); the reader of the piece after it then joins the two. Last,
// on a line with none of these (one long comment or word), between two
// bytes of it: the pieces of such a stretch are joined and read in order,
// in the memory of the pieces in flight, not the stretch's.
enum cut_kind : int {
    tag_after_blank,
    line_after_blank,
    tag_at_line_start,
    line_start,
    word_after_result,
    inside_a_line,
};
constexpr int cut_kinds = 6;

// Whether a piece may end inside a line at `at` (not 0): between two
// bytes that are neither blanks nor line ends nor a byte-order mark's,
// the first not the last of a result (a piece that ends on one ends
// clean), the second not an escape's %; or between two blanks. The piece
// before ends clean there only after a result and blanks, as at the word
// after a result; elsewhere the two are joined.
bool inside_a_line_at(std::string_view text, std::size_t at)
{
    auto printable = [](char c) {
        return c > ' ' && c < 0x7F;
    };
    char before = text[at - 1];
    if (is_blank(before) && is_blank(text[at]))
        return true;
    return printable(before) && printable(text[at]) && text[at] != '%' && before != '0' &&
           before != '1' && before != '2' && before != '*';
}

bool may_cut_at(std::string_view text, std::size_t at, cut_kind kind)
{
    std::size_t line_end = 0;
    if (at >= text.size() || static_cast<unsigned char>(text[at]) == 0xEF)
        return false;
    switch (kind) {
    case tag_after_blank: return text[at] == '[' && after_blank_line(text, at);
    case tag_at_line_start: return text[at] == '[' && line_end_before(text, at, &line_end);
    case line_after_blank: return line_starts_at(text, at) && after_blank_line(text, at);
    case line_start: return line_starts_at(text, at);
    case word_after_result: return after_result_at(text, at);
    case inside_a_line: return at > 0 && inside_a_line_at(text, at);
    }
    return false;
}

// The first place at or after `at` that may be one of `kind`, or npos.
std::size_t next_candidate(std::string_view text, std::size_t at, cut_kind kind)
{
    std::size_t back = at > 0 ? at - 1 : 0;
    auto first = [&](auto is_wanted) {
        auto found =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(back), text.end(), is_wanted);
        return found == text.end() ? std::string_view::npos
                                   : static_cast<std::size_t>(found - text.begin());
    };
    std::size_t found = std::string_view::npos;
    switch (kind) {
    case tag_after_blank:
    case tag_at_line_start: return text.find('[', at);
    case line_after_blank:
    case line_start:
        found = first([](char c) { return c == '\n' || c == '\r'; });
        return found == std::string_view::npos ? found : found + 1;
    case word_after_result:
        found = first(is_blank);
        if (found == std::string_view::npos)
            return found;
        while (found < text.size() && is_blank(text[found]))
            ++found;
        return found;
    case inside_a_line: return at < text.size() ? at : std::string_view::npos;
    }
    return found;
}

std::string_view text_of(const PieceBytes &bytes)
{
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// The first place at or after `from` in `bytes` where a piece may end, by
// `kind`; 0 for none.
std::size_t first_cut_point(const PieceBytes &bytes, std::size_t from,
                            cut_kind kind = tag_after_blank)
{
    std::string_view text = text_of(bytes);
    for (std::size_t at = from; at < text.size();) {
        std::size_t candidate = next_candidate(text, at, kind);
        if (candidate == std::string_view::npos)
            return 0;
        if (candidate > 0 && may_cut_at(text, candidate, kind))
            return candidate;
        at = candidate + 1;
    }
    return 0;
}

// The last place past `from` in `bytes` where a piece may end; 0 for
// none. Only the bytes past `from` are looked through (and a few before,
// as the kind needs), so that a buffer searched as it grows is searched
// once.
std::size_t cut_point(const PieceBytes &bytes, std::size_t from, cut_kind kind = tag_after_blank)
{
    std::string_view text = text_of(bytes);
    if (from + 1 >= text.size())
        return 0;
    if (kind == tag_after_blank || kind == tag_at_line_start) {
        std::string_view past = text.substr(from + 1);
        for (std::size_t at = past.rfind('['); at != std::string_view::npos;
             at = at == 0 ? std::string_view::npos : past.rfind('[', at - 1))
            if (may_cut_at(text, from + 1 + at, kind))
                return from + 1 + at;
        return 0;
    }
    // The others follow a line end or a blank, or any byte.
    for (std::size_t at = text.size() - 1; at > from; --at) {
        char before = text[at - 1];
        bool candidate = kind == inside_a_line       ? true
                         : kind == word_after_result ? is_blank(before) && !is_blank(text[at])
                                                     : before == '\n' || before == '\r';
        if (candidate && may_cut_at(text, at, kind))
            return at;
    }
    return 0;
}

// What the piece that starts at `at` is told of the bytes before it.
struct PieceStart {
    bool mid_line = false;
    bool after_blank_line = false;
};
PieceStart start_at(std::string_view text, std::size_t at)
{
    std::size_t line_end = 0;
    return {!line_end_before(text, at, &line_end), after_blank_line(text, at)};
}
void mark_start(Piece *piece, const PieceStart &start)
{
    piece->starts_mid_line = start.mid_line;
    piece->after_blank_line = start.after_blank_line;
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
    // From now on the pieces' bytes alone are wanted, not their games:
    // the readers do not read them.
    void bytes_only() { bytes_only_.store(true, std::memory_order_relaxed); }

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
        // By kind, the bytes with no cut point of that kind in them.
        std::size_t searched[cut_kinds] = {};
        auto piece = std::make_unique<Piece>(); // the next to hand over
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
            std::size_t searched_to = bytes.size() > 2 ? bytes.size() - 2 : 0;
            std::size_t cut = ended ? bytes.size() : cut_point(bytes, searched[tag_after_blank]);
            // Past two pieces' length with none, the best of the others.
            for (int kind = line_after_blank;
                 !ended && cut == 0 && bytes.size() >= 2 * piece_size_ && kind < cut_kinds;
                 ++kind) {
                cut = cut_point(bytes, searched[kind], static_cast<cut_kind>(kind));
                searched[kind] = searched_to;
            }
            if (!ended && cut == 0) {
                searched[tag_after_blank] = searched_to;
                continue;
            }
            if (cut > 0) {
                // The piece takes the buffer; only the bytes after the cut,
                // a game's worth, are copied into another, one a piece
                // handed over left where there is one.
                auto next = std::make_unique<Piece>();
                mark_start(next.get(), start_at(text_of(bytes), cut));
                PieceBytes rest = spare_bytes();
                rest.reserve(bytes.size() - cut + piece_size_);
                rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
                bytes.resize(cut);
                piece->bytes.swap(bytes);
                bytes.swap(rest);
                std::fill(std::begin(searched), std::end(searched), 0);
                if (!piece->bytes.empty())
                    hand_over(std::move(piece));
                piece = std::move(next);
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
        auto piece = std::make_unique<Piece>();
        for (;;) {
            std::uint64_t cut = 0;
            auto next = std::make_unique<Piece>();
            bool found = find_cut(start + piece_size_, &window, &cut, next.get());
            piece->offset = start;
            piece->size = found ? static_cast<std::size_t>(cut - start) : 0;
            piece->to_end = !found;
            hand_over(std::move(piece));
            piece = std::move(next);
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
    // window at a time (with the bytes before it that tell what the place
    // is), and what the piece after it, *next, is told of them; false when
    // the bytes end first, or reading them fails.
    bool find_cut(std::uint64_t from, PieceBytes *window, std::uint64_t *cut, Piece *next)
    {
        constexpr std::size_t window_size = std::size_t{16} * 1024;
        // A blank line's two line ends, or a result and the blanks after it.
        constexpr std::size_t before = 64;
        // By kind, the first place of that kind, and its piece's start.
        struct Fallback {
            std::uint64_t at = 0;
            PieceStart start;
        } fallbacks[cut_kinds];
        for (std::uint64_t at = from;;) {
            for (int kind = line_after_blank; at >= from + piece_size_ && kind < cut_kinds;
                 ++kind) {
                if (fallbacks[kind].at == 0)
                    continue;
                *cut = fallbacks[kind].at;
                mark_start(next, fallbacks[kind].start);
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
                mark_start(next, start_at(text_of(*window), found));
                return true;
            }
            // Only those better than the best found so far are looked for.
            for (int kind = line_after_blank; kind < cut_kinds && fallbacks[kind].at == 0; ++kind) {
                std::size_t place = first_cut_point(*window, skipped, static_cast<cut_kind>(kind));
                if (place == 0)
                    continue;
                fallbacks[kind] = {window_start + place, start_at(text_of(*window), place)};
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
                if (!piece->failure && !bytes_only_.load(std::memory_order_relaxed))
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
        measure_last_line(piece);
        std::unique_lock<std::mutex> lock(mutex_);
        piece->line_ends = line_ends;
        piece->counted = true;
        bool placed_any = false;
        for (; placed_in_order_ < in_order_.size() && in_order_[placed_in_order_]->counted;
             ++placed_in_order_) {
            Piece &next = *in_order_[placed_in_order_];
            next.lines_before = lines_placed_;
            next.columns_before = line_columns_placed_;
            next.mark_before = line_mark_placed_;
            next.placed.store(true, std::memory_order_release);
            lines_placed_ += next.line_ends;
            line_columns_placed_ =
                next.last_line_columns + (next.has_line_end ? 0 : line_columns_placed_);
            line_mark_placed_ = next.last_line_mark || (!next.has_line_end && line_mark_placed_);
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
    std::atomic<bool> bytes_only_{false};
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
    // Of the line they end on: its columns in them, and whether those hold
    // a byte that may start a byte-order mark.
    std::size_t line_columns_placed_ = 0;
    bool line_mark_placed_ = false;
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
    // It starts a line now.
    piece->starts_mid_line = false;
    piece->columns_before = 0;
    piece->mark_before = false;
}

// The bytes of a piece and of every piece after it, in order, each given
// back once read.
class PiecesInOrder : public ByteSource {
  public:
    PiecesInOrder(Pipeline &pipeline, std::unique_ptr<Piece> first, std::unique_ptr<Piece> second,
                  const std::function<void()> &waiting)
        : pipeline_(pipeline), current_(std::move(first)), next_(std::move(second)),
          waiting_(waiting)
    {
    }
    std::size_t read(unsigned char *data, std::size_t size) override
    {
        while (current_ && at_ == current_->bytes.size()) {
            // A piece whose bytes failed to be read ends the input.
            if (current_->read_failed) {
                failed_ = true;
                return 0;
            }
            pipeline_.give_back(current_.get());
            current_ = next_ ? std::move(next_) : pipeline_.next(waiting_);
            at_ = 0;
        }
        if (!current_)
            return 0;
        std::size_t part = std::min(size, current_->bytes.size() - at_);
        std::copy_n(current_->bytes.data() + at_, part, data);
        at_ += part;
        return part;
    }
    std::string fault() const override { return failed_ ? "reading failed" : ""; }

  private:
    Pipeline &pipeline_;
    std::unique_ptr<Piece> current_;
    std::unique_ptr<Piece> next_;
    const std::function<void()> &waiting_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// A stretch of the input that ends clean nowhere (one long comment) and
// has grown to `piece`, with `after` the piece that follows it: it and all
// the rest read by one reader in order, on the caller's thread, in the
// memory of the pieces in flight rather than the stretch's. False when
// reading the bytes failed, after the games before the failure.
bool read_rest_in_order(Pipeline &pipeline, std::unique_ptr<Piece> piece,
                        std::unique_ptr<Piece> after, const PgnReadOptions &options,
                        long games_before, const std::function<void(PgnGame &game)> &take,
                        const std::function<void()> &waiting)
{
    pipeline.bytes_only();
    std::size_t lines_before = piece->lines_before, columns_before = piece->columns_before;
    PiecesInOrder pieces(pipeline, std::move(piece), std::move(after), waiting);
    PgnLexer lexer(pieces);
    PgnGameReader reader(lexer, options);
    PgnGame game;
    while (reader.next(&game)) {
        place_game_lines(&game, lines_before, columns_before);
        number_game(&game, games_before);
        take(game);
    }
    return !lexer.read_failed();
}

// The stretch, in pieces' lengths, past which it is read in order.
constexpr std::size_t longest_stretch = 16;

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
        std::size_t stretch_read_in_order = longest_stretch * std::max<std::size_t>(piece_size, 1);
        std::unique_ptr<Piece> piece = pipeline.next(waiting);
        while (piece) {
            // A piece whose last game ends on its result ends clean whatever
            // follows: its games are handed over without waiting for the next.
            std::unique_ptr<Piece> after;
            bool after_taken = !ends_clean_alone(*piece);
            if (after_taken)
                after = pipeline.next(waiting);
            // Cut inside a game, perhaps: its last line of games read again
            // joined to the pieces after it, until their bytes are as many
            // as those read again, so that a stretch of input that ends
            // clean nowhere (one long comment) is read about twice, not once
            // for each piece of it; past a few pieces' length, it and the
            // rest are read in order. A piece whose bytes failed to be read
            // ends the input, after the games of those it has.
            bool in_order = false;
            while (after && !piece->read_failed && !ends_clean(*piece, *after)) {
                hand_over_before_last_line(piece.get(), &games_before, take);
                in_order = piece->bytes.size() >= stretch_read_in_order;
                if (in_order)
                    break;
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
                measure_last_line(piece.get());
            }
            if (in_order) {
                failed = !read_rest_in_order(pipeline, std::move(piece), std::move(after), options,
                                             games_before, take, waiting);
                break;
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
