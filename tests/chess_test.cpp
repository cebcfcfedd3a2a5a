// The rules of chess: perft counts prove the move generator; a table of
// single moves shows each reason a move is refused; SAN read and written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/fen.h"
#include "chess/notation.h"
#include "chess/position_key.h"
#include "chess/san.h"

namespace {

// Checks a chess library in two ways: fixed tables load a Board from FEN, make a call and compare
// the answer with a known one, while loops over seeded random games compare quick or incremental
// routines with slower ones that work out the same result. A ChessMove comes from check_move,
// read_move_text or the move generator and then goes into make_move, san_text or the key update,
// so it is obtained from the very position it is used on. Each test builds its own boards and
// copies them by value to try a move, and the tables are constant, so the tests do not depend on
// the order they run in.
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
        // The trace adds the position's name, and the inner one the depth, to a failure message,
        // since the assertion alone would show two bare numbers.
        SCOPED_TRACE(c.name);
        Board board;
        // A FEN that cannot be read ends the whole test here, so the later positions are not
        // counted either. A wrong count below is only an EXPECT, so the remaining depths and
        // positions still run.
        ASSERT_TRUE(set_from_fen(&board, c.fen));
        // The length of counts sets how deep a position is searched: five plies for the start
        // position, three for kiwipete. Depth begins at 1 and the vector at 0, so depth 3 of the
        // start position is compared with counts[2], 8902.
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
    // The range constructor copies all 64 entries, including the zeros that mark empty squares.
    // Building the strings from a plain pointer would stop at the first zero and compare only part
    // of the board.
    EXPECT_EQ(std::string(start.square, start.square + 64),
              std::string(from_fen.square, from_fen.square + 64));
    // The four castling rights are held as bits, so KQkq gives 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(start.castling, 15u);
    // Two malformed boards must be turned down: this one has seven ranks instead of eight, and the
    // next has a rank that claims nine empty squares. The contents of from_fen no longer matter by
    // now, as the comparison above is done.
    EXPECT_FALSE(set_from_fen(&from_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -"));
    EXPECT_FALSE(set_from_fen(&from_fen, "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - -"));
}

// A position read as people and programs write it, FEN or EPD: what is
// taken (the position as EPD, its ply) and why the rest is refused.
struct PositionTextCase {
    const char *name;
    const char *text;
    const char *epd_or_reason; // the position read, or the reason
    std::size_t ply;
};

const PositionTextCase position_text_cases[] = {
    {"fen", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", 2},
    {"fen_black_to_move", "4k3/8/8/8/8/8/8/4K3 b - - 12 40", "4k3/8/8/8/8/8/8/4K3 b - -", 79},
    {"epd_with_operations", " 4k3/8/8/3pP3/8/8/8/4K3\tw - d6 id \"a;b\"; c0 \"x\";  ",
     "4k3/8/8/3pP3/8/8/8/4K3 w - d6", 0},
    {"four_fields", "4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - -", 1},
    {"three_fields", "4k3/8/8/8/8/8/8/4K3 w -",
     "a position needs four fields: the pieces, the side to move, the castling rights and the "
     "en passant square",
     0},
    {"nine_squares", "4k4/8/8/8/8/8/8/4K3 w - -",
     "the pieces '4k4/8/8/8/8/8/8/4K3' are not eight ranks of eight squares, each a piece letter "
     "(PNBRQK, pnbrqk) or a number of empty squares",
     0},
    {"side", "4k3/8/8/8/8/8/8/4K3 x - -", "the side to move is 'x', not w or b", 0},
    {"castling_twice", "r3k2r/8/8/8/8/8/8/R3K2R w KKq -",
     "the castling rights are 'KKq', not - or some of KQkq, each once", 0},
    {"castling_without_its_rook", "r3k3/8/8/8/8/8/8/R3K2R w KQkq -",
     "castling right k needs the black king on e8 and a rook on h8", 0},
    {"en_passant_rank", "4k3/8/8/8/4P3/8/8/4K3 b - e4",
     "the en passant square is 'e4', not - or a square of the third or sixth rank", 0},
    {"en_passant_of_the_wrong_side", "4k3/8/8/8/4P3/8/8/4K3 w - e3",
     "the en passant square is e3, but no black pawn has just moved past it (white is to move)", 0},
    {"en_passant_with_no_pawn", "4k3/8/8/8/8/8/8/4K3 b - e3",
     "the en passant square is e3, but no white pawn has just moved past it (black is to move)", 0},
    {"two_kings", "4k3/8/8/8/8/8/8/3KK3 w - -", "white has 2 kings, not one", 0},
    {"no_king", "8/8/8/8/8/8/8/4K3 w - -", "black has 0 kings, not one", 0},
    {"pawn_on_the_last_rank", "P3k3/8/8/8/8/8/8/4K3 w - -",
     "a white pawn stands on a8, on the first or last rank", 0},
    {"nine_queens_and_a_pawn", "4k3/8/8/8/8/P7/QQ6/QQQQKQQQ w - -",
     "white has more pawns and pieces than a game can give it", 0},
    {"nine_queens", "4k3/8/8/8/8/8/QQ6/QQQQKQQQ w - -", "4k3/8/8/8/8/8/QQ6/QQQQKQQQ w - -", 0},
    {"side_not_to_move_in_check", "4k3/8/8/8/8/8/8/4R1K1 w - -",
     "the side not to move, black, is in check", 0},
    {"counters_then_more", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x",
     "after the four fields comes FEN's halfmove clock and move number (from 1), or EPD's "
     "operations, each ended by ';'",
     0},
    {"move_number_0", "4k3/8/8/8/8/8/8/4K3 w - - 0 0",
     "after the four fields comes FEN's halfmove clock and move number (from 1), or EPD's "
     "operations, each ended by ';'",
     0},
    {"operation_not_ended", "4k3/8/8/8/8/8/8/4K3 w - - id \"x\"",
     "after the four fields comes FEN's halfmove clock and move number (from 1), or EPD's "
     "operations, each ended by ';'",
     0},
};

TEST(Chess, PositionTextTable)
{
    for (const PositionTextCase &c : position_text_cases) {
        SCOPED_TRACE(c.name);
        PositionText position;
        std::string reason;
        if (read_position_text(c.text, &position, &reason)) {
            EXPECT_EQ(epd_position(position.board), c.epd_or_reason);
            EXPECT_EQ(position.ply, c.ply);
        } else {
            EXPECT_EQ(reason, c.epd_or_reason);
        }
    }
}

// Reads just two characters and ignores what follows, so square_of("e2e4") gives e2 and the same
// pointer moved on by 2 gives e4. For "e2" the file is 'e' - 'a' = 4 and the rank '2' - '1' = 1.
// Nothing is range checked: the caller must pass a file from a to h and a rank from 1 to 8.
int square_of(const char *name)
{
    return make_square(name[0] - 'a', name[1] - '1');
}

struct MoveCase {
    const char *name;
    const char *fen;
    const char *move; // from-square and to-square
    // no_piece means that the caller names no promotion, which is also the value for moves that
    // are not promotions.
    piece_type promotion;
    move_problem problem;
};

constexpr const char *start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The rows pair near-identical positions so that one detail decides the answer. In the three
// castling rows with a black rook on the fourth rank, the rook on e4 attacks the king's square, on
// f4 the square it crosses and on g4 the square it lands on. The last gives the general
// move_leaves_king_in_check and not a castling reason. In castling_blocked the knight stands on
// b1, which the rook crosses but the king does not. The two en passant rows differ only in the
// FEN's target square.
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
        // Zeroed because a refused move gives the test no result to rely on; only the returned
        // problem is compared in this table.
        ChessMove move{};
        EXPECT_EQ(check_move(board, square_of(c.move), square_of(c.move + 2), c.promotion, &move),
                  c.problem);
    }
}

// Looks at the squares that a special move changes besides its from-square and to-square.
// check_move fills in the move and make_move then applies it to the same board, so each legality
// check is an ASSERT: with a refused move there would be nothing meaningful to apply.
TEST(Chess, MovesChangeTheBoard)
{
    Board board;
    ChessMove move{};
    ASSERT_TRUE(set_from_fen(&board, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6"));
    ASSERT_EQ(check_move(board, square_of("e5"), square_of("d6"), no_piece, &move), move_legal);
    make_move(&board, move);
    // The pawn moves from e5 to d6 but the captured pawn stands on d5, so make_move has to clear a
    // square that is neither end of the move.
    EXPECT_EQ(board.square[square_of("d5")], 0) << "the pawn taken en passant is gone";

    ASSERT_TRUE(set_from_fen(&board, "4k3/8/8/8/8/8/8/R3K2R w KQ -"));
    ASSERT_EQ(check_move(board, square_of("e1"), square_of("c1"), no_piece, &move), move_legal);
    make_move(&board, move);
    // A white piece is read from the square array as its plain piece_type value. The rook started
    // on a1, a square the king's move e1c1 does not mention.
    EXPECT_EQ(board.square[square_of("d1")], rook) << "the rook crosses the king";
    // Castling long uses up the short right as well: the FEN gave White both, and neither is left.
    EXPECT_EQ(board.castling, 0u);

    ASSERT_TRUE(set_from_fen(&board, "4k3/1P6/8/8/8/8/8/4K3 w - -"));
    // check_move accepts a promotion with no piece named and picks the queen. read_move_text is
    // stricter: in the SAN table both "a8" and "a7a8" are refused for lacking a promotion piece.
    ASSERT_EQ(check_move(board, square_of("b7"), square_of("b8"), no_piece, &move), move_legal);
    make_move(&board, move);
    EXPECT_EQ(board.square[square_of("b8")], queen) << "a queen when the token names none";
}

} // namespace

struct SanCase {
    const char *name;
    const char *fen;
    const char *text;
    const char *move; // in coordinate form when read, else ""
    move_text_status status;
    const char *reason; // when not read
};

// Status and reason are part of what callers see, so the wording is compared exactly. In
// square_disambiguation the queens on a4, c4 and a2 all reach b3; a4 shares its file with a2 and
// its rank with c4, so only the full square singles it out. In pinned_piece_is_no_rival the
// knights on c2 and e2 both reach d4, but the rook on e7 pins the one on e2, so "Nd4" is not
// ambiguous. Coordinate text of a promotion ends in a small letter, as in "a7a8q".
const SanCase san_cases[] = {
    {"pawn_push", start_fen, "e4", "e2e4", move_text_ok, ""},
    {"knight", start_fen, "Nf3", "g1f3", move_text_ok, ""},
    {"suffixes_and_annotations", start_fen, "Nf3+!?", "g1f3", move_text_ok, ""},
    {"over_specified_origin", start_fen, "Ng1f3", "g1f3", move_text_ok, ""},
    {"long_algebraic_with_dash", start_fen, "Ng1-f3", "g1f3", move_text_ok, ""},
    {"pawn_with_origin_square", start_fen, "e2-e4", "e2e4", move_text_ok, ""},
    {"coordinate_form", start_fen, "e2e4", "e2e4", move_text_ok, ""},
    {"file_disambiguation", "4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nbd2", "b1d2", move_text_ok, ""},
    {"rank_disambiguation", "4k3/8/8/8/R7/8/8/R3K3 w - -", "R1a3", "a1a3", move_text_ok, ""},
    {"square_disambiguation", "4k3/8/8/8/Q1Q5/8/Q7/4K3 w - -", "Qa4b3", "a4b3", move_text_ok, ""},
    {"ambiguous_knights", "4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nd2", "", move_text_ambiguous,
     "white knights on b1 and f1 can both move to d2"},
    {"pinned_piece_is_no_rival", "3k4/4r3/8/8/8/8/2N1N3/4K3 w - -", "Nd4", "c2d4", move_text_ok,
     ""},
    {"only_piece_pinned", "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Nc3", "", move_text_illegal,
     "it leaves the white king in check"},
    {"no_such_piece", start_fen, "Bc4", "", move_text_illegal, "no white bishop can move to c4"},
    {"pawn_file_kept_without_capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "d5", "", move_text_illegal,
     "no white pawn can move to d5"},
    {"pawn_capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5", "e4d5", move_text_ok, ""},
    {"capital_b_is_a_bishop", "4k3/8/8/8/8/1P6/2B5/4K3 w - -", "Bb1", "c2b1", move_text_ok, ""},
    {"small_b_is_a_pawn", "4k3/8/8/2p5/1P6/8/8/4K3 w - -", "bxc5", "b4c5", move_text_ok, ""},
    {"en_passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", "e5d6", move_text_ok, ""},
    {"promotion_with_equals", "4k3/P7/8/8/8/8/8/4K3 w - -", "a8=Q", "a7a8q", move_text_ok, ""},
    {"promotion_without_equals", "4k3/P7/8/8/8/8/8/4K3 w - -", "a8N", "a7a8n", move_text_ok, ""},
    {"promotion_small_letter", "4k3/P7/8/8/8/8/8/4K3 w - -", "a8=r", "a7a8r", move_text_ok, ""},
    {"promotion_coordinate_form", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8b", "a7a8b", move_text_ok, ""},
    {"promotion_missing", "4k3/P7/8/8/8/8/8/4K3 w - -", "a8", "", move_text_illegal,
     "a pawn reaching the last rank needs a promotion piece"},
    {"promotion_missing_coordinates", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", "", move_text_illegal,
     "a pawn reaching the last rank needs a promotion piece"},
    {"promotion_too_early", "4k3/8/P7/8/8/8/8/4K3 w - -", "a7=Q", "", move_text_illegal,
     "only a pawn reaching the last rank promotes"},
    {"promotion_to_king", "4k3/P7/8/8/8/8/8/4K3 w - -", "a8=K", "", move_text_unreadable,
     "it is not a move"},
    {"short_castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "e1g1", move_text_ok, ""},
    {"castling_with_zeros", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "0-0-0", "e8c8", move_text_ok, ""},
    {"castling_with_check_suffix", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O+", "e1c1",
     move_text_ok, ""},
    {"castling_coordinate_form", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "e1g1", move_text_ok,
     ""},
    {"castling_through_check", "r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq -", "O-O", "", move_text_illegal,
     "the king would pass an attacked square"},
    {"castling_without_right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "O-O", "", move_text_illegal,
     "the king or that rook has moved, or the rook is gone"},
    {"king_takes_rook_is_no_castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1h1", "",
     move_text_illegal, "the king on e1 cannot move to h1"},
    {"coordinates_from_empty_square", start_fen, "e3e4", "", move_text_illegal,
     "no white piece stands on e3"},
    {"unreadable_word", start_fen, "Xe4", "", move_text_unreadable, "it is not a move"},
    {"result_is_no_move", start_fen, "1-0", "", move_text_unreadable, "it is not a move"},
    {"square_off_the_board", start_fen, "Ni3", "", move_text_unreadable, "it is not a move"},
};

TEST(Chess, SanTable)
{
    for (const SanCase &c : san_cases) {
        SCOPED_TRACE(c.name);
        Board board;
        ASSERT_TRUE(set_from_fen(&board, c.fen));
        ChessMove move{};
        std::string reason;
        move_text_status status =
            read_move_text(board, c.text, std::strlen(c.text), &move, &reason);
        EXPECT_EQ(status, c.status);
        // The branch follows the status actually returned, not the one expected. The move is
        // compared only after a successful reading and the reason only after a refusal, so a row's
        // unused field stays an empty string.
        if (status == move_text_ok)
            EXPECT_EQ(coordinate_text(move), c.move);
        else
            EXPECT_EQ(reason, c.reason);
    }
}

struct SanWriteCase {
    const char *name;
    const char *fen;
    const char *move;
    piece_type promotion;
    const char *san;
};

// The expected text is the shortest that is still exact: a file letter if that is enough, then a
// rank digit, then the whole square. A pinned rival does not call for any of them. In
// en_passant_is_a_capture the square d6 is empty, yet the text needs the x, so it cannot be
// decided by looking at the target square alone.
const SanWriteCase san_write_cases[] = {
    {"file_tells_them_apart", "4k3/8/8/8/8/8/8/1N2KN2 w - -", "b1d2", no_piece, "Nbd2"},
    {"rank_tells_them_apart", "4k3/8/8/8/R7/8/8/R3K3 w - -", "a1a3", no_piece, "R1a3"},
    {"square_needed", "4k3/8/8/8/Q1Q5/8/Q7/4K3 w - -", "a4b3", no_piece, "Qa4b3"},
    {"pinned_rival_not_named", "3k4/4r3/8/8/8/8/2N1N3/4K3 w - -", "c2d4", no_piece, "Nd4"},
    {"pawn_capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", no_piece, "exd5"},
    {"en_passant_is_a_capture", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", no_piece, "exd6"},
    {"promotion_with_check", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8", queen, "a8=Q+"},
    {"mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8", no_piece, "Ra8#"},
    {"castling_long", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", no_piece, "O-O-O"},
};

TEST(Chess, SanWriteTable)
{
    for (const SanWriteCase &c : san_write_cases) {
        SCOPED_TRACE(c.name);
        Board board;
        ASSERT_TRUE(set_from_fen(&board, c.fen));
        ChessMove move{};
        // check_move builds the complete ChessMove from the two squares and the promotion, so the
        // writer is given a move in the same form as elsewhere in the program.
        ASSERT_EQ(check_move(board, square_of(c.move), square_of(c.move + 2), c.promotion, &move),
                  move_legal);
        // The board is still the one before the move. san_text needs it to see which rivals could
        // reach the square, and has to find the + or # by looking one move ahead itself.
        EXPECT_EQ(san_text(board, move), c.san);
    }
}

// Square names and the coordinate form, as every reader of moves reads
// them: each of the 64 names and nothing else names a square, and a
// coordinate move reads back from its text, in either case of the
// promotion letter, while a text one byte off does not read.
TEST(Chess, SquareNamesAndCoordinateMovesReadBack)
{
    int squares = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char text[2] = {static_cast<char>(first), static_cast<char>(second)};
            int square = square_named(text);
            if (square < 0)
                continue;
            ++squares;
            ASSERT_EQ(square_name(square), std::string(text, 2));
        }
    }
    EXPECT_EQ(squares, 64);
    struct CoordinateCase {
        const char *text;
        bool read;
        const char *written; // coordinate_text of what was read
    };
    const CoordinateCase cases[] = {
        {"e2e4", true, "e2e4"},   {"e7e8q", true, "e7e8q"}, {"e7e8Q", true, "e7e8q"},
        {"a1h8n", true, "a1h8n"}, {"e7e8k", false, ""},     {"e7e8qq", false, ""},
        {"e2e", false, ""},       {"e2e9", false, ""},      {"i2e4", false, ""},
        {"E2e4", false, ""},      {"e2-e4", false, ""},
    };
    for (const CoordinateCase &c : cases) {
        SCOPED_TRACE(c.text);
        CoordinateMove move;
        ASSERT_EQ(read_coordinate_move(c.text, std::strlen(c.text), &move), c.read);
        if (c.read) {
            EXPECT_EQ(coordinate_text(move.from, move.to, move.promotion), c.written);
        }
    }
}

// Every legal move of the positions of random games, written in SAN and
// read back, is the same move: the writer and the reader agree on
// disambiguation, captures, promotions and castling everywhere. On the
// way, the quick check tests agree with the full attack test.
TEST(Chess, EveryLegalMoveReadsBackFromItsSan)
{
    // The fixed seed makes a failure repeatable: the standard defines the output of mt19937
    // exactly, and taking a remainder avoids the distributions, whose results may differ between
    // libraries.
    std::mt19937 random(7);
    long checked = 0;
    for (int game = 0; game < 60; ++game) {
        Board board;
        set_start_position(&board);
        for (int ply = 0; ply < 200; ++ply) {
            MoveList list;
            // The generated list follows the way pieces move but may still hold moves that leave
            // the own king in check, so each one is filtered below before it counts as legal.
            generate_moves(board, &list);
            std::vector<ChessMove> legal;
            bool in_check_now = in_check(board, board.side);
            for (int i = 0; i < list.count; ++i) {
                const ChessMove &move = list.moves[i];
                bool exposes = leaves_king_in_check(board, move);
                // may_expose_king is held to one direction only. If it says no while the king is
                // not in check, the full test must agree; if it says yes, the move may still turn
                // out harmless. In check the shortcut proves nothing, because a move unrelated to
                // the king can leave the check standing.
                if (!in_check_now && !may_expose_king(board, move)) {
                    ASSERT_FALSE(exposes) << coordinate_text(move);
                }
                if (exposes)
                    continue;
                legal.push_back(move);
                // The move is tried on a copy, since board must stay unchanged for the rest of the
                // list. gives_check is asked about the position after the move, where next.side is
                // the opponent, the side whose king may now be attacked.
                Board next = board;
                make_move(&next, move);
                ASSERT_EQ(gives_check(next, move), in_check(next, next.side))
                    << coordinate_text(move);
            }
            // Without a legal move the game is over by mate or stalemate. Leaving here also keeps
            // the remainder below from dividing by zero.
            if (legal.empty())
                break;
            for (const ChessMove &move : legal) {
                std::string san = san_text(board, move);
                ChessMove read{};
                std::string reason;
                ASSERT_EQ(read_move_text(board, san.data(), san.size(), &read, &reason),
                          move_text_ok)
                    << san << ": " << reason;
                // Comparing coordinate text covers both squares and the promotion letter, so a
                // reader that mixed up a8=Q and a8=N would be caught.
                ASSERT_EQ(coordinate_text(read), coordinate_text(move)) << san;
                // The replay's quicker reading, where the side to move is
                // known not to be in check, finds the same move.
                if (!in_check_now) {
                    ChessMove quick{};
                    ASSERT_EQ(read_move_text(board, san.data(), san.size(), &quick, &reason, true),
                              move_text_ok)
                        << san << ": " << reason;
                    ASSERT_EQ(coordinate_text(quick), coordinate_text(move)) << san;
                }
                ++checked;
            }
            make_move(&board, legal[random() % legal.size()]);
            // The piece bits make_move keeps are those the squares give.
            Board placed = board;
            // The copy has its piece bits rebuilt from its squares and is then compared with the
            // bits make_move updated step by step. Checking after every move shows a slip at the
            // ply where it happens, before later moves build on it.
            place_piece_bits(&placed);
            ASSERT_EQ(std::memcmp(placed.pieces, board.pieces, sizeof board.pieces), 0);
            ASSERT_EQ(placed.occupied, board.occupied);
        }
    }
    // Guards against a test that passes because it hardly ran. The loops allow at most 60 * 200 =
    // 12000 positions, so this asks for more than eight legal moves on average even if every game
    // runs to full length.
    EXPECT_GT(checked, 100000);
}

// The quick reading of the common SAN forms gives what the general
// reader gives, on the SAN of every legal move, on variants of it (no
// capture mark, an origin added, another promotion) and on random words
// of the forms SAN takes, in the positions of random games: the same
// status, the same move, the same reason.
TEST(Chess, QuickSanReadingAgreesWithTheGeneralReader)
{
    std::mt19937 random(23);
    const std::vector<std::string> pieces = {"", "N", "B", "R", "Q", "K"};
    // Three of the nine entries are empty, so about a third of the random words carry no
    // promotion. "=K" and the bare "=" are there to take both readers through odd endings.
    const std::vector<std::string> promotions = {"", "", "", "=Q", "=N", "=R", "=B", "=K", "="};
    auto any_square = [&] {
        return square_name(static_cast<int>(random() % 64));
    };
    long compared = 0;
    for (int game = 0; game < 8; ++game) {
        Board board;
        set_start_position(&board);
        for (int ply = 0; ply < 120; ++ply) {
            std::vector<ChessMove> legal = legal_moves(board);
            if (legal.empty())
                break;
            std::vector<std::string> words;
            for (const ChessMove &move : legal) {
                std::string san = san_text(board, move);
                words.push_back(san);
                // If there is no + or #, find_first_of gives npos and substr keeps the whole text.
                std::string plain = san.substr(0, san.find_first_of("+#"));
                std::string no_mark = plain;
                // Without its capture mark "exd5" becomes "ed5", which the two readers must treat
                // alike whether they take it or not.
                no_mark.erase(std::remove(no_mark.begin(), no_mark.end(), 'x'), no_mark.end());
                words.push_back(no_mark);
                std::string from = square_name(move.from);
                // Puts the origin's file, and on the next line its rank, after the first
                // character: "Nf3" from g1 gives "Ngf3" and "N1f3". For pawns and castling the
                // result can be nonsense, such as "ee4" or "Oe-O", which is useful because
                // refusals have to agree too.
                words.push_back(plain.substr(0, 1) + from.substr(0, 1) + plain.substr(1));
                words.push_back(plain.substr(0, 1) + from.substr(1, 1) + plain.substr(1));
                // For an ordinary move equals is npos and the whole text is kept, so "Nf3" also
                // yields "Nf3=Q!?". For a real promotion the old piece is cut off first, so "a8=Q"
                // yields "a8=N!?".
                std::size_t equals = plain.find('=');
                for (const std::string &promotion : promotions)
                    words.push_back(plain.substr(0, equals) + promotion + "!?");
            }
            for (int i = 0; i < 200; ++i) {
                std::string word = pieces[random() % pieces.size()];
                // Half of the words get an origin hint, a file or a rank with equal chance, and
                // the other half get none.
                switch (random() % 4) {
                case 0: word += static_cast<char>('a' + random() % 8); break;
                case 1: word += static_cast<char>('1' + random() % 8); break;
                default: break;
                }
                if (random() % 3 == 0)
                    word += 'x';
                word += any_square();
                word += promotions[random() % promotions.size()];
                words.push_back(word);
            }
            bool safe = !in_check(board, board.side);
            for (const std::string &word : words) {
                // The flag promises that the side to move is not in check, so true is passed only
                // when that holds. In check both rounds run with false.
                for (bool known_safe : {false, safe}) {
                    ChessMove quick{}, full{};
                    std::string quick_reason, full_reason;
                    move_text_status quick_status = read_move_text(
                        board, word.data(), word.size(), &quick, &quick_reason, known_safe);
                    move_text_status full_status = read_move_text_in_full(
                        board, word.data(), word.size(), &full, &full_reason, known_safe);
                    ASSERT_EQ(quick_status, full_status) << word;
                    ASSERT_EQ(quick_reason, full_reason) << word;
                    // Refused words have already been compared by status and reason. Only a
                    // successful reading has a move to compare, so compared counts successes and
                    // the bound at the end cannot be met by refusals alone.
                    if (full_status != move_text_ok)
                        continue;
                    ASSERT_EQ(coordinate_text(quick), coordinate_text(full)) << word;
                    // Coordinate text does not show these two flags: e1g1 reads the same with or
                    // without castling set, yet a lost flag would leave the rook where it was.
                    ASSERT_EQ(quick.castling, full.castling) << word;
                    ASSERT_EQ(quick.en_passant, full.en_passant) << word;
                    ++compared;
                }
            }
            make_move(&board, legal[random() % legal.size()]);
        }
    }
    EXPECT_GT(compared, 15000);
}

namespace {

// Plays SAN moves from the start position and returns the resulting board. The check inside is an
// EXPECT because an ASSERT needs a function that returns nothing; the same holds for key_of_fen.
Board after_moves(const std::vector<const char *> &moves)
{
    Board board;
    set_start_position(&board);
    for (const char *text : moves) {
        ChessMove move{};
        std::string reason;
        EXPECT_EQ(read_move_text(board, text, std::strlen(text), &move, &reason), move_text_ok)
            << text;
        make_move(&board, move);
    }
    return board;
}

std::uint64_t key_of_fen(const char *fen)
{
    Board board;
    EXPECT_TRUE(set_from_fen(&board, fen));
    return position_key(board);
}

TEST(Chess, PositionKeysTellPositionsApart)
{
    EXPECT_EQ(position_key(after_moves({"Nf3", "Nf6", "g3"})),
              position_key(after_moves({"g3", "Nf6", "Nf3"})))
        << "two move orders, one position";
    EXPECT_NE(position_key(after_moves({"Nf3", "Nf6"})), position_key(after_moves({"Nf3", "Nc6"})));
    // After e4 no black pawn stands on d4 or f4, so the key must equal that of a FEN whose en
    // passant field is a dash.
    EXPECT_EQ(position_key(after_moves({"e4"})),
              key_of_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"))
        << "an en passant square that no pawn can take on is no part of the position";
    EXPECT_NE(key_of_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6"),
              key_of_fen("4k3/8/8/3pP3/8/8/8/4K3 w - -"))
        << "one that a pawn can take on is";
    // The black pawn on d4 could take on e3, but that removes both d4 and e4 from the fourth rank
    // and opens the line from the rook on h4 to the king on a4. The target square therefore must
    // not enter the key.
    EXPECT_EQ(key_of_fen("8/8/8/8/k2pP2R/8/8/4K3 b - e3"),
              key_of_fen("8/8/8/8/k2pP2R/8/8/4K3 b - -"))
        << "nor one whose capture would leave the king in check";
    EXPECT_NE(key_of_fen("r3k3/8/8/8/8/8/8/4K3 b q -"), key_of_fen("r3k3/8/8/8/8/8/8/4K3 b - -"))
        << "castling rights count";
    EXPECT_NE(key_of_fen("4k3/8/8/8/8/8/8/4K3 w - -"), key_of_fen("4k3/8/8/8/8/8/8/4K3 b - -"))
        << "so does the side to move";
}

// Kept up to date move by move, the key is the one worked out afresh,
// through castling, en passant, promotions and captures.
TEST(Chess, PositionKeysKeptUpToDate)
{
    std::mt19937 random(3);
    for (int game = 0; game < 200; ++game) {
        Board board;
        set_start_position(&board);
        PositionKeys keys(board);
        for (int ply = 0; ply < 300; ++ply) {
            std::vector<ChessMove> legal = legal_moves(board);
            if (legal.empty())
                break;
            const ChessMove &move = legal[random() % legal.size()];
            Board next = board;
            make_move(&next, move);
            // The update takes the position before the move as well as the one after it, so the
            // move is made on a copy and board is replaced only once the keys are updated.
            keys.update(board, move, next);
            board = next;
            // An error in a running key would carry into the later plies, so the comparison is
            // made after every move and stops at the first difference.
            ASSERT_EQ(keys.key(), position_key(board)) << "game " << game << " ply " << ply;
        }
    }
}

} // namespace

namespace {

// check_move, with and without the knowledge that the king is safe now,
// takes exactly the legal moves of the move list, on every pair of squares
// of the positions of random games; a move of the list it turns down, it
// turns down for leaving the king in check, as messages say.
TEST(Chess, CheckMoveAgreesWithTheMoveList)
{
    std::mt19937 random(11);
    for (int game = 0; game < 16; ++game) {
        Board board;
        set_start_position(&board);
        for (int ply = 0; ply < 100; ++ply) {
            std::vector<ChessMove> legal = legal_moves(board);
            if (legal.empty())
                break;
            MoveList by_rules;
            generate_moves(board, &by_rules);
            bool safe = !in_check(board, board.side);
            // All 64 * 64 = 4096 pairs are tried, including a square paired with itself, so
            // wrongly accepted moves show up as well as wrongly refused ones.
            for (int from = 0; from < 64; ++from) {
                for (int to = 0; to < 64; ++to) {
                    // A promotion appears in the list once for each piece, but check_move is
                    // called with no piece named and then picks the queen. Counting only the queen
                    // among them makes the two sides comparable.
                    auto same_squares = [&](const ChessMove &move) {
                        return move.from == from && move.to == to &&
                               (move.promotion == no_piece || move.promotion == queen);
                    };
                    bool expected = std::any_of(legal.begin(), legal.end(), same_squares);
                    bool follows_rules =
                        std::any_of(by_rules.moves, by_rules.moves + by_rules.count, same_squares);
                    for (bool known_safe : {false, safe}) {
                        ChessMove move{};
                        move_problem problem =
                            check_move(board, from, to, no_piece, &move, known_safe);
                        std::string shown = square_name(from) + square_name(to) +
                                            (known_safe ? " with the king known safe" : "");
                        ASSERT_EQ(problem == move_legal, expected) << shown;
                        // The pair is in the generated list but not among the legal moves, so the
                        // king's safety is the only ground for refusal. Pairs that are not in the
                        // list at all may be refused for other reasons, which this test leaves
                        // open.
                        if (follows_rules && !expected) {
                            ASSERT_EQ(problem, move_leaves_king_in_check) << shown;
                        }
                        if (expected) {
                            // The expected text gains a "q" only for a promotion, so b7b8 must
                            // come back as "b7b8q" though the call named no piece.
                            ASSERT_EQ(coordinate_text(move),
                                      square_name(from) + square_name(to) +
                                          (move.promotion == queen ? "q" : ""))
                                << shown;
                        }
                    }
                }
            }
            make_move(&board, legal[random() % legal.size()]);
        }
    }
}

} // namespace
