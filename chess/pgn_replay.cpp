#include "chess/pgn_replay.h"

#include <utility>

#include "chess/san.h"

namespace {

bool is_null_move(std::string_view word)
{
    if (word.size() == 2)
        return word == "--" || word == "Z0";
    return word.size() == 4 && (word == "0000" || word == "@@@@");
}

} // namespace

std::string PgnReplay::numbered(long ply, std::string_view word)
{
    return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...") + std::string(word);
}

void PgnReplay::start(std::vector<PgnLine> *lines)
{
    lines_ = lines;
    levels_.resize(1);
    Level &main = levels_[0];
    main.moves.clear();
    main.plies = 0;
    main.slot = 0;
    main.in_check = false;
    set_start_position(&main.board);
    depth_ = 0;
    main_cut_ = options_.max_ply;
    stopped_ = false;
}

bool PgnReplay::moves_wanted() const
{
    if (stopped_)
        return false;
    if (depth_ > 0 && options_.variations)
        return true;
    if (main_cut_ < 0)
        return true;
    long plies = levels_.front().plies;
    return options_.variations ? plies <= main_cut_ : plies < main_cut_;
}

std::string PgnReplay::play(std::string_view word, ChessMove *move, bool *played)
{
    *played = false;
    Level &level = levels_.back();
    if (is_null_move(word))
        return "null move " + numbered(level.plies, word);
    long cut = levels_.size() == 1 ? main_cut_ : options_.max_ply;
    if (cut >= 0 && level.plies >= cut) {
        ++level.plies;
        return "";
    }
    std::string reason;
    move_text_status status =
        read_move_text(level.board, word.data(), word.size(), move, &reason, !level.in_check);
    switch (status) {
    case move_text_unreadable: return "cannot read " + numbered(level.plies, word) + " as a move";
    case move_text_illegal: return numbered(level.plies, word) + " is illegal: " + reason;
    case move_text_ambiguous: return numbered(level.plies, word) + " is ambiguous: " + reason;
    case move_text_ok: break;
    }
    if (options_.variations) {
        level.before_last = level.board; // where a variation would branch
        level.before_last_in_check = level.in_check;
    }
    make_move(&level.board, *move);
    level.in_check = gives_check(level.board, *move);
    level.moves.push_back(*move);
    ++level.plies;
    *played = true;
    if (levels_.size() == 1 && options_.keep_replaying &&
        !options_.keep_replaying(*move, level.plies - 1))
        main_cut_ = level.plies;
    return "";
}

std::string PgnReplay::open_variation(std::size_t source_line)
{
    ++depth_;
    if (!options_.variations || stopped_)
        return "";
    const Level &parent = levels_.back();
    if (parent.plies == 0)
        return "a variation before any move";
    Level level;
    level.plies = parent.plies - 1;
    bool branch_replayed = options_.max_ply < 0 || parent.plies <= options_.max_ply;
    level.board = branch_replayed ? parent.before_last : parent.board;
    level.in_check = branch_replayed ? parent.before_last_in_check : parent.in_check;
    level.moves.assign(parent.moves.begin(), parent.moves.end() - (branch_replayed ? 1 : 0));
    level.slot = lines_->size();
    lines_->push_back(PgnLine{{}, source_line});
    levels_.push_back(std::move(level));
    return "";
}

std::string PgnReplay::close_variation()
{
    if (depth_ == 0)
        return "')' closes no variation";
    --depth_;
    // Levels are kept only for the variations that are replayed.
    if (static_cast<long>(levels_.size()) != depth_ + 2)
        return "";
    Level &level = levels_.back();
    (*lines_)[level.slot].moves = std::move(level.moves);
    levels_.pop_back();
    return "";
}

void PgnReplay::finish()
{
    lines_->front().moves.assign(levels_.front().moves.begin(), levels_.front().moves.end());
    levels_.resize(1);
    depth_ = 0;
}
