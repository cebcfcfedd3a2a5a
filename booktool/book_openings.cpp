/*
 * Turns a text book or an image into lists of move words and replays them on a board. Both sources
 * end up as PlacedOpening records whose promotions string has one character per word, since
 * replay_opening indexes the two together. A book keeps the letters its tokens name, while an
 * image's openings get zeros. Replaying stops at the first word that is 0 or fails check_move.
 */
#include "book_openings.h"

#include <utility>

#include "book_reader.h"
#include "cli.h"
#include "image_dump.h"

namespace {

// The promotion letter a token names after its squares (e7e8q, e7e8=Q),
// for a move from the rank before the last to the last; 0 for none.
char promotion_letter(const TokenInfo &token, move_word word)
{
    // The high byte is the from square and the low byte the to square, eight to a rank: 0x343C is
    // 52 to 60, rank 6 to rank 7.
    int from_rank = (word >> 8) / 8, to_rank = (word & 0xFF) / 8;
    bool promotes = (from_rank == 6 && to_rank == 7) || (from_rank == 1 && to_rank == 0);
    if (!promotes || token.folded_length < 5)
        return 0;
    std::size_t at = token.folded[4] == '=' ? 5 : 4;
    // A token can be longer than the head kept in folded, so both limits apply.
    if (at >= token.folded_length || at >= token_head_size)
        return 0;
    char letter = static_cast<char>(token.folded[at]);
    return letter == 'q' || letter == 'r' || letter == 'b' || letter == 'n' ? letter : 0;
}

} // namespace

bool read_book_openings(std::FILE *file, std::vector<StoredOpening> *openings)
{
    // Being static, the buffer is shared by all calls, so two reads must not overlap.
    static unsigned char buffer[book_buffer_size];
    BookStream stream;
    open_book_file(stream, file, buffer, sizeof buffer);
    init_square_table();
    TokenInfo token;
    side_t side = side_white;
    StoredOpening opening;
    for (;;) {
        move_word word = 0;
        int result = read_book_token(stream, &word, side, &token);
        if (result == 1) {
            if (opening.words.empty()) {
                opening.line = token.line;
                opening.column = token.column;
            }
            opening.words.push_back(word);
            // Appended even when 0, to keep promotions as long as words.
            opening.promotions += promotion_letter(token, word);
            side = next_side[side];
        } else if (result == 0) {
            // Only a result of 0 stores an opening; one without moves is skipped.
            if (!opening.words.empty())
                openings->push_back(opening);
            opening.words.clear();
            opening.promotions.clear();
            side = side_white;
        } else {
            return !stream.read_failed;
        }
    }
}

std::vector<move_key> run_keys(const std::vector<move_word> &words)
{
    std::vector<move_key> keys;
    for (move_word word : words) {
        if (word == 0)
            break;
        // Packs from and to into six bits each: 0x0C1C, 12 to 28, gives 12 * 64 + 28 = 796.
        keys.push_back(static_cast<move_key>(((word >> 8) << 6) | (word & 0x3F)));
    }
    return keys;
}

bool load_placed_openings(const std::string &path, bool image, std::vector<PlacedOpening> *openings,
                          std::size_t *size)
{
    Input input = input_named(path);
    unique_file owned;
    std::FILE *file = open_input(input, &owned);
    if (file == nullptr) {
        say_cannot_read(input);
        return false;
    }
    if (!image) {
        std::vector<StoredOpening> stored;
        if (!read_book_openings(file, &stored)) {
            say_cannot_read(input);
            return false;
        }
        for (StoredOpening &opening : stored)
            openings->push_back({input.name + ":" + std::to_string(opening.line),
                                 std::move(opening.words), std::move(opening.promotions)});
        return true;
    }
    std::vector<unsigned char> data;
    if (!read_rest(file, &data)) {
        say_cannot_read(input);
        return false;
    }
    // Set before parsing, so a bad image still reports its size; a text book leaves it untouched.
    if (size != nullptr)
        *size = data.size();
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(data.data(), data.size(), &runs, &fault) == image_bad) {
        say_bad_image(input, fault.offset, fault.text);
        return false;
    }
    std::size_t number = 0;
    // The runs lie in reverse book order, so #1 is the last one parsed.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        openings->push_back(
            {input.name + "#" + std::to_string(++number), *run, std::string(run->size(), '\0')});
    return true;
}

piece_type promotion_of(char letter)
{
    return letter == 'n' ? knight : letter == 'b' ? bishop : letter == 'r' ? rook : no_piece;
}

std::size_t replay_opening(const PlacedOpening &opening, std::vector<ChessMove> *moves,
                           Board *board)
{
    set_start_position(board);
    moves->clear();
    bool in_check_now = false;
    for (std::size_t ply = 0; ply < opening.words.size(); ++ply) {
        move_word word = opening.words[ply];
        piece_type promotion = promotion_of(opening.promotions[ply]);
        ChessMove move{};
        // The flag is true when the side to move is not in check, as at the start.
        if (word == 0 || check_move(*board, word >> 8, word & 0xFF, promotion, &move,
                                    !in_check_now) != move_legal)
            return ply;
        make_move(board, move);
        // Needs the board after the move; the answer serves the next ply's check_move.
        in_check_now = gives_check(*board, move);
        moves->push_back(move);
    }
    return opening.words.size();
}
