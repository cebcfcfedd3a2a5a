// The rules of chess: perft counts prove the move generator; a table of
// single moves shows each reason a move is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"

namespace {

struct PerftCase {
    const char *name;
    const char *fen;
    std::vector<std::uint64_t> counts; // depth 1, 2, ...
};

// Published counts: the starting position, and positions built to test
// castling, en passant, promotion and checks.
const PerftCase perft_cases[] = {
    {"start",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
     {20, 400, 8902, 197281, 4865609}},
    {"kiwipete",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862}},
    {"en_passant_and_pins",
     "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
     {14, 191, 2812, 43238, 674624}},
    {"promotions_and_castling",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
     {6, 264, 9467, 422333}},
    {"promotion_with_check",
     "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
     {44, 1486, 62379}},
};

TEST(Chess, PerftCounts)
{
    for (const PerftCase &c : perft_cases) {
        SCOPED_TRACE(c.name);
        Board board;
        ASSERT_TRUE(set_from_fen(&board, c.fen));
        for (std::size_t depth = 1; depth <= c.counts.size(); ++depth) {
            SCOPED_TRACE(depth);
            EXPECT_EQ(perft(board, static_cast<int>(depth)), c.counts[depth - 1]);
        }
    }
}

TEST(Chess, StartPositionMatchesItsFen)
{
    Board start;
    Board from_fen;
    set_start_position(&start);
    ASSERT_TRUE(set_from_fen(&from_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"));
    EXPECT_EQ(std::string(start.square, start.square + 64),
              std::string(from_fen.square, from_fen.square + 64));
    EXPECT_EQ(start.castling, 15u);
    EXPECT_FALSE(set_from_fen(&from_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -"));
    EXPECT_FALSE(set_from_fen(&from_fen, "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - -"));
}

int square_of(const char *name)
{
    return make_square(name[0] - 'a', name[1] - '1');
}

struct MoveCase {
    const char *name;
    const char *fen;
    const char *move; // from-square and to-square
    piece_type promotion;
    move_problem problem;
};

constexpr const char *start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

const MoveCase move_cases[] = {
    {"pawn_push", start_fen, "e2e4", no_piece, move_legal},
    {"pawn_three_squares", start_fen, "e2e5", no_piece, move_cannot_move_so},
    {"wrong_side", start_fen, "e7e5", no_piece, move_no_piece},
    {"empty_square", start_fen, "e4e5", no_piece, move_no_piece},
    {"bishop_through_a_pawn", start_fen, "f1c4", no_piece, move_cannot_move_so},
    {"short_castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", no_piece, move_legal},
    {"long_castling_black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", no_piece, move_legal},
    {"castling_without_the_right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1g1", no_piece,
     move_castling_no_right},
    {"castling_blocked", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", "e1c1", no_piece,
     move_castling_blocked},
    {"castling_out_of_check", "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq -", "e1g1", no_piece,
     move_castling_out_of_check},
    {"castling_through_check", "r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq -", "e1g1", no_piece,
     move_castling_through_check},
    {"castling_into_check", "r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq -", "e1g1", no_piece,
     move_leaves_king_in_check},
    {"pinned_knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3", no_piece, move_leaves_king_in_check},
    {"en_passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", no_piece, move_legal},
    {"en_passant_gone", "4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5d6", no_piece, move_cannot_move_so},
    {"promotion_to_knight", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", knight, move_legal},
    {"king_next_to_king", "8/8/8/3k4/8/3K4/8/8 w - -", "d3d4", no_piece, move_leaves_king_in_check},
};

TEST(Chess, MoveTable)
{
    for (const MoveCase &c : move_cases) {
        SCOPED_TRACE(c.name);
        Board board;
        ASSERT_TRUE(set_from_fen(&board, c.fen));
        ChessMove move{};
        EXPECT_EQ(check_move(board, square_of(c.move), square_of(c.move + 2), c.promotion, &move),
                  c.problem);
    }
}

TEST(Chess, MovesChangeTheBoard)
{
    Board board;
    ChessMove move{};
    ASSERT_TRUE(set_from_fen(&board, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6"));
    ASSERT_EQ(check_move(board, square_of("e5"), square_of("d6"), no_piece, &move), move_legal);
    make_move(&board, move);
    EXPECT_EQ(board.square[square_of("d5")], 0) << "the pawn taken en passant is gone";

    ASSERT_TRUE(set_from_fen(&board, "4k3/8/8/8/8/8/8/R3K2R w KQ -"));
    ASSERT_EQ(check_move(board, square_of("e1"), square_of("c1"), no_piece, &move), move_legal);
    make_move(&board, move);
    EXPECT_EQ(board.square[square_of("d1")], rook) << "the rook crosses the king";
    EXPECT_EQ(board.castling, 0u);

    ASSERT_TRUE(set_from_fen(&board, "4k3/1P6/8/8/8/8/8/4K3 w - -"));
    ASSERT_EQ(check_move(board, square_of("b7"), square_of("b8"), no_piece, &move), move_legal);
    make_move(&board, move);
    EXPECT_EQ(board.square[square_of("b8")], queen) << "a queen when the token names none";
}

} // namespace
