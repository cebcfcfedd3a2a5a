#include "pgn_reader.h"

#include <cstring>

#include "san.h"

namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;
// Longer tag values and words are kept only this far: nothing in a
// game's tags or moves needs more, and memory stays bounded.
constexpr std::size_t kept_text_max = 255;

bool is_space(int c)
{
    return c >= 0 && c <= ' ';
}

// Bytes that end a movetext word.
bool ends_word(int c)
{
    return is_space(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' ||
           c == ']' || c == ';' || c == '"' || c < 0;
}

bool is_result(const std::string &word)
{
    return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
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

PgnLexer::PgnLexer(std::FILE *file) : file_(file), block_(new unsigned char[block_size]) {}

PgnLexer::PgnLexer(const unsigned char *data, std::size_t size) : next_(data), end_(data + size)
{
}

bool PgnLexer::refill()
{
    if (file_ == nullptr || read_failed_)
        return false;
    std::size_t got = std::fread(block_.get(), 1, block_size, file_);
    if (got == 0) {
        read_failed_ = std::ferror(file_) != 0;
        file_ = nullptr;
        return false;
    }
    next_ = block_.get();
    end_ = next_ + got;
    return true;
}

// The next byte without taking it, carriage returns passed over; -1 at
// the end.
int PgnLexer::peek()
{
    for (;;) {
        if (next_ == end_ && !refill())
            return -1;
        if (at_start_) {
            at_start_ = false;
            // A UTF-8 byte-order mark opens some files.
            if (end_ - next_ >= 3 && std::memcmp(next_, "\xEF\xBB\xBF", 3) == 0) {
                next_ += 3;
                continue;
            }
        }
        if (*next_ != '\r')
            return *next_;
        ++next_;
    }
}

int PgnLexer::get()
{
    int c = peek();
    if (c < 0)
        return c;
    ++next_;
    if (c == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    return c;
}

void PgnLexer::skip_line()
{
    for (int c = get(); c >= 0 && c != '\n'; c = get()) {
    }
}

void PgnLexer::next(PgnToken *token)
{
    for (;;) {
        token->line = line_;
        token->column = column_;
        token->text.clear();
        token->value.clear();
        int c = get();
        if (c < 0) {
            token->kind = pgn_end;
            return;
        }
        if (is_space(c))
            continue;
        switch (c) {
        case '%':
            if (token->column == 1) {
                skip_line();
                continue;
            }
            break;
        case ';': skip_line(); continue;
        case '{':
            skip_comment(token);
            if (token->kind == pgn_fault)
                return;
            continue;
        case '}':
            token->kind = pgn_fault;
            token->text = "'}' closes no comment";
            return;
        case '[': read_tag(token); return;
        case '(': token->kind = pgn_open; return;
        case ')': token->kind = pgn_close; return;
        case '$':
            // A NAG: the dollar and its digits.
            while (peek() >= '0' && peek() <= '9')
                get();
            continue;
        default: break;
        }
        token->text.push_back(static_cast<char>(c));
        if (read_word(token))
            return;
    }
}

void PgnLexer::skip_comment(PgnToken *token)
{
    token->kind = pgn_word;
    for (int c = get(); c != '}'; c = get()) {
        if (c < 0) {
            token->kind = pgn_fault;
            token->text = "the comment opened here is not closed";
            return;
        }
    }
}

// Reads the rest of a word whose first byte is in token->text; false
// when it is no token (a move number alone, an annotation alone).
bool PgnLexer::read_word(PgnToken *token)
{
    std::string &word = token->text;
    while (!ends_word(peek())) {
        int c = get();
        if (word.size() < kept_text_max)
            word.push_back(static_cast<char>(c));
    }
    if (is_result(word)) {
        token->kind = pgn_result;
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
    word.erase(0, skip);
    token->column += skip;
    token->kind = pgn_word;
    return true;
}

void PgnLexer::read_tag(PgnToken *token)
{
    token->kind = pgn_fault;
    auto fail = [&](const char *why) {
        token->text = std::string("the tag pair cannot be read: ") + why;
        token->value.clear();
        if (peek() != '\n')
            skip_line();
    };
    while (peek() == ' ' || peek() == '\t')
        get();
    while (is_tag_name_byte(peek()))
        token->text.push_back(static_cast<char>(get()));
    if (token->text.empty())
        return fail("no tag name after '['");
    while (peek() == ' ' || peek() == '\t')
        get();
    if (get() != '"')
        return fail("no quoted value after the tag name");
    for (;;) {
        int c = get();
        if (c < 0 || c == '\n')
            return fail("the value is not closed on its line");
        if (c == '"')
            break;
        if (c == '\\' && (peek() == '"' || peek() == '\\'))
            c = get();
        if (token->value.size() < kept_text_max)
            token->value.push_back(static_cast<char>(c));
    }
    while (peek() == ' ' || peek() == '\t')
        get();
    if (get() != ']')
        return fail("no ']' after the value");
    token->kind = pgn_tag;
}

std::string PgnGame::tag(const std::string &name) const
{
    for (const auto &pair : tags)
        if (pair.first == name)
            return pair.second;
    return "";
}

PgnGameReader::PgnGameReader(PgnLexer &lexer, const PgnReadOptions &options)
    : lexer_(lexer), options_(options)
{
}

void PgnGameReader::take(PgnToken *token)
{
    if (has_pending_) {
        std::swap(*token, pending_);
        has_pending_ = false;
        return;
    }
    lexer_.next(token);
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
std::string numbered(long ply, const std::string &word)
{
    return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...") + word;
}

bool is_null_move(const std::string &word)
{
    return word == "--" || word == "Z0" || word == "0000" || word == "@@@@";
}

} // namespace

void PgnGameReader::play_word(PgnGame *game, const PgnToken &token)
{
    Level &level = levels_.back();
    if (is_null_move(token.text))
        return skip_game(game, token, "null move " + numbered(level.plies, token.text));
    if (options_.max_ply >= 0 && level.plies >= options_.max_ply) {
        ++level.plies;
        return;
    }
    ChessMove move{};
    std::string reason;
    move_text_status status =
        read_move_text(level.board, token.text.data(), token.text.size(), &move, &reason);
    std::string shown = numbered(level.plies, token.text);
    switch (status) {
    case move_text_ok: break;
    case move_text_unreadable: return skip_game(game, token, "cannot read " + shown + " as a move");
    case move_text_illegal: return skip_game(game, token, shown + " is illegal: " + reason);
    case move_text_ambiguous: return skip_game(game, token, shown + " is ambiguous: " + reason);
    }
    if (move.promotion != no_piece && move.promotion != queen) {
        Diagnostic warning;
        warning.line = token.line;
        warning.column = token.column;
        warning.text = "game " + std::to_string(game->number) + ": " + shown +
                       " is an underpromotion: the image keeps only the squares " +
                       square_name(move.from) + square_name(move.to) + ", not the " +
                       piece_name(move.promotion);
        game->warnings.push_back(warning);
    }
    level.before_last = level.board;
    make_move(&level.board, move);
    level.moves.push_back(move);
    ++level.plies;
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
    level.moves.assign(parent.moves.begin(),
                       parent.moves.end() - (branch_replayed ? 1 : 0));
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
        if (!set_from_fen(&given, token.value) ||
            std::memcmp(given.square, start.square, sizeof start.square) != 0 ||
            given.side != start.side || given.castling != start.castling ||
            given.en_passant != start.en_passant)
            skip_game(game, token, "it starts from a set-up position (FEN tag)");
    } else if (token.text == "SetUp" && token.value == "1" && game->tag("FEN").empty()) {
        skip_game(game, token, "it starts from a set-up position (SetUp tag)");
    }
    game->tags.emplace_back(token.text, token.value);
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
        game->lines[0].moves = std::move(levels_.front().moves);
    }
    levels_.clear();
    depth_ = 0;
}

bool PgnGameReader::next(PgnGame *game)
{
    *game = PgnGame{};
    PgnToken token;
    take(&token);
    if (token.kind == pgn_end)
        return false;
    game->number = ++games_;
    game->line = token.line;
    game->column = token.column;
    game->lines.push_back(PgnLine{{}, token.line});
    levels_.assign(1, Level{});
    set_start_position(&levels_[0].board);
    bool in_movetext = false;
    for (;; take(&token)) {
        switch (token.kind) {
        case pgn_end: finish(game); return true;
        case pgn_tag:
            if (in_movetext) {
                pending_ = std::move(token);
                has_pending_ = true;
                finish(game);
                return true;
            }
            check_tag(game, token);
            continue;
        case pgn_fault: skip_game(game, token, token.text); continue;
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
