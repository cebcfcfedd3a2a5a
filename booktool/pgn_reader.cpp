#include "pgn_reader.h"

#include <algorithm>
#include <cstring>

#include "san.h"

namespace {

// Longer tag values and words are kept only this far: nothing in a
// game's tags or moves needs more, and memory stays bounded.
constexpr std::size_t kept_text_max = 255;
// The longest result, 1/2-1/2, and one byte more.
constexpr std::size_t lookback = 8;

// Bytes that end a movetext word: blanks, control bytes and the bytes
// that open or close something.
struct WordBytes {
    bool in_word[256];
    constexpr WordBytes() : in_word()
    {
        for (int c = '!'; c < 256; ++c)
            in_word[c] = true;
        for (char c : "{}()[];\"")
            in_word[static_cast<unsigned char>(c)] = false;
    }
};
constexpr WordBytes word_bytes;

// The bytes that the pass over unwanted moves stops at: line ends, what
// opens or closes something, and the bytes of results.
struct StructureBytes {
    bool stops[256];
    constexpr StructureBytes() : stops()
    {
        for (char c : "\n\r{}()[;%-/*")
            stops[static_cast<unsigned char>(c)] = true;
        stops[0] = false;
    }
};
constexpr StructureBytes structure_bytes;

const unsigned char *word_end(const unsigned char *at, const unsigned char *end)
{
    while (at != end && word_bytes.in_word[*at])
        ++at;
    return at;
}

bool is_result(std::string_view word)
{
    switch (word[0]) {
    case '*': return word.size() == 1;
    case '1': return word == "1-0" || word == "1/2-1/2";
    case '0': return word == "0-1";
    default: return false;
    }
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_tag_name_byte(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

PgnLexer::PgnLexer(std::FILE *file, std::size_t block_size)
    : file_(file), block_size_(std::max(block_size, 4 * lookback))
{
    block_.reset(new unsigned char[block_size_]);
    if (refill())
        skip_byte_order_mark();
}

PgnLexer::PgnLexer(const unsigned char *data, std::size_t size)
    : start_(data), next_(data), end_(data + size)
{
    skip_byte_order_mark();
}

// A UTF-8 byte-order mark opens some files; it is not counted in columns.
void PgnLexer::skip_byte_order_mark()
{
    if (end_ - next_ >= 3 && std::memcmp(next_, "\xEF\xBB\xBF", 3) == 0) {
        next_ += 3;
        line_start_ = 3;
    }
}

// Reads more of the file after the bytes not yet read, keeping the few
// bytes before the cursor that a look back at a result needs.
bool PgnLexer::refill()
{
    if (file_ == nullptr || read_failed_)
        return false;
    std::size_t before = std::min(lookback, static_cast<std::size_t>(next_ - start_));
    const unsigned char *keep = next_ - before;
    auto kept = static_cast<std::size_t>(end_ - keep);
    if (kept > 0)
        std::memmove(block_.get(), keep, kept);
    base_ += static_cast<std::size_t>(keep - start_);
    start_ = block_.get();
    next_ = start_ + before;
    end_ = start_ + kept;
    std::size_t got = std::fread(block_.get() + kept, 1, block_size_ - kept, file_);
    if (got == 0) {
        read_failed_ = std::ferror(file_) != 0;
        file_ = nullptr;
        return false;
    }
    end_ += got;
    return true;
}

// The lines and carriage returns passed in [from, to), for the places
// after them: carriage returns count only on the last line.
void PgnLexer::count_lines(const unsigned char *from, const unsigned char *to)
{
    for (;;) {
        const auto *line_feed = static_cast<const unsigned char *>(
            std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
        if (line_feed == nullptr)
            break;
        new_line(line_feed);
        from = line_feed + 1;
    }
    line_carriage_returns_ += static_cast<std::size_t>(std::count(from, to, '\r'));
}

void PgnLexer::new_line(const unsigned char *line_feed)
{
    ++line_;
    line_start_ = base_ + static_cast<std::size_t>(line_feed - start_) + 1;
    line_carriage_returns_ = 0;
}

int PgnLexer::peek()
{
    if (next_ == end_ && !refill())
        return -1;
    return *next_;
}

int PgnLexer::get()
{
    int c = peek();
    if (c < 0)
        return c;
    if (c == '\n')
        new_line(next_);
    else if (c == '\r')
        ++line_carriage_returns_;
    ++next_;
    return c;
}

// Passes over blanks and control bytes; false at the end.
bool PgnLexer::skip_blanks()
{
    for (;;) {
        if (next_ == end_ && !refill())
            return false;
        const unsigned char *at = next_;
        const unsigned char *end = end_;
        while (at != end && *at <= ' ') {
            if (*at == '\n')
                new_line(at);
            else if (*at == '\r')
                ++line_carriage_returns_;
            ++at;
        }
        next_ = at;
        if (at != end)
            return true;
    }
}

// Up to the line feed that ends the line, which stays to be read.
void PgnLexer::skip_line()
{
    for (;;) {
        if (next_ == end_ && !refill())
            return;
        const void *line_feed = std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_));
        if (line_feed != nullptr) {
            next_ = static_cast<const unsigned char *>(line_feed);
            return;
        }
        next_ = end_;
    }
}

void PgnLexer::next(PgnToken *token)
{
    for (;;) {
        bool more = skip_blanks();
        token->line = line_;
        token->column = column();
        token->text = {};
        token->value = {};
        if (!more) {
            token->kind = pgn_end;
            return;
        }
        switch (*next_) {
        case '%':
            if (token->column == 1) {
                skip_line();
                continue;
            }
            break;
        case ';': skip_line(); continue;
        case '{':
            ++next_;
            skip_comment(token);
            if (token->kind == pgn_fault)
                return;
            continue;
        case '}':
            ++next_;
            token->kind = pgn_fault;
            token->text = "'}' closes no comment";
            return;
        case '[':
            ++next_;
            read_tag(token);
            return;
        case '(':
            ++next_;
            token->kind = pgn_open;
            return;
        case ')':
            ++next_;
            token->kind = pgn_close;
            return;
        case '$':
            // A NAG: the dollar and its digits.
            ++next_;
            while (peek() >= '0' && peek() <= '9')
                ++next_;
            continue;
        default: break;
        }
        if (read_word(token))
            return;
    }
}

void PgnLexer::next_structure(PgnToken *token)
{
    token->text = {};
    token->value = {};
    for (;;) {
        // Words are looked at whole only where a result may be: some
        // bytes always stay ahead of the cursor until the input ends.
        if (file_ != nullptr && end_ - next_ <= static_cast<std::ptrdiff_t>(lookback) && refill())
            continue;
        const unsigned char *at = next_;
        const unsigned char *end = end_;
        const unsigned char *limit =
            file_ != nullptr && end - at >= static_cast<std::ptrdiff_t>(lookback) ? end - lookback
                                                                                  : end;
        // Four bytes a test: most stretches between stops are long.
        const bool *stops = structure_bytes.stops;
        while (limit - at >= 4 && !(stops[at[0]] | stops[at[1]] | stops[at[2]] | stops[at[3]]))
            at += 4;
        while (at != limit && !stops[*at])
            ++at;
        next_ = at;
        if (at == limit && (file_ != nullptr || at == end)) {
            if (at == end && !refill()) {
                token->line = line_;
                token->column = column();
                token->kind = pgn_end;
                return;
            }
            continue;
        }
        switch (*at) {
        case '\n':
            new_line(at);
            ++next_;
            continue;
        case '\r':
            ++line_carriage_returns_;
            ++next_;
            continue;
        case '%':
            if (column() == 1)
                skip_line();
            else
                ++next_;
            continue;
        case ';': skip_line(); continue;
        case '-':
        case '/':
        case '*':
            if (take_result(token, at))
                return;
            continue;
        case '{':
            token->line = line_;
            token->column = column();
            ++next_;
            skip_comment(token);
            if (token->kind == pgn_fault)
                return;
            continue;
        default:
            // A brace that closes nothing, a variation or a tag pair: one
            // token, read as ever.
            next(token);
            return;
        }
    }
}

// Whether the word around `at` is a result; if so it is the token. The
// cursor goes past the word either way.
bool PgnLexer::take_result(PgnToken *token, const unsigned char *at)
{
    const unsigned char *begin = at;
    const unsigned char *earliest =
        next_ - std::min(lookback, static_cast<std::size_t>(next_ - start_));
    while (begin != earliest && word_bytes.in_word[begin[-1]])
        --begin;
    const unsigned char *end = word_end(at, end_);
    std::size_t column_of_begin = column() - static_cast<std::size_t>(at - begin);
    next_ = end;
    bool whole = begin == start_ || !word_bytes.in_word[begin[-1]];
    std::string_view word(reinterpret_cast<const char *>(begin),
                          static_cast<std::size_t>(end - begin));
    if (!whole || word.size() >= lookback || !is_result(word))
        return false;
    token->kind = pgn_result;
    token->text = word;
    token->line = line_;
    token->column = column_of_begin;
    return true;
}

void PgnLexer::skip_comment(PgnToken *token)
{
    token->kind = pgn_word;
    for (;;) {
        if (next_ == end_ && !refill()) {
            token->kind = pgn_fault;
            token->text = "the comment opened here is not closed";
            return;
        }
        const auto *close = static_cast<const unsigned char *>(
            std::memchr(next_, '}', static_cast<std::size_t>(end_ - next_)));
        const unsigned char *stop = close != nullptr ? close : end_;
        count_lines(next_, stop);
        next_ = stop;
        if (close != nullptr) {
            ++next_;
            return;
        }
    }
}

// Reads a word from the cursor; false when it is no token (a move
// number alone, an annotation alone).
bool PgnLexer::read_word(PgnToken *token)
{
    // Locals, not members, in the loops: the compiler then keeps the
    // cursor in a register.
    const unsigned char *begin = next_;
    const unsigned char *at = word_end(begin, end_);
    bool stray = at == begin;
    if (stray)
        ++at; // a stray ']' or '"': a word of its own, which is no move
    next_ = at;
    std::string_view word(reinterpret_cast<const char *>(begin),
                          std::min(kept_text_max, static_cast<std::size_t>(at - begin)));
    if (next_ == end_ && !stray) {
        // The block ends inside the word, or the input does.
        word_.assign(word);
        while (next_ == end_ && refill()) {
            begin = next_;
            next_ = word_end(begin, end_);
            std::size_t room = kept_text_max - std::min(word_.size(), kept_text_max);
            word_.append(reinterpret_cast<const char *>(begin),
                         std::min(room, static_cast<std::size_t>(next_ - begin)));
        }
        word = word_;
    }
    token->text = word;
    token->kind = pgn_word;
    // Moves start with a letter; only other words may be results, move
    // numbers or annotations.
    auto first = static_cast<unsigned char>(word[0]);
    if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))
        return true;
    if (is_result(word)) {
        token->kind = pgn_result;
        token->text = word;
        return true;
    }
    // A move number (12. or 12...) before the move, or alone; dots alone.
    std::size_t skip = 0;
    while (skip < word.size() && is_digit(word[skip]))
        ++skip;
    if (skip == word.size())
        return false;
    if (word[skip] == '.') {
        while (skip < word.size() && word[skip] == '.')
            ++skip;
    } else if (skip > 0) {
        skip = 0; // 0-0 castling, or a word that is no move
    }
    std::size_t annotation = skip;
    while (annotation < word.size() && (word[annotation] == '!' || word[annotation] == '?'))
        ++annotation;
    if (annotation == word.size())
        return false;
    word.remove_prefix(skip);
    token->column += skip;
    token->text = word;
    token->kind = pgn_word;
    return true;
}

// A tag pair that lies whole on a line at hand, with no escapes or
// carriage returns in it, read straight from the block: most tag pairs.
bool PgnLexer::read_plain_tag(PgnToken *token)
{
    const auto *line_feed = static_cast<const unsigned char *>(
        std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_)));
    if (line_feed == nullptr)
        return false;
    const unsigned char *at = next_;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    const unsigned char *name = at;
    while (at != line_feed && is_tag_name_byte(*at))
        ++at;
    const unsigned char *name_end = at;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    if (name == name_end || at == line_feed || *at != '"')
        return false;
    const unsigned char *value = ++at;
    while (at != line_feed && *at != '"' && *at != '\\' && *at != '\r')
        ++at;
    if (at == line_feed || *at != '"')
        return false;
    const unsigned char *value_end = at++;
    while (at != line_feed && (*at == ' ' || *at == '\t'))
        ++at;
    if (at == line_feed || *at != ']')
        return false;
    next_ = at + 1;
    token->kind = pgn_tag;
    token->text =
        std::string_view(reinterpret_cast<const char *>(name),
                         std::min(kept_text_max, static_cast<std::size_t>(name_end - name)));
    token->value =
        std::string_view(reinterpret_cast<const char *>(value),
                         std::min(kept_text_max, static_cast<std::size_t>(value_end - value)));
    return true;
}

void PgnLexer::read_tag(PgnToken *token)
{
    if (read_plain_tag(token))
        return;
    token->kind = pgn_fault;
    name_.clear();
    value_.clear();
    auto fail = [&](const char *why) {
        fault_ = std::string("the tag pair cannot be read: ") + why;
        token->text = fault_;
        skip_line();
    };
    while (peek() == ' ' || peek() == '\t')
        get();
    while (is_tag_name_byte(peek()) && name_.size() < kept_text_max)
        name_.push_back(static_cast<char>(get()));
    if (name_.empty())
        return fail("no tag name after '['");
    while (peek() == ' ' || peek() == '\t')
        get();
    if (peek() != '"')
        return fail("no quoted value after the tag name");
    get();
    for (;;) {
        int c = peek();
        if (c < 0 || c == '\n')
            return fail("the value is not closed on its line");
        get();
        if (c == '"')
            break;
        if (c == '\\' && (peek() == '"' || peek() == '\\'))
            c = get();
        if (value_.size() < kept_text_max)
            value_.push_back(static_cast<char>(c));
    }
    while (peek() == ' ' || peek() == '\t')
        get();
    if (peek() != ']')
        return fail("no ']' after the value");
    get();
    token->kind = pgn_tag;
    token->text = name_;
    token->value = value_;
}

bool PgnGame::next_tag(std::size_t *at, std::string_view *name, std::string_view *value) const
{
    if (*at >= tags.size())
        return false;
    std::string_view rest(tags.data() + *at, tags.size() - *at);
    std::size_t name_end = rest.find('\0');
    std::size_t value_end = rest.find('\0', name_end + 1);
    *name = rest.substr(0, name_end);
    *value = rest.substr(name_end + 1, value_end - name_end - 1);
    *at += value_end + 1;
    return true;
}

std::string_view PgnGame::tag(std::string_view name) const
{
    std::size_t at = 0;
    std::string_view found_name, value;
    while (next_tag(&at, &found_name, &value))
        if (found_name == name)
            return value;
    return {};
}

void PgnGame::add_tag(std::string_view name, std::string_view value)
{
    std::size_t start = tags.size();
    tags.append(name).append(1, '\0').append(value).append(1, '\0');
    // A NUL inside a value would end it early here; it is no text anyway.
    if (value.find('\0') != std::string_view::npos)
        std::replace(tags.begin() + static_cast<std::ptrdiff_t>(start + name.size() + 1),
                     tags.end() - 1, '\0', ' ');
}

PgnGameReader::PgnGameReader(PgnLexer &lexer, const PgnReadOptions &options)
    : lexer_(lexer), options_(options)
{
}

void PgnGameReader::take(PgnToken *token, bool moves_wanted)
{
    if (has_pending_) {
        *token = pending_;
        has_pending_ = false;
    } else if (moves_wanted) {
        lexer_.next(token);
    } else {
        lexer_.next_structure(token);
    }
}

// Whether a move word read now could still be part of a line: not when
// the main line has passed the cut, nor the last move before it when
// variations, which replace that move, are not wanted.
bool PgnGameReader::moves_wanted(const PgnGame &game) const
{
    if (game.skipped)
        return false;
    if (depth_ > 0 && options_.variations)
        return true;
    if (main_cut_ < 0)
        return true;
    long plies = levels_.front().plies;
    return options_.variations ? plies <= main_cut_ : plies < main_cut_;
}

void PgnGameReader::skip_game(PgnGame *game, const PgnToken &token, const std::string &why)
{
    if (game->skipped)
        return;
    game->skipped = true;
    game->skip.line = token.line;
    game->skip.column = token.column;
    game->skip.text = "game " + std::to_string(game->number) + " skipped: " + why;
}

namespace {

// How a move is shown in messages: its move number and the word as written.
std::string numbered(long ply, std::string_view word)
{
    return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...") + std::string(word);
}

bool is_null_move(std::string_view word)
{
    if (word.size() == 2)
        return word == "--" || word == "Z0";
    return word.size() == 4 && (word == "0000" || word == "@@@@");
}

} // namespace

void PgnGameReader::play_word(PgnGame *game, const PgnToken &token)
{
    Level &level = levels_.back();
    if (is_null_move(token.text))
        return skip_game(game, token, "null move " + numbered(level.plies, token.text));
    long cut = levels_.size() == 1 ? main_cut_ : options_.max_ply;
    if (cut >= 0 && level.plies >= cut) {
        ++level.plies;
        return;
    }
    ChessMove move{};
    std::string reason;
    move_text_status status = read_move_text(level.board, token.text.data(), token.text.size(),
                                             &move, &reason, !level.in_check);
    if (status != move_text_ok) {
        std::string shown = numbered(level.plies, token.text);
        switch (status) {
        case move_text_unreadable:
            return skip_game(game, token, "cannot read " + shown + " as a move");
        case move_text_illegal: return skip_game(game, token, shown + " is illegal: " + reason);
        case move_text_ambiguous: return skip_game(game, token, shown + " is ambiguous: " + reason);
        case move_text_ok: break;
        }
    }
    if (move.promotion != no_piece && move.promotion != queen) {
        std::string shown = numbered(level.plies, token.text);
        Diagnostic warning;
        warning.line = token.line;
        warning.column = token.column;
        warning.text = "game " + std::to_string(game->number) + ": " + shown +
                       " is an underpromotion: the image keeps only the squares " +
                       square_name(move.from) + square_name(move.to) + ", not the " +
                       piece_name(move.promotion);
        game->warnings.push_back(warning);
    }
    if (options_.variations) {
        level.before_last = level.board; // where a variation would branch
        level.before_last_in_check = level.in_check;
    }
    make_move(&level.board, move);
    level.in_check = gives_check(level.board, move);
    level.moves.push_back(move);
    ++level.plies;
    if (levels_.size() == 1 && options_.keep_replaying &&
        !options_.keep_replaying(move, level.plies - 1))
        main_cut_ = level.plies;
}

void PgnGameReader::open_variation(PgnGame *game, const PgnToken &token)
{
    if (depth_++ == 0) {
        open_line_ = token.line;
        open_column_ = token.column;
    }
    if (!options_.variations || game->skipped)
        return;
    const Level &parent = levels_.back();
    if (parent.plies == 0)
        return skip_game(game, token, "a variation before any move");
    Level level;
    level.plies = parent.plies - 1;
    bool branch_replayed = options_.max_ply < 0 || parent.plies <= options_.max_ply;
    level.board = branch_replayed ? parent.before_last : parent.board;
    level.in_check = branch_replayed ? parent.before_last_in_check : parent.in_check;
    level.moves.assign(parent.moves.begin(), parent.moves.end() - (branch_replayed ? 1 : 0));
    level.slot = game->lines.size();
    game->lines.push_back(PgnLine{{}, token.line});
    levels_.push_back(std::move(level));
}

void PgnGameReader::close_variation(PgnGame *game, const PgnToken &token)
{
    if (depth_ == 0)
        return skip_game(game, token, "')' closes no variation");
    --depth_;
    // Levels are kept only for the variations that are replayed.
    if (static_cast<long>(levels_.size()) != depth_ + 2)
        return;
    Level &level = levels_.back();
    game->lines[level.slot].moves = std::move(level.moves);
    levels_.pop_back();
}

void PgnGameReader::check_tag(PgnGame *game, const PgnToken &token)
{
    if (token.text == "FEN") {
        Board given, start;
        set_start_position(&start);
        if (!set_from_fen(&given, std::string(token.value)) ||
            std::memcmp(given.square, start.square, sizeof start.square) != 0 ||
            given.side != start.side || given.castling != start.castling ||
            given.en_passant != start.en_passant)
            skip_game(game, token, "it starts from a set-up position (FEN tag)");
    } else if (token.text == "SetUp" && token.value == "1" && game->tag("FEN").empty()) {
        skip_game(game, token, "it starts from a set-up position (SetUp tag)");
    }
    game->add_tag(token.text, token.value);
}

void PgnGameReader::finish(PgnGame *game)
{
    if (depth_ > 0 && !game->skipped) {
        PgnToken where;
        where.line = open_line_;
        where.column = open_column_;
        skip_game(game, where, "the variation opened here is not closed");
    }
    if (!game->skipped && levels_.front().plies == 0) {
        PgnToken where;
        where.line = game->line;
        where.column = game->column;
        skip_game(game, where, "it has no moves");
    }
    if (game->skipped) {
        game->lines.clear();
        game->warnings.clear();
    } else {
        game->lines[0].moves.assign(levels_.front().moves.begin(), levels_.front().moves.end());
    }
    levels_.resize(1);
    depth_ = 0;
}

bool PgnGameReader::next(PgnGame *game)
{
    // Cleared field by field: the vectors keep their room for the next game.
    game->tags.clear();
    game->result.clear();
    game->lines.resize(1); // the main line's moves keep their room
    game->lines[0].moves.clear();
    game->skipped = false;
    game->skip = Diagnostic{};
    game->warnings.clear();
    PgnToken token;
    take(&token, true);
    if (token.kind == pgn_end)
        return false;
    game->number = ++games_;
    game->line = token.line;
    game->column = token.column;
    game->lines[0].line = token.line;
    levels_.resize(1);
    levels_[0].moves.clear();
    levels_[0].plies = 0;
    levels_[0].slot = 0;
    levels_[0].in_check = false;
    main_cut_ = options_.max_ply;
    set_start_position(&levels_[0].board);
    bool in_movetext = false;
    for (;; take(&token, moves_wanted(*game))) {
        switch (token.kind) {
        case pgn_end: finish(game); return true;
        case pgn_tag:
            if (in_movetext) {
                pending_ = token;
                has_pending_ = true;
                finish(game);
                return true;
            }
            check_tag(game, token);
            continue;
        case pgn_fault: skip_game(game, token, std::string(token.text)); continue;
        case pgn_result:
            if (depth_ > 0)
                continue; // inside a variation, as some files have it
            game->result = token.text;
            finish(game);
            return true;
        default: break;
        }
        in_movetext = true;
        if (token.kind == pgn_open) {
            open_variation(game, token);
        } else if (token.kind == pgn_close) {
            close_variation(game, token);
        } else if (!game->skipped && (depth_ == 0 || options_.variations)) {
            play_word(game, token);
        }
    }
}
