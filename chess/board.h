// A chess board and its rules: pieces, legal moves, check. The rest of
// chess/ (notation, position keys, PGN) builds on it; it knows nothing of
// books.
#ifndef CHESS_BOARD_H
#define CHESS_BOARD_H

#include <cstdint>
#include <vector>

// The side to move, and the owner of a piece.
enum color : int { white = 0, black = 1 };

constexpr color opponent(color side)
{
    return side == white ? black : white;
}

// Squares are numbered 8 * rank + file, rank and file counted from 0:
// a1 = 0, h1 = 7, a8 = 56, h8 = 63.
constexpr int file_of(int square)
{
    return square % 8;
}
constexpr int rank_of(int square)
{
    return square / 8;
}
constexpr int make_square(int file, int rank)
{
    return 8 * rank + file;
}

enum piece_type : int { no_piece = 0, pawn, knight, bishop, rook, queen, king };

// A piece as a square holds it: +type for white, -type for black.
constexpr int colored_piece(color side, piece_type type)
{
    return side == white ? type : -type;
}

// Castling rights, one bit each.
constexpr unsigned white_short = 1, white_long = 2, black_short = 4, black_long = 8;

struct Board {
    // Each square: 0 empty, +type for a white piece, -type for a black one.
    std::int8_t square[64] = {};
    color side = white;
    unsigned castling = 0;
    int en_passant = -1;    // the square a pawn passed over last move, or -1
    int king[2] = {-1, -1}; // each side's king square (by color), -1 when none
    // The same pieces as bits (bit n for square n): each side's pieces
    // of each type, [side][no_piece] for all of that side's, and all
    // pieces in `occupied`. Kept with `square` by make_move; whatever
    // places pieces otherwise calls place_piece_bits after. Attack tests
    // and the search for a SAN move's piece are then bit operations.
    std::uint64_t pieces[2][7] = {};
    std::uint64_t occupied = 0;
};

// Whether a piece of `side` stands on `square`.
inline bool belongs_to(const Board &board, int square, color side)
{
    int piece = board.square[square];
    return side == white ? piece > 0 : piece < 0;
}

// Works out a board's piece bits from its squares.
void place_piece_bits(Board *board);

// The squares of the lowest bit of `bits` (not 0): to go through a set
// of squares, lowest first, taking each bit off in turn.
inline int lowest_square(std::uint64_t bits)
{
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#else
    int square = 0;
    for (; (bits & 1) == 0; bits >>= 1)
        ++square;
    return square;
#endif
}

// The squares, as bits, from which a knight, bishop, rook or queen
// `piece` (as a square holds it: signed by its color) could move to `to`
// by its pattern, through empty squares: at most 8 (one a direction, or
// a knight's step).
std::uint64_t pieces_reaching(const Board &board, int to, int piece);

// No member initializers: a MoveList of them is made for every move
// checked, and only the moves it holds are ever written. Declare one
// as `ChessMove move{}` for zeros.
struct ChessMove {
    int from;
    int to;
    piece_type promotion; // the piece a pawn becomes, or no_piece
    bool castling;
    bool en_passant;
};

constexpr int max_moves = 256;
struct MoveList {
    ChessMove moves[max_moves];
    int count = 0;
};

void set_start_position(Board *board);

bool in_check(const Board &board, color side);

// Moves that follow the pieces' rules, castling only where it is legal,
// without testing whether they leave the mover's king in check.
void generate_moves(const Board &board, MoveList *list);

// The legal moves, in the order generate_moves gives them.
std::vector<ChessMove> legal_moves(const Board &board);

void make_move(Board *board, const ChessMove &move);
bool leaves_king_in_check(const Board &board, const ChessMove &move);

// Whether the side to move in `after`, the position right after `move`,
// is in check. Worked out from the move alone (the piece that moved and
// the line it left), which is quicker than a full attack test.
bool gives_check(const Board &after, const ChessMove &move);

// Whether `move` could leave its own king in check in a position where
// that king is not in check now: only a king's move, an en passant
// capture, or a pinned piece's move can.
bool may_expose_king(const Board &board, const ChessMove &move);

// Whether a pawn of the side to move can take en passant, legally.
bool en_passant_capture_legal(const Board &board);

// Whether the side to move has a legal move.
bool has_legal_move(const Board &board);

// Leaf count of the legal move tree to `depth`.
std::uint64_t perft(const Board &board, int depth);

// Why a move from `from` to `to` is not legal.
enum move_problem : int {
    move_legal,
    move_no_piece,          // no piece of the side to move on `from`
    move_cannot_move_so,    // the piece does not move that way
    move_castling_no_right, // the king or that rook has moved, or the rook is gone
    move_castling_blocked,  // a piece stands between king and rook
    move_castling_out_of_check,
    move_castling_through_check,
    move_leaves_king_in_check,
};

// Checks the move of a book; a pawn reaching the last rank becomes
// `promotion` (a queen when no_piece). Fills *move when legal.
// `not_in_check` tells that the side to move is known not to be in check
// (from gives_check on the move before), which spares most moves the
// full test of whether they leave the king in check.
move_problem check_move(const Board &board, int from, int to, piece_type promotion, ChessMove *move,
                        bool not_in_check = false);

// The castling right (one of the bits above) that a king's move from
// `from` to `to` would use, or 0 when that move is no castling.
unsigned castling_right_used(int from, int to);

// A move from `from` to `to` that is known to be legal on `board` (it was
// checked when first played), with its kind told from the board: castling
// where a king moves two files, en passant where a pawn takes sideways
// onto an empty square.
ChessMove known_move(const Board &board, int from, int to, piece_type promotion);

#endif
