// What check finds in the tokens of a book, one token at a time: notation
// the converter reads otherwise than it looks (lenient notation, castling
// by the o rules, moves run together, dropped characters, SAN, which it
// cannot read), and lines that end an opening where the author may not
// have meant it.
#ifndef BOOKTOOL_TOKEN_FINDINGS_H
#define BOOKTOOL_TOKEN_FINDINGS_H

#include <cstddef>
#include <string>

#include "booktool/lib/check/finding_batch.h"
#include "chess/board.h"
#include "src/book_reader.h"

// How much of a token a message shows before "...".
constexpr std::size_t shown_token_size = 10;

// The token as a message shows it: its first bytes, printable.
std::string printable_token(const TokenInfo &token);
Place place_of(const TokenInfo &token);
// The castling a token is written as: o-o or o-o-o in any case, with o or
// 0, and check or annotation marks after it. Where the reader's castling
// reading differs, the token is misread as castling.
castling_reading castling_written(const TokenInfo &token);

// What a move token says beyond its move word, for the replay.
struct MoveReading {
    piece_type promotion = no_piece; // the piece its letter names, or none
    bool misread_castling = false;   // read as castling, though not written so
};

class TokenFindings {
  public:
    TokenFindings(FindingBatch *batch, std::size_t book_size) : batch_(batch), size_(book_size) {}

    // A move token, its word as the reader made it; `board` is the
    // position it is played in, where the opening's replay knows it
    // (else null).
    MoveReading on_move(const TokenInfo &token, move_word word, const Board *board);
    // A token that ends the opening, which holds `moves` moves.
    void on_close(const TokenInfo &token, long moves);
    // The end of the data: `moves` moves of an opening begun at `opening`
    // were read and nothing closed them.
    void on_end(const TokenInfo &token, long moves, const Place &opening);

  private:
    void add_no_squares(const TokenInfo &token, const Place &place, const Board *board);
    void add_tab(const TokenInfo &token, const Place &place);
    void report_tail(const TokenInfo &token, move_word word, const Place &place);

    struct PendingSplit {
        Place place;
        std::string text;
    };

    FindingBatch *batch_;
    std::size_t size_;
    // A line that ended the opening: harmless unless moves follow, which
    // then start a new one.
    PendingSplit split_;
    bool split_pending_ = false;
    bool carriage_return_reported_ = false;
    bool doubled_carriage_return_reported_ = false;
};

#endif
