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

void full_line(const std::vector<PgnLine> &lines, std::size_t index, std::vector<ChessMove> *moves)
{
    // The chain of lines it branches from, outermost first.
    std::vector<std::size_t> chain{index};
    while (chain.back() != 0)
        chain.push_back(lines[chain.back()].parent);
    moves->clear();
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        const PgnLine &line = lines[*at];
        moves->resize(line.branch_ply);
        moves->insert(moves->end(), line.moves.begin(), line.moves.end());
    }
}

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
    main.plies = 0;
    main.first_ply = 0;
    main.slot = 0;
    main.in_check = false;
    set_start_position(&main.board);
    depth_ = 0;
    main_cut_ = options_.max_ply;
    stopped_ = false;
}

void PgnReplay::start_from(const Board &board)
{
    Level &main = levels_[0];
    main.board = board;
    main.in_check = in_check(board, board.side);
}

bool PgnReplay::play(std::string_view word, std::size_t line, std::size_t column,
                     std::string *problem)
{
    // "e.p." after an en passant capture, as the long notation marks it,
    // is no move, nor a ply.
    if (word == "e.p.")
        return true;
    Level &level = levels_.back();
    long cut = levels_.size() == 1 ? main_cut_ : options_.max_ply;
    if (cut >= 0 && level.plies >= cut) {
        ++level.plies; // past the cut a word is no move, whatever it reads
        return true;
    }
    if (is_null_move(word)) {
        *problem = "null move " + numbered(level.plies, word);
        return false;
    }
    // Why a move cannot be read goes to *problem, which then says it of
    // the move: no string is made for the moves that are read.
    ChessMove move{};
    move_text_status status =
        read_move_text(level.board, word.data(), word.size(), &move, problem, !level.in_check);
    if (status != move_text_ok) {
        std::string shown = numbered(level.plies, word);
        *problem = status == move_text_unreadable ? "cannot read " + shown + " as a move"
                   : status == move_text_illegal  ? shown + " is illegal: " + *problem
                                                  : shown + " is ambiguous: " + *problem;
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
    (*lines_)[level.slot].moves.push_back(move);
    ++level.plies;
    if (levels_.size() == 1 && options_.keep_replaying &&
        !options_.keep_replaying(move, level.plies - 1))
        main_cut_ = level.plies;
    return true;
}

bool PgnReplay::open_variation(std::size_t source_line, std::string *problem)
{
    ++depth_;
    if (!options_.variations || stopped_ || static_cast<long>(levels_.size()) != depth_)
        return true; // within a variation that is not replayed
    const Level &parent = levels_.back();
    if (parent.plies == parent.first_ply) {
        *problem = "a variation before any move";
        return false;
    }
    // It replaces the parent's last move: it starts past the cut when that
    // move was past it.
    if (options_.max_ply >= 0 && parent.plies > options_.max_ply)
        return true;
    Level level;
    level.plies = parent.plies - 1;
    level.first_ply = level.plies;
    level.board = parent.before_last;
    level.in_check = parent.before_last_in_check;
    level.slot = lines_->size();
    lines_->push_back(
        PgnLine{{}, source_line, parent.slot, static_cast<std::size_t>(level.first_ply)});
    levels_.push_back(level);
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
    if (static_cast<long>(levels_.size()) == depth_ + 2)
        levels_.pop_back();
    return true;
}

void PgnReplay::finish()
{
    levels_.resize(1);
    depth_ = 0;
}
