#include "booktool/lib/check/book_check.h"

#include "booktool/lib/check/finding_batch.h"
#include "booktool/lib/book/image.h"
#include "booktool/lib/check/opening_replay.h"
#include "booktool/lib/book/run_index.h"
#include "booktool/lib/check/token_findings.h"
#include "booktool/lib/check/transpositions.h"
#include "chess/position_key.h"

namespace {

constexpr std::size_t classic_move_limit = 99;

// Walks the book token by token as the converter does: each token to the
// token findings, each move to the replay, each stored opening to the
// rule on repeats, and with transpositions each position reached.
class BookChecker {
  public:
    BookChecker(std::size_t size, const CheckOptions &options,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary)
        : options_(options), report_(report), summary_(summary), tokens_(&batch_, size),
          replay_(&batch_),
          // Most moves take five bytes of the book (four and a separator);
          // the table grows should there be more.
          transpositions_(options.transpositions ? size / 5 : 0)
    {
    }

    void run(BookStream &stream)
    {
        TokenInfo token;
        for (;;) {
            move_word word = 0;
            int result = read_book_token(stream, &word, side_, &token);
            if (result == 1) {
                on_move(token, word);
            } else if (result == 0) {
                tokens_.on_close(token, moves_);
                if (moves_ > 0)
                    store_opening();
            } else {
                tokens_.on_end(token, moves_, opening_place_);
                break;
            }
        }
        flush();
        if (options_.between_openings)
            report_contained();
    }

  private:
    void flush()
    {
        batch_.flush(report_);
        summary_->warnings = batch_.warnings();
        summary_->illegal_moves = batch_.illegal_moves();
    }

    void on_move(const TokenInfo &token, move_word word)
    {
        Place place = place_of(token);
        if (moves_ == 0) {
            opening_place_ = place;
            replay_.start();
            if (options_.transpositions)
                transpositions_.start(replay_.board());
        }
        MoveReading reading =
            tokens_.on_move(token, word, replay_.replaying() ? &replay_.board() : nullptr);
        ++moves_;
        words_.push_back(word);
        if (moves_ == classic_move_limit + 1)
            long_place_ = place;
        replay_move(token, word, place, reading);
        side_ = next_side[side_];
    }

    // The first illegal move is reported and ends the replay of its
    // opening. A 0 word ends its run in the image, so nothing after it is
    // played either.
    void replay_move(const TokenInfo &token, move_word word, const Place &place,
                     const MoveReading &reading)
    {
        if (!replay_.replaying())
            return;
        if (word == 0) {
            replay_.stop();
            return;
        }
        ChessMove move{};
        move_problem problem = replay_.check(word, reading.promotion, &move);
        if (problem != move_legal) {
            replay_.refuse(word, problem, token, reading, place, moves_);
            return;
        }
        if (options_.transpositions)
            visit_position(word, place);
        Board before = replay_.board();
        replay_.play(move, token, place, moves_);
        if (options_.transpositions)
            transpositions_.after_move(before, move, replay_.board(), word);
    }

    // Enters the position reached so far, with `next` the move played from
    // it (0 when the opening ends there).
    void visit_position(move_word next, const Place &place)
    {
        Transposition found;
        if (!transpositions_.visit(next, static_cast<std::uint32_t>(summary_->openings), &found))
            return;
        ++summary_->transposed;
        batch_.add_once(
            finding_transposition, place, diagnostic_note,
            "after ply " + std::to_string(found.plies) + " reaches the position of line " +
                std::to_string(places_[found.earlier].line) + " by another move order; there " +
                move_text(found.there) + ", here " + move_text(found.here));
    }

    void store_opening()
    {
        if (summary_->openings == opening_count_max)
            batch_.add(opening_place_, diagnostic_warning,
                       "opening " + std::to_string(opening_count_max + 1) +
                           ": the book holds more than " + std::to_string(opening_count_max) +
                           " openings, so bookconv refuses the whole book and leaves the image "
                           "as it was");
        note_repeat();
        if (options_.on_opening) {
            OpeningFacts facts;
            facts.moves = moves_;
            facts.legal = replay_.replaying();
            facts.final_key = facts.legal ? position_key(replay_.board()) : 0;
            facts.first_move = words_.empty() ? 0 : words_[0];
            options_.on_opening(facts);
        }
        ++summary_->openings;
        summary_->moves += moves_;
        if (moves_ > static_cast<long>(classic_move_limit))
            batch_.add(long_place_, diagnostic_note,
                       "opening of " + std::to_string(moves_) +
                           " moves: a consumer built for the classic limit of 99 may not hold it");
        flush();
        moves_ = 0;
        words_.clear();
        side_ = side_white;
        replay_.stop();
    }

    // Whether the opening just stored repeats an earlier one.
    void note_repeat()
    {
        if (!options_.between_openings)
            return;
        std::uint32_t earlier = runs_.add(words_);
        places_.push_back(opening_place_);
        if (earlier == RunIndex::none)
            return;
        ++summary_->repeated;
        batch_.add(opening_place_, diagnostic_warning,
                   "repeats the opening at line " + std::to_string(places_[earlier].line));
    }

    // The openings contained in others, known only once the whole book is
    // read: reported last, in the order of their places.
    void report_contained()
    {
        for (const RunIndex::Contained &found : runs_.contained()) {
            ++summary_->contained;
            const Place &place = places_[found.opening];
            report_({place.offset, place.line, place.column, diagnostic_note,
                     "is the first " + plural(static_cast<long>(found.moves), "move") +
                         " of the opening at line " + std::to_string(places_[found.longer].line)});
        }
    }

    const CheckOptions &options_;
    const std::function<void(const Diagnostic &)> &report_;
    CheckSummary *summary_;
    FindingBatch batch_;
    TokenFindings tokens_;
    OpeningReplay replay_;
    Transpositions transpositions_;
    RunIndex runs_;
    std::vector<Place> places_; // of every stored opening
    long moves_ = 0;
    side_t side_ = side_white;
    Place opening_place_;
    Place long_place_;
    std::vector<move_word> words_; // of the opening being read
};

} // namespace

bool check_book(BookStream &stream, std::size_t size, const CheckOptions &options,
                const std::function<void(const Diagnostic &)> &report, CheckSummary *summary)
{
    BookChecker checker(size, options, report, summary);
    checker.run(stream);
    return !stream.read_failed;
}

void check_book(const unsigned char *data, std::size_t size, std::vector<Diagnostic> *out,
                CheckSummary *summary, const CheckOptions &options)
{
    BookStream stream;
    open_book_memory(stream, data, size);
    check_book(
        stream, size, options, [out](const Diagnostic &diagnostic) { out->push_back(diagnostic); },
        summary);
}

std::string format_summary(const std::string &file, const CheckSummary &summary,
                           const CheckOptions &options)
{
    std::string line = file + ": " + plural(summary.openings, "opening") + ", " +
                       plural(summary.moves, "move") + ", " + plural(summary.warnings, "warning") +
                       ", " + plural(summary.illegal_moves, "illegal move") + ", " +
                       std::to_string(summary.repeated) + " repeated, " +
                       std::to_string(summary.contained) + " contained";
    if (options.transpositions)
        line += ", " + std::to_string(summary.transposed) + " transposed";
    return line + "\n";
}
