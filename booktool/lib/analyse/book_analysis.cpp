#include "booktool/lib/analyse/book_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>

#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/pgn_writer.h"
#include "chess/position_key.h"
#include "chess/san.h"

namespace {

// A mate ranks beyond every centipawn score; a quicker mate beyond a
// slower one.
constexpr long mate_rank = 1000000;

long rank_of(const Score &score)
{
    if (!score.mate)
        return score.value;
    return score.value > 0 ? mate_rank - score.value : -mate_rank - score.value;
}

// The score of the position after a move, from the side to move there,
// as the side that made the move sees it: a mate one move further off
// for it.
Score from_mover(const Score &after)
{
    if (!after.mate)
        return Score{false, -after.value};
    return after.value > 0 ? Score{true, -after.value} : Score{true, 1 - after.value};
}

std::string pawns(long centipawns)
{
    long whole = std::labs(centipawns);
    std::string hundredths = std::to_string(whole % 100);
    return (centipawns < 0 ? "-" : "") + std::to_string(whole / 100) + "." +
           (hundredths.size() < 2 ? "0" : "") + hundredths;
}

struct Positions {
    AnalysisPlan *plan;
    std::unordered_map<std::uint64_t, std::size_t> index;

    // The position's index, added at the end where it is new.
    std::size_t add(const Board &board, std::uint64_t key, const std::string &place)
    {
        auto found = index.emplace(key, plan->positions.size());
        if (found.second) {
            JudgedPosition position;
            position.epd = epd_position(board);
            position.place = place;
            position.ask_engine = has_legal_move(board);
            plan->positions.push_back(std::move(position));
        }
        return found.first->second;
    }
};

using MoveKey = std::tuple<std::size_t, int, int, int>;

} // namespace

Board JudgedPosition::board() const
{
    Board board;
    set_from_fen(&board, epd);
    return board;
}

std::string score_text(const Score &score)
{
    return score.mate ? "#" + std::to_string(score.value) : pawns(score.value);
}

AnalysisPlan plan_analysis(const std::vector<Opening> &openings,
                           const std::vector<std::vector<std::string>> &places,
                           std::size_t max_plies)
{
    AnalysisPlan plan;
    Positions positions{&plan, {}};
    std::map<MoveKey, std::size_t> moves;
    // Where a position is first played from, which names it better than
    // where it was first reached.
    std::vector<bool> played_from;
    for (std::size_t index = 0; index < openings.size(); ++index) {
        const Opening &opening = openings[index];
        Replayed replayed = replay_opening(opening, max_plies);
        Board board;
        set_start_position(&board);
        PositionKeys keys(board);
        std::size_t before = 0;
        for (std::size_t ply = 0; ply < replayed.moves.size(); ++ply) {
            std::string place = index < places.size() && ply < places[index].size()
                                    ? places[index][ply]
                                    : opening.place;
            before = positions.add(board, keys.key(), place);
            played_from.resize(plan.positions.size(), false);
            if (!played_from[before])
                plan.positions[before].place = place;
            played_from[before] = true;
            const ChessMove &move = replayed.moves[ply];
            Board after = board;
            make_move(&after, move);
            keys.update(board, move, after);
            std::size_t reached = positions.add(after, keys.key(), place);
            played_from.resize(plan.positions.size(), false);
            MoveKey key{before, move.from, move.to, move.promotion};
            auto found = moves.emplace(key, plan.moves.size());
            if (found.second)
                plan.moves.push_back(BookMove{before, reached, ply, move, place});
            board = after;
            if (ply + 1 == replayed.moves.size())
                plan.ends.push_back(
                    OpeningEnd{found.first->second, ply, move, before, reached, place});
        }
    }
    return plan;
}

Evaluation evaluation_without_moves(const Board &board)
{
    Evaluation evaluation;
    evaluation.score = in_check(board, board.side) ? Score{true, 0} : Score{false, 0};
    return evaluation;
}

bool best_move_legal(const Board &board, const std::string &best, ChessMove *move)
{
    std::string reason;
    return best.size() >= 4 && best[0] >= 'a' && best[0] <= 'h' &&
           read_move_text(board, best.data(), best.size(), move, &reason) == move_text_ok;
}

namespace {

std::string numbered(const Board &board, std::size_t ply, const ChessMove &move)
{
    return move_number(ply, true) + san_text(board, move);
}

// The warning for a book move, or "" when it loses less than the threshold.
std::string judge_move(const AnalysisPlan &plan, const BookMove &book, const PositionResult &before,
                       const PositionResult &after, long threshold)
{
    const Board board = plan.positions[book.before].board();
    ChessMove best{};
    if (!best_move_legal(board, before.evaluation.best, &best))
        return "";
    // The engine's own move is never a mistake by its own judgment.
    if (best.from == book.move.from && best.to == book.move.to &&
        best.promotion == book.move.promotion)
        return "";
    Score was = before.evaluation.score;
    Score now = from_mover(after.evaluation.score);
    long loss = rank_of(was) - rank_of(now);
    if (loss < threshold || (was.mate && now.mate && (was.value > 0) == (now.value > 0)))
        return "";
    std::string what = !now.mate && !was.mate      ? "loses " + pawns(loss)
                       : now.mate && now.value < 0 ? "walks into mate"
                                                   : "lets the mate go";
    return numbered(board, book.ply, book.move) + " " + what +
           " (engine: " + numbered(board, book.ply, best) + ", " + score_text(was) + " -> " +
           score_text(now) + ", depth " + std::to_string(before.evaluation.depth) + ")";
}

std::string line_at(const std::string &place, const char *kind, const std::string &text)
{
    return place + ": " + kind + ": " + text + "\n";
}

// A warning for each position the engine did not judge, with what it
// did; counted in counts->failures.
std::string unjudged_report(const AnalysisPlan &plan, const std::vector<PositionResult> &results,
                            AnalysisCounts *counts)
{
    std::string text;
    for (std::size_t index = 0; index < plan.positions.size(); ++index) {
        if (results[index].judged)
            continue;
        ++counts->failures;
        text += line_at(plan.positions[index].place, "warning",
                        "not judged: the engine " + results[index].failure + " (position " +
                            plan.positions[index].epd + ")");
    }
    return text;
}

// The note of an opening whose last position stands `threshold` or more
// from level, or "": a checkmate is said in words, for its score (a mate
// in 0 for the side to move) tells no side from White's.
std::string end_note(const AnalysisPlan &plan, const OpeningEnd &end, const Evaluation &evaluation,
                     long threshold)
{
    const JudgedPosition &position = plan.positions[end.position];
    std::string last = numbered(plan.positions[end.before].board(), end.ply, end.last);
    if (!position.ask_engine && evaluation.score.mate)
        return "the opening ends with " + last + ", checkmate";
    Score white = evaluation.score;
    if (position.board().side == black)
        white = Score{white.mate, -white.value};
    if (std::labs(rank_of(white)) < threshold)
        return "";
    return "the opening ends with " + last + " at " + score_text(white) +
           " from White's side (depth " + std::to_string(evaluation.depth) + ")";
}

} // namespace

std::string analysis_report(const AnalysisPlan &plan, const std::vector<PositionResult> &results,
                            long threshold, AnalysisCounts *counts)
{
    std::string text = unjudged_report(plan, results, counts);
    for (const BookMove &book : plan.moves) {
        if (!results[book.before].judged || !results[book.after].judged)
            continue;
        std::string warning =
            judge_move(plan, book, results[book.before], results[book.after], threshold);
        if (warning.empty())
            continue;
        ++counts->warnings;
        text += line_at(book.place, "warning", warning);
    }
    for (const OpeningEnd &end : plan.ends) {
        const PositionResult &result = results[end.position];
        if (!result.judged)
            continue;
        std::string note = end_note(plan, end, result.evaluation, threshold);
        if (note.empty())
            continue;
        ++counts->notes;
        text += line_at(end.place, "note", note);
    }
    return text;
}

namespace {

// ce: centipawns from the side to move; a mate in n as 32767 less the
// plies to it, a mate against as its negative. Beyond 32000 stands for a
// mate alone, so neither an engine's great centipawns nor a mate too far
// off to write crosses that line.
long epd_ce(const Score &score)
{
    if (!score.mate)
        return std::max(-32000L, std::min(32000L, static_cast<long>(score.value)));
    long plies = score.value > 0 ? 2L * score.value - 1 : 2L * -score.value;
    long ce = 32767 - std::min(plies, 766L);
    return score.value > 0 ? ce : -ce;
}

} // namespace

std::string analysis_epd(const AnalysisPlan &plan, const std::vector<PositionResult> &results)
{
    std::string text;
    for (std::size_t index = 0; index < plan.positions.size(); ++index) {
        const PositionResult &result = results[index];
        if (!result.judged)
            continue;
        const JudgedPosition &position = plan.positions[index];
        text += position.epd + " ce " + std::to_string(epd_ce(result.evaluation.score)) + ";";
        ChessMove best{};
        Board board = position.board();
        if (best_move_legal(board, result.evaluation.best, &best))
            text += " bm " + san_text(board, best) + ";";
        text += " acd " + std::to_string(result.evaluation.depth) + "; acn " +
                std::to_string(result.evaluation.nodes) + "; id " + pgn_string(position.place) +
                ";\n";
    }
    return text;
}
