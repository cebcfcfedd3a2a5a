#include "chess/pgn_replay.h"

#include <utility>

#include "chess/notation.h"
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
    return move_number(static_cast<std::size_t>(ply), true) + std::string(word);
}

void PgnReplay::start(std::vector<PgnLine> *lines, std::vector<PgnPromotion> *promotions)
{
    lines_ = lines;
    promotions_ = promotions;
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

bool PgnReplay::play(std::string_view word, std::size_t line, std::size_t column,
                     std::string *problem)
{
    Level &level = levels_.back();
    if (is_null_move(word)) {
        *problem = "null move " + numbered(level.plies, word);
        return false;
    }
    long cut = levels_.size() == 1 ? main_cut_ : options_.max_ply;
    if (cut >= 0 && level.plies >= cut) {
        ++level.plies;
        return true;
    }
    std::string reason;
    ChessMove move{};
    move_text_status status =
        read_move_text(level.board, word.data(), word.size(), &move, &reason, !level.in_check);
    if (status != move_text_ok) {
        std::string shown = numbered(level.plies, word);
        *problem = status == move_text_unreadable ? "cannot read " + shown + " as a move"
                   : status == move_text_illegal  ? shown + " is illegal: " + reason
                                                  : shown + " is ambiguous: " + reason;
        return false;
    }
    if (options_.variations) {
        level.before_last = level.board; // where a variation would branch
        level.before_last_in_check = level.in_check;
    }
    if (move.promotion != no_piece)
        promotions_->push_back({line, column, numbered(level.plies, word), move});
    make_move(&level.board, move);
    level.in_check = gives_check(level.board, move);
    level.moves.push_back(move);
    ++level.plies;
    if (levels_.size() == 1 && options_.keep_replaying &&
        !options_.keep_replaying(move, level.plies - 1))
        main_cut_ = level.plies;
    return true;
}

bool PgnReplay::open_variation(std::size_t source_line, std::string *problem)
{
    ++depth_;
    if (!options_.variations || stopped_)
        return true;
    const Level &parent = levels_.back();
    if (parent.plies == 0) {
        *problem = "a variation before any move";
        return false;
    }
    Level level;
    level.plies = parent.plies - 1;
    bool branch_replayed = options_.max_ply < 0 || parent.plies <= options_.max_ply;
    level.board = branch_replayed ? parent.before_last : parent.board;
    level.in_check = branch_replayed ? parent.before_last_in_check : parent.in_check;
    level.moves.assign(parent.moves.begin(), parent.moves.end() - (branch_replayed ? 1 : 0));
    level.slot = lines_->size();
    lines_->push_back(PgnLine{{}, source_line});
    levels_.push_back(std::move(level));
    return true;
}

bool PgnReplay::close_variation(std::string *problem)
{
    if (depth_ == 0) {
        *problem = "')' closes no variation";
        return false;
    }
    --depth_;
    // Levels are kept only for the variations that are replayed.
    if (static_cast<long>(levels_.size()) != depth_ + 2)
        return true;
    Level &level = levels_.back();
    (*lines_)[level.slot].moves = std::move(level.moves);
    levels_.pop_back();
    return true;
}

void PgnReplay::finish()
{
    lines_->front().moves.assign(levels_.front().moves.begin(), levels_.front().moves.end());
    levels_.resize(1);
    depth_ = 0;
}
