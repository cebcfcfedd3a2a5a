#include "book_openings.h"

#include "book_reader.h"

namespace {

// The promotion letter a token names after its squares (e7e8q, e7e8=Q),
// for a move from the rank before the last to the last; 0 for none.
char promotion_letter(const TokenInfo &token, move_word word)
{
    int from_rank = (word >> 8) / 8, to_rank = (word & 0xFF) / 8;
    bool promotes = (from_rank == 6 && to_rank == 7) || (from_rank == 1 && to_rank == 0);
    if (!promotes || token.folded_length < 5)
        return 0;
    std::size_t at = token.folded[4] == '=' ? 5 : 4;
    if (at >= token.folded_length || at >= token_head_size)
        return 0;
    char letter = static_cast<char>(token.folded[at]);
    return letter == 'q' || letter == 'r' || letter == 'b' || letter == 'n' ? letter : 0;
}

} // namespace

bool read_book_openings(std::FILE *file, std::vector<StoredOpening> *openings)
{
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
            opening.promotions += promotion_letter(token, word);
            side = next_side[side];
        } else if (result == 0) {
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
        keys.push_back(static_cast<move_key>(((word >> 8) << 6) | (word & 0x3F)));
    }
    return keys;
}
