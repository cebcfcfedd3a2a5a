#include "booktool/lib/book/openings.h"

#include <utility>

#include "booktool/lib/base/files.h"
#include "src/book_reader.h"

namespace {

// The promotion letter the reader found after a token's squares (e7e8q,
// e7e8=Q), kept for a move from the rank before the last to the last,
// the only one it can be meant for; 0 for none.
char promotion_letter(const TokenInfo &token, move_word word)
{
    int from_rank = word_from(word) / 8, to_rank = word_to(word) / 8;
    bool promotes = (from_rank == 6 && to_rank == 7) || (from_rank == 1 && to_rank == 0);
    return promotes && token.tail == tail_promotion ? token.promotion : 0;
}

} // namespace

std::string text_between(const unsigned char *data, std::size_t begin, std::size_t end)
{
    std::string text;
    for (std::size_t at = begin; at < end; ++at) {
        if (data[at] == '\r' && ++at == end)
            break;
        text += static_cast<char>(data[at]);
    }
    return text;
}

std::string opening_name(const Opening &opening)
{
    const std::string &line = opening.closing;
    if (line.empty() || line[0] != '!')
        return "";
    std::size_t first = line.find_first_not_of(" \t", 1);
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

bool read_book_openings(std::FILE *file, const std::string &name, std::vector<Opening> *openings)
{
    std::vector<unsigned char> data;
    if (!read_rest(file, &data))
        return false;
    read_book_openings(data.data(), data.size(), name, openings);
    return true;
}

void read_book_openings(const unsigned char *data, std::size_t size, const std::string &name,
                        std::vector<Opening> *openings, std::vector<OpeningBytes> *bytes,
                        std::vector<std::vector<std::string>> *move_places)
{
    BookStream stream;
    open_book_memory(stream, data, size);
    std::vector<std::string> places;
    OpeningBytes at;
    TokenInfo token;
    side_t side = side_white;
    Opening opening;
    for (;;) {
        move_word word = 0;
        int result = read_book_token(stream, &word, side, &token);
        if (result == 1) {
            if (opening.words.empty()) {
                opening.line = token.line;
                opening.column = token.column;
                at.first_move = token.offset;
            }
            opening.words.push_back(word);
            opening.promotions += promotion_letter(token, word);
            if (move_places != nullptr)
                places.push_back(name + ":" + std::to_string(token.line) + ":" +
                                 std::to_string(token.column));
            side = next_side[side];
        } else if (result == 0) {
            if (!opening.words.empty()) {
                opening.place = name + ":" + std::to_string(opening.line);
                opening.closing = text_between(data, token.offset, token.line_end_offset);
                openings->push_back(opening);
                at.close = token.offset;
                at.line_end = token.line_end_offset;
                if (bytes != nullptr)
                    bytes->push_back(at);
                if (move_places != nullptr)
                    move_places->push_back(std::move(places));
            }
            places.clear();
            opening.words.clear();
            opening.promotions.clear();
            side = side_white;
        } else {
            return;
        }
    }
}

void add_image_openings(const std::vector<image_run> &runs, const std::string &name,
                        std::vector<Opening> *openings)
{
    std::size_t number = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        Opening opening;
        opening.place = name + "#" + std::to_string(++number);
        opening.words = *run;
        opening.promotions.assign(run->size(), '\0');
        openings->push_back(std::move(opening));
    }
}

void read_openings(const unsigned char *data, std::size_t size, bool image, const std::string &name,
                   std::vector<Opening> *openings)
{
    if (!image) {
        read_book_openings(data, size, name, openings);
        return;
    }
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(data, size, &runs, &fault) != image_bad)
        add_image_openings(runs, name, openings);
}

piece_type promotion_of(char letter)
{
    piece_type piece = promotion_piece(letter);
    return piece == queen ? no_piece : piece;
}

Replayed replay_opening(const Opening &opening, std::size_t max_plies)
{
    Replayed replayed;
    set_start_position(&replayed.board);
    bool in_check_now = false;
    for (std::size_t ply = 0; ply < opening.words.size() && ply < max_plies; ++ply) {
        move_word word = opening.words[ply];
        ChessMove move{};
        if (word == 0 ||
            check_move(replayed.board, word_from(word), word_to(word),
                       promotion_of(opening.promotions[ply]), &move, !in_check_now) != move_legal) {
            replayed.legal = false;
            replayed.illegal_ply = ply;
            return replayed;
        }
        make_move(&replayed.board, move);
        in_check_now = gives_check(replayed.board, move);
        replayed.moves.push_back(move);
    }
    return replayed;
}
