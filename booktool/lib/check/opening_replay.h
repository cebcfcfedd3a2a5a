// The replay of the opening being checked, move by move from the starting
// position, up to its first illegal move or its first 0 word: what is
// illegal and why, in the words a book's author needs (castling rights
// lost on the way, castling written as king takes rook), and moves the
// image cannot keep (an underpromotion).
#ifndef BOOKTOOL_OPENING_REPLAY_H
#define BOOKTOOL_OPENING_REPLAY_H

#include <string>

#include "booktool/lib/check/finding_batch.h"
#include "booktool/lib/check/token_findings.h"
#include "chess/board.h"
#include "src/book_reader.h"

class OpeningReplay {
  public:
    explicit OpeningReplay(FindingBatch *batch) : batch_(batch) {}

    // A new opening, from the starting position.
    void start();
    // Nothing more of this opening is replayed.
    void stop() { replaying_ = false; }
    bool replaying() const { return replaying_; }
    const Board &board() const { return board_; }

    // Whether the opening's next move is legal here; fills *move if so.
    move_problem check(move_word word, piece_type promotion, ChessMove *move) const;
    // Plays a move that check() passed, the opening's move number `ply`
    // (from 1), and reports an underpromotion.
    void play(const ChessMove &move, const TokenInfo &token, const Place &place, long ply);
    // The king's two-square move (e1g1) that a move written as king takes
    // rook (e1h1) stands for, where the king and the rook stand so and the
    // right to castle that way is still there; 0 for any other move.
    move_word castling_meant(move_word word) const;
    // Reports the move check() refused, and stops.
    void refuse(move_word word, move_problem problem, const TokenInfo &token,
                const MoveReading &reading, const Place &place, long ply);

  private:
    bool king_takes_rook(int from, int to) const;
    std::string king_takes_rook_fix(int from, int to) const;
    void note_lost_rights(unsigned before, const ChessMove &move, piece_type moved, long ply);
    std::string lost_right(int from, int to) const;
    std::string illegal_reason(move_problem problem, int from, int to) const;

    FindingBatch *batch_;
    Board board_;
    bool in_check_ = false; // the side to move on board_
    bool replaying_ = false;
    // How the opening lost each castling right, by the bit's place.
    enum lost_how : int { lost_not, lost_by_king_move, lost_by_rook_move, lost_by_capture };
    struct LostRight {
        long ply = 0;
        lost_how how = lost_not;
        int square = 0; // of the king or rook that moved, or of the capture
    };
    LostRight lost_rights_[4];
};

#endif
