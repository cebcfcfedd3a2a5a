#include "chess/board.h"

#include <cstdlib>

namespace {

bool square_attacked(const Board &board, int square, color by);
// The moves of the piece on `from` that follow its rules, as
// generate_moves gives them.
void generate_piece_moves(const Board &board, int from, MoveList *list);

constexpr int knight_steps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int king_steps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                  {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int rook_directions[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
constexpr int bishop_directions[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

piece_type type_at(const Board &board, int square)
{
    return static_cast<piece_type>(std::abs(board.square[square]));
}

// The square `df` files and `dr` ranks from `square`, or -1 off the board.
int step(int square, int df, int dr)
{
    int file = file_of(square) + df;
    int rank = rank_of(square) + dr;
    if (file < 0 || file > 7 || rank < 0 || rank > 7)
        return -1;
    return make_square(file, rank);
}

// Every square's neighbours by knight's and king's step, and its rays in
// the eight directions (rook's first), worked out once: attack tests and
// move generation then walk lists instead of checking board edges.
struct SquareLists {
    std::int8_t knight[64][8];
    std::int8_t knight_count[64];
    std::int8_t king[64][8];
    std::int8_t king_count[64];
    std::int8_t ray[64][8][7];
    std::int8_t ray_length[64][8];
};

SquareLists make_square_lists()
{
    SquareLists lists{};
    for (int square = 0; square < 64; ++square) {
        for (int s = 0; s < 8; ++s) {
            int to = step(square, knight_steps[s][0], knight_steps[s][1]);
            if (to >= 0)
                lists.knight[square][lists.knight_count[square]++] = static_cast<std::int8_t>(to);
            to = step(square, king_steps[s][0], king_steps[s][1]);
            if (to >= 0)
                lists.king[square][lists.king_count[square]++] = static_cast<std::int8_t>(to);
        }
        for (int d = 0; d < 8; ++d) {
            const int *direction = d < 4 ? rook_directions[d] : bishop_directions[d - 4];
            for (int to = step(square, direction[0], direction[1]); to >= 0;
                 to = step(to, direction[0], direction[1]))
                lists.ray[square][d][lists.ray_length[square][d]++] = static_cast<std::int8_t>(to);
        }
    }
    return lists;
}

const SquareLists &square_lists()
{
    static const SquareLists lists = make_square_lists();
    return lists;
}

// Lines from a square: the rook's four directions (0-3: towards the h
// file, the 8th rank, the a file, the 1st rank), then the bishop's four
// (4-7: towards h8, a8, a1, h1).
constexpr int rook_directions_begin = 0;
constexpr int bishop_directions_begin = 4;
constexpr int direction_count = 8;

// Each square's rays as bit masks, in the directions' order, and the
// direction from each square to each other (-1 where no line joins them).
struct LineTables {
    std::uint64_t ray[64][direction_count];
    std::int8_t direction[64][64];
    std::uint64_t rook_lines[64];   // the rook's four rays together
    std::uint64_t bishop_lines[64]; // the bishop's
    std::uint64_t knight[64];       // the squares a knight's step away
    std::uint64_t king[64];         // a king's
    std::uint64_t pawn_from[2][64]; // where a pawn of each side attacks the square from
};

constexpr LineTables make_line_tables()
{
    LineTables tables{};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to)
            tables.direction[from][to] = -1;
        for (int d = 0; d < direction_count; ++d) {
            const int *step = d < bishop_directions_begin
                                  ? rook_directions[d]
                                  : bishop_directions[d - bishop_directions_begin];
            int file = file_of(from) + step[0];
            int rank = rank_of(from) + step[1];
            for (; file >= 0 && file < 8 && rank >= 0 && rank < 8;
                 file += step[0], rank += step[1]) {
                int to = make_square(file, rank);
                tables.ray[from][d] |= std::uint64_t{1} << to;
                tables.direction[from][to] = static_cast<std::int8_t>(d);
            }
            (d < bishop_directions_begin ? tables.rook_lines : tables.bishop_lines)[from] |=
                tables.ray[from][d];
        }
        for (int s = 0; s < 8; ++s) {
            int knight_file = file_of(from) + knight_steps[s][0];
            int knight_rank = rank_of(from) + knight_steps[s][1];
            if (knight_file >= 0 && knight_file < 8 && knight_rank >= 0 && knight_rank < 8)
                tables.knight[from] |= std::uint64_t{1} << make_square(knight_file, knight_rank);
            int king_file = file_of(from) + king_steps[s][0];
            int king_rank = rank_of(from) + king_steps[s][1];
            if (king_file >= 0 && king_file < 8 && king_rank >= 0 && king_rank < 8)
                tables.king[from] |= std::uint64_t{1} << make_square(king_file, king_rank);
        }
        // A white pawn attacks from one rank below, a black one from above.
        for (int side = 0; side < 2; ++side) {
            int rank = rank_of(from) + (side == white ? -1 : 1);
            for (int file : {file_of(from) - 1, file_of(from) + 1})
                if (file >= 0 && file < 8 && rank >= 0 && rank < 8)
                    tables.pawn_from[side][from] |= std::uint64_t{1} << make_square(file, rank);
        }
    }
    return tables;
}

constexpr LineTables line_tables = make_line_tables();

constexpr std::uint64_t bit_of(int square)
{
    return std::uint64_t{1} << square;
}

int highest_square(std::uint64_t bits)
{
#if defined(__GNUC__)
    return 63 - __builtin_clzll(bits);
#else
    int square = 63;
    for (; (bits >> 63) == 0; bits <<= 1)
        --square;
    return square;
#endif
}

// The first square from `square` (not included) in `direction` that
// holds a piece, or -1.
inline int first_occupied(const Board &board, int square, int direction)
{
    std::uint64_t blockers = line_tables.ray[square][direction] & board.occupied;
    if (blockers == 0)
        return -1;
    // Towards the h file, the 8th rank, h8 and a8 the squares' numbers
    // grow: the nearest is the lowest bit; the other ways, the highest.
    bool upward = ((0x33u >> direction) & 1u) != 0;
    return upward ? lowest_square(blockers) : highest_square(blockers);
}

// Whether none of `occupied` stands between `from` and `to`, which lie
// on a line in `direction` from `from`: the squares from `from` up to
// `to`, but for `to` itself. No branch on the way the line runs, which
// the first piece's search needs.
inline bool clear_between(std::uint64_t occupied, int from, int to, int direction)
{
    std::uint64_t between = line_tables.ray[from][direction] ^ line_tables.ray[to][direction];
    return (between & occupied & ~bit_of(to)) == 0;
}

// The pieces of `side` that slide along `direction`: queens, and rooks
// or bishops as the line is straight or diagonal.
inline std::uint64_t sliders_along(const Board &board, color side, int direction)
{
    const std::uint64_t *own = board.pieces[side];
    return own[queen] | own[direction < bishop_directions_begin ? rook : bishop];
}

// The direction from `from` towards `to` along a rank, file or diagonal,
// or -1 when they share none (or are one square).
inline int direction_between(int from, int to)
{
    return line_tables.direction[from][to];
}

// Whether `square` is attacked by a piece of `by` among `attackers` (a
// mask over the board's pieces), lines counted blocked by `occupied`: the
// board as it stands, or as a move would leave it without making it.
bool attacked_through(const Board &board, int square, color by, std::uint64_t occupied,
                      std::uint64_t attackers)
{
    const std::uint64_t *own = board.pieces[by];
    if ((line_tables.pawn_from[by][square] & own[pawn] & attackers) != 0 ||
        (line_tables.knight[square] & own[knight] & attackers) != 0 ||
        (line_tables.king[square] & own[king] & attackers) != 0)
        return true;
    std::uint64_t sliders = ((own[rook] | own[queen]) & line_tables.rook_lines[square]) |
                            ((own[bishop] | own[queen]) & line_tables.bishop_lines[square]);
    for (sliders &= attackers; sliders != 0; sliders &= sliders - 1) {
        int at = lowest_square(sliders);
        if (clear_between(occupied, square, at, direction_between(square, at)))
            return true;
    }
    return false;
}

void add_move(MoveList *list, int from, int to)
{
    ChessMove &move = list->moves[list->count++];
    move = ChessMove{};
    move.from = from;
    move.to = to;
}

void add_pawn_move(MoveList *list, int from, int to)
{
    if (rank_of(to) != 0 && rank_of(to) != 7) {
        add_move(list, from, to);
        return;
    }
    for (piece_type type : {queen, rook, bishop, knight}) {
        add_move(list, from, to);
        list->moves[list->count - 1].promotion = type;
    }
}

void generate_pawn_moves(const Board &board, int from, MoveList *list)
{
    color side = board.side;
    int forward = side == white ? 1 : -1;
    int start_rank = side == white ? 1 : 6;
    int one = step(from, 0, forward);
    if (one >= 0 && board.square[one] == 0) {
        add_pawn_move(list, from, one);
        int two = step(one, 0, forward);
        if (rank_of(from) == start_rank && board.square[two] == 0)
            add_move(list, from, two);
    }
    for (int df : {-1, 1}) {
        int to = step(from, df, forward);
        if (to < 0)
            continue;
        if (belongs_to(board, to, opponent(side))) {
            add_pawn_move(list, from, to);
        } else if (to == board.en_passant) {
            add_move(list, from, to);
            list->moves[list->count - 1].en_passant = true;
        }
    }
}

void generate_steps(const Board &board, int from, const std::int8_t *targets, int count,
                    MoveList *list)
{
    for (int i = 0; i < count; ++i)
        if (!belongs_to(board, targets[i], board.side))
            add_move(list, from, targets[i]);
}

void generate_slides(const Board &board, int from, int first_ray, MoveList *list)
{
    const SquareLists &lists = square_lists();
    for (int d = first_ray; d < first_ray + 4; ++d) {
        for (int i = 0; i < lists.ray_length[from][d]; ++i) {
            int to = lists.ray[from][d][i];
            if (belongs_to(board, to, board.side))
                break;
            add_move(list, from, to);
            if (board.square[to] != 0)
                break;
        }
    }
}

// What stands in the way of one castling move; move_legal when nothing.
struct CastlingRule {
    unsigned right;
    int king_from, king_to, rook_from;
    int between[3]; // squares that must be empty (-1 ends the list)
    int passed;     // the square the king crosses
};

const CastlingRule castling_rules[4] = {
    {white_short, 4, 6, 7, {5, 6, -1}, 5},
    {white_long, 4, 2, 0, {3, 2, 1}, 3},
    {black_short, 60, 62, 63, {61, 62, -1}, 61},
    {black_long, 60, 58, 56, {59, 58, 57}, 59},
};

move_problem castling_problem(const Board &board, const CastlingRule &rule)
{
    color side = board.side;
    if ((board.castling & rule.right) == 0 ||
        board.square[rule.king_from] != colored_piece(side, king) ||
        board.square[rule.rook_from] != colored_piece(side, rook))
        return move_castling_no_right;
    for (int square : rule.between)
        if (square >= 0 && board.square[square] != 0)
            return move_castling_blocked;
    if (square_attacked(board, rule.king_from, opponent(side)))
        return move_castling_out_of_check;
    if (square_attacked(board, rule.passed, opponent(side)))
        return move_castling_through_check;
    return move_legal;
}

void generate_castling(const Board &board, int from, MoveList *list)
{
    for (const CastlingRule &rule : castling_rules) {
        if (rule.king_from != from || castling_problem(board, rule) != move_legal)
            continue;
        add_move(list, from, rule.king_to);
        list->moves[list->count - 1].castling = true;
    }
}

// Castling rights lost when a piece leaves or arrives on a square: the
// rights kept, by square.
struct CastlingKept {
    unsigned kept[64];
    constexpr CastlingKept() : kept()
    {
        for (unsigned &rights : kept)
            rights = ~0u;
        kept[0] = ~white_long;
        kept[7] = ~white_short;
        kept[4] = ~(white_short | white_long);
        kept[56] = ~black_long;
        kept[63] = ~black_short;
        kept[60] = ~(black_short | black_long);
    }
};
constexpr CastlingKept castling_kept;

// Whether the king of the side to move, stepping from `from` to `to`
// (a king's step onto no piece of its own), stands attacked there: the
// test on the board as the step leaves it, without making the move. A
// piece taken on `to` attacks nothing; the king no longer blocks the
// line it steps along.
bool king_step_attacked(const Board &board, int from, int to)
{
    std::uint64_t occupied = (board.occupied & ~bit_of(from)) | bit_of(to);
    return attacked_through(board, to, opponent(board.side), occupied, ~bit_of(to));
}

std::uint64_t perft_below(const Board &board, int depth)
{
    MoveList list;
    generate_moves(board, &list);
    std::uint64_t nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        if (leaves_king_in_check(board, list.moves[i]))
            continue;
        if (depth == 1) {
            ++nodes;
            continue;
        }
        Board next = board;
        make_move(&next, list.moves[i]);
        nodes += perft_below(next, depth - 1);
    }
    return nodes;
}

// The rest of an en passant capture (the pawn taken beside) or of
// castling (the rook's move), on the board of `side`'s move.
void make_special_part(Board *board, const ChessMove &move, color side)
{
    std::uint64_t(&own)[7] = board->pieces[side];
    std::uint64_t(&theirs)[7] = board->pieces[opponent(side)];
    if (move.en_passant) {
        int taken = make_square(file_of(move.to), rank_of(move.from));
        board->square[taken] = 0;
        theirs[pawn] &= ~bit_of(taken);
        theirs[no_piece] &= ~bit_of(taken);
    }
    if (move.castling) {
        int rank_base = make_square(0, rank_of(move.from));
        bool short_side = file_of(move.to) == 6;
        int rook_from = rank_base + (short_side ? 7 : 0);
        int rook_to = rank_base + (short_side ? 5 : 3);
        board->square[rook_to] = board->square[rook_from];
        board->square[rook_from] = 0;
        std::uint64_t rook_bits = bit_of(rook_from) | bit_of(rook_to);
        own[rook] ^= rook_bits;
        own[no_piece] ^= rook_bits;
    }
}

} // namespace

std::uint64_t pieces_reaching(const Board &board, int to, int piece)
{
    int type = std::abs(piece);
    std::uint64_t candidates = board.pieces[piece > 0 ? white : black][type];
    if (type == knight)
        return candidates & line_tables.knight[to];
    candidates &= (type == bishop ? 0 : line_tables.rook_lines[to]) |
                  (type == rook ? 0 : line_tables.bishop_lines[to]);
    std::uint64_t reaching = 0;
    for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
        int at = lowest_square(left);
        if (clear_between(board.occupied, to, at, direction_between(to, at)))
            reaching |= bit_of(at);
    }
    return reaching;
}

void place_piece_bits(Board *board)
{
    for (auto &side : board->pieces)
        for (std::uint64_t &bits : side)
            bits = 0;
    for (int square = 0; square < 64; ++square) {
        int piece = board->square[square];
        if (piece == 0)
            continue;
        color side = piece > 0 ? white : black;
        board->pieces[side][std::abs(piece)] |= bit_of(square);
        board->pieces[side][no_piece] |= bit_of(square);
    }
    board->occupied = board->pieces[white][no_piece] | board->pieces[black][no_piece];
}

void set_start_position(Board *board)
{
    static const Board start = [] {
        Board position;
        const piece_type back_rank[8] = {rook, knight, bishop, queen, king, bishop, knight, rook};
        for (int file = 0; file < 8; ++file) {
            position.square[make_square(file, 0)] = static_cast<std::int8_t>(back_rank[file]);
            position.square[make_square(file, 1)] = pawn;
            position.square[make_square(file, 6)] = -pawn;
            position.square[make_square(file, 7)] = static_cast<std::int8_t>(-back_rank[file]);
        }
        position.castling = white_short | white_long | black_short | black_long;
        position.king[white] = make_square(4, 0);
        position.king[black] = make_square(4, 7);
        place_piece_bits(&position);
        return position;
    }();
    *board = start;
}

namespace {

bool square_attacked(const Board &board, int square, color by)
{
    return attacked_through(board, square, by, board.occupied, ~std::uint64_t{0});
}

} // namespace

bool in_check(const Board &board, color side)
{
    return board.king[side] >= 0 && square_attacked(board, board.king[side], opponent(side));
}

namespace {

void generate_piece_moves(const Board &board, int from, MoveList *list)
{
    if (!belongs_to(board, from, board.side))
        return;
    const SquareLists &lists = square_lists();
    switch (type_at(board, from)) {
    case pawn: generate_pawn_moves(board, from, list); break;
    case knight:
        generate_steps(board, from, lists.knight[from], lists.knight_count[from], list);
        break;
    case bishop: generate_slides(board, from, bishop_directions_begin, list); break;
    case rook: generate_slides(board, from, rook_directions_begin, list); break;
    case queen:
        generate_slides(board, from, rook_directions_begin, list);
        generate_slides(board, from, bishop_directions_begin, list);
        break;
    case king:
        generate_steps(board, from, lists.king[from], lists.king_count[from], list);
        generate_castling(board, from, list);
        break;
    case no_piece: break;
    }
}

} // namespace

void generate_moves(const Board &board, MoveList *list)
{
    for (int from = 0; from < 64; ++from)
        generate_piece_moves(board, from, list);
}

void make_move(Board *board, const ChessMove &played)
{
    // The move and the board's facts are read into locals first, and the
    // squares (bytes, which may alias anything) written last, so that the
    // compiler need not read them all again after each store.
    const ChessMove move = played;
    const color side = board->side;
    const color other = opponent(side);
    const std::int8_t piece = board->square[move.from];
    const int type = piece < 0 ? -piece : piece;
    const std::int8_t taken = board->square[move.to];
    const int taken_type = taken < 0 ? -taken : taken;
    const int placed_type = move.promotion != no_piece ? move.promotion : type;
    const std::uint64_t from_bit = bit_of(move.from), to_bit = bit_of(move.to);
    std::uint64_t(&own)[7] = board->pieces[side];
    std::uint64_t(&theirs)[7] = board->pieces[other];
    // Each set of bits is read and written once: two changes of one word
    // in memory, one after the other, would each wait for the last.
    if (placed_type == type) {
        own[type] ^= from_bit | to_bit;
    } else {
        own[type] &= ~from_bit;
        own[placed_type] |= to_bit;
    }
    std::uint64_t own_all = own[no_piece] ^ (from_bit | to_bit);
    own[no_piece] = own_all;
    std::uint64_t their_all = theirs[no_piece];
    if (taken_type != 0) {
        theirs[taken_type] &= ~to_bit;
        their_all &= ~to_bit;
        theirs[no_piece] = their_all;
    }
    if (move.en_passant | move.castling) {
        make_special_part(board, move, side);
        own_all = own[no_piece];
        their_all = theirs[no_piece];
    }
    board->occupied = own_all | their_all;
    if (type == king)
        board->king[side] = move.to;
    board->en_passant =
        type == pawn && std::abs(move.to - move.from) == 16 ? (move.from + move.to) / 2 : -1;
    board->castling &= castling_kept.kept[move.from] & castling_kept.kept[move.to];
    board->side = other;
    board->square[move.from] = 0;
    board->square[move.to] = static_cast<std::int8_t>(side == white ? placed_type : -placed_type);
}

std::vector<ChessMove> legal_moves(const Board &board)
{
    MoveList list;
    generate_moves(board, &list);
    std::vector<ChessMove> moves;
    for (int i = 0; i < list.count; ++i)
        if (!leaves_king_in_check(board, list.moves[i]))
            moves.push_back(list.moves[i]);
    return moves;
}

bool leaves_king_in_check(const Board &board, const ChessMove &move)
{
    Board next = board;
    make_move(&next, move);
    return in_check(next, board.side);
}

bool gives_check(const Board &after, const ChessMove &move)
{
    color checked = after.side;
    color mover = opponent(checked);
    int king_square = after.king[checked];
    if (king_square < 0)
        return false;
    if (move.castling || move.en_passant)
        return in_check(after, checked);
    // The piece on its new square.
    const std::uint64_t *own = after.pieces[mover];
    std::uint64_t to_bit = bit_of(move.to);
    if ((own[pawn] & to_bit) != 0) {
        if ((line_tables.pawn_from[mover][king_square] & to_bit) != 0)
            return true;
    } else if ((own[knight] & to_bit) != 0) {
        if ((line_tables.knight[king_square] & to_bit) != 0)
            return true;
    } else if ((own[king] & to_bit) == 0) {
        int direction = direction_between(king_square, move.to);
        if (direction >= 0 && (sliders_along(after, mover, direction) & to_bit) != 0 &&
            clear_between(after.occupied, king_square, move.to, direction))
            return true;
    }
    // A line it opened: a slider of the mover's behind the square it left.
    int direction = direction_between(king_square, move.from);
    if (direction < 0)
        return false;
    std::uint64_t sliders = sliders_along(after, mover, direction) & ~to_bit;
    if ((line_tables.ray[king_square][direction] & sliders) == 0)
        return false;
    int behind = first_occupied(after, king_square, direction);
    return behind >= 0 && (sliders & bit_of(behind)) != 0;
}

bool may_expose_king(const Board &board, const ChessMove &move)
{
    int king_square = board.king[board.side];
    if (king_square < 0 || move.from == king_square || move.en_passant)
        return true;
    // Only a pinned piece can: the first piece from the king on a line
    // through it, with an enemy slider of that line right behind it.
    int direction = direction_between(king_square, move.from);
    if (direction < 0)
        return false;
    std::uint64_t sliders = sliders_along(board, opponent(board.side), direction);
    if ((line_tables.ray[king_square][direction] & sliders) == 0 ||
        !clear_between(board.occupied, king_square, move.from, direction))
        return false;
    int behind = first_occupied(board, move.from, direction);
    return behind >= 0 && (sliders & bit_of(behind)) != 0;
}

bool en_passant_capture_legal(const Board &board)
{
    if (board.en_passant < 0)
        return false;
    int pawn_piece = colored_piece(board.side, pawn);
    int from_rank = rank_of(board.en_passant) + (board.side == white ? -1 : 1);
    for (int df : {-1, 1}) {
        int file = file_of(board.en_passant) + df;
        if (file < 0 || file > 7 || from_rank < 0 || from_rank > 7)
            continue;
        int from = make_square(file, from_rank);
        if (board.square[from] != pawn_piece)
            continue;
        ChessMove move{};
        move.from = from;
        move.to = board.en_passant;
        move.en_passant = true;
        if (!leaves_king_in_check(board, move))
            return true;
    }
    return false;
}

std::uint64_t perft(const Board &board, int depth)
{
    return depth <= 0 ? 1 : perft_below(board, depth);
}

namespace {

// Whether a knight, bishop, rook or queen on `from` moves to `to` by its
// pattern, through empty squares (what is on `to` aside).
bool piece_reaches(const Board &board, int from, int to, piece_type type)
{
    int files = std::abs(file_of(to) - file_of(from));
    int ranks = std::abs(rank_of(to) - rank_of(from));
    if (type == knight)
        return (files == 1 && ranks == 2) || (files == 2 && ranks == 1);
    int direction = direction_between(from, to);
    if (direction < 0)
        return false;
    bool diagonal = direction >= bishop_directions_begin;
    if (diagonal ? type == rook : type == bishop)
        return false;
    return clear_between(board.occupied, from, to, direction);
}

} // namespace

move_problem check_move(const Board &board, int from, int to, piece_type promotion, ChessMove *move,
                        bool not_in_check)
{
    if (!belongs_to(board, from, board.side))
        return move_no_piece;
    piece_type type = type_at(board, from);
    if (type != pawn && type != king) {
        // Looked at directly: no list of the piece's moves is needed.
        if (belongs_to(board, to, board.side) || !piece_reaches(board, from, to, type))
            return move_cannot_move_so;
        ChessMove candidate{};
        candidate.from = from;
        candidate.to = to;
        if ((!not_in_check || may_expose_king(board, candidate)) &&
            leaves_king_in_check(board, candidate))
            return move_leaves_king_in_check;
        *move = candidate;
        return move_legal;
    }
    if (type == king && (line_tables.king[from] & bit_of(to)) != 0) {
        // A king's step, looked at directly too.
        if (belongs_to(board, to, board.side))
            return move_cannot_move_so;
        if (king_step_attacked(board, from, to))
            return move_leaves_king_in_check;
        *move = ChessMove{};
        move->from = from;
        move->to = to;
        return move_legal;
    }
    MoveList list;
    generate_piece_moves(board, from, &list);
    piece_type wanted = promotion == no_piece ? queen : promotion;
    for (int i = 0; i < list.count; ++i) {
        const ChessMove &candidate = list.moves[i];
        if (candidate.to != to ||
            (candidate.promotion != no_piece && candidate.promotion != wanted))
            continue;
        if ((!not_in_check || may_expose_king(board, candidate)) &&
            leaves_king_in_check(board, candidate))
            return move_leaves_king_in_check;
        *move = candidate;
        return move_legal;
    }
    // A king's move two files along its first rank is castling, which the
    // list holds only when legal: say what stops it.
    for (const CastlingRule &rule : castling_rules)
        if (rule.king_from == from && rule.king_to == to &&
            board.square[from] == colored_piece(board.side, king))
            return castling_problem(board, rule);
    return move_cannot_move_so;
}

unsigned castling_right_used(int from, int to)
{
    for (const CastlingRule &rule : castling_rules)
        if (rule.king_from == from && rule.king_to == to)
            return rule.right;
    return 0;
}

bool has_legal_move(const Board &board)
{
    // Piece by piece, the king first: most positions have a legal move
    // among the first few tried.
    int king_square = board.king[board.side];
    for (int step = -1; step < 64; ++step) {
        int from = step < 0 ? king_square : step;
        if (from < 0 || (step >= 0 && from == king_square))
            continue;
        MoveList list;
        generate_piece_moves(board, from, &list);
        for (int i = 0; i < list.count; ++i)
            if (!leaves_king_in_check(board, list.moves[i]))
                return true;
    }
    return false;
}

ChessMove known_move(const Board &board, int from, int to, piece_type promotion)
{
    ChessMove move{};
    move.from = from;
    move.to = to;
    move.promotion = promotion;
    piece_type type = type_at(board, from);
    move.castling = type == king && std::abs(file_of(from) - file_of(to)) == 2;
    move.en_passant = type == pawn && file_of(from) != file_of(to) && board.square[to] == 0;
    return move;
}
