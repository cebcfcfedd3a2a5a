#include "tests/support/book_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "booktool/lib/book/book_text.h"
#include "booktool/lib/base/diagnostics.h"
#include "booktool/lib/book/image.h"
#include "chess/board.h"
#include "chess/notation.h"
#include "chess/san.h"
#include "src/book_writer.h"

bytes from_hex(const std::string &hex)
{
    bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    // Counted after the spaces are gone, so a space may also split a pair: "0 00 2" reads as 00
    // 02.
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits: " + hex);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const bytes &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i != 0)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bytes to_bytes(const std::string &text)
{
    return bytes(text.begin(), text.end());
}

namespace {

// The book in a block of exactly its size, so that a read past its end
// shows under the sanitizers.
std::unique_ptr<unsigned char[]> exact_copy(const bytes &book)
{
    // For an empty book this is a block of no bytes: its pointer is not null, but nothing may be
    // read through it.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[book.size()]);
    std::copy(book.begin(), book.end(), copy.get());
    return copy;
}

} // namespace

read_status convert_in_memory(const bytes &book, bytes *image)
{
    std::unique_ptr<unsigned char[]> exact = exact_copy(book);
    BookStream stream;
    open_book_memory(stream, exact.get(), book.size());
    read_status status = read_book_stream(stream);

    char *buffer = nullptr;
    std::size_t size = 0;
    // The C library sets buffer and size when the stream is flushed or closed, so they are read
    // only after close_book_image.
    std::FILE *sink = open_memstream(&buffer, &size);
    if (sink == nullptr)
        throw std::runtime_error("open_memstream failed");
    int written = write_book_image(sink, opening_count, opening_list);
    // Closed before either result is judged, so that a failed write does not skip the closing.
    int closed = close_book_image(sink);
    if (written != 0 || closed != 0)
        throw std::runtime_error("writing to memory failed");
    image->assign(buffer, buffer + size);
    // open_memstream takes its buffer from malloc, and the caller has to free it.
    std::free(buffer);
    return status;
}

std::vector<std::vector<move_word>> stored_runs()
{
    std::vector<std::vector<move_word>> runs;
    for (const OpeningNode *node = opening_list; node; node = node->next.get()) {
        // Added before the words are looked at, so an opening whose first word is 0 still counts
        // as an empty run.
        runs.emplace_back();
        for (const move_word *move = node->moves.get(); *move != 0; ++move)
            runs.back().push_back(*move);
    }
    return runs;
}

std::string image_fault(const bytes &image)
{
    if (image.size() < 2)
        return "image shorter than its count word";
    // The count word is signed, high byte first: FF FF is 65535, which the cast turns into -1.
    int count = static_cast<std::int16_t>((image[0] << 8) | image[1]);
    if (count != opening_count)
        return "count word " + std::to_string(count) + ", stored " + std::to_string(opening_count);
    std::vector<std::vector<move_word>> runs = stored_runs();
    // A count of -1 goes with no stored runs at all. It is handled apart because the cast to
    // size_t would make a huge number of it.
    if (count == -1 ? !runs.empty() : static_cast<std::size_t>(count) != runs.size())
        return "count word does not match the stored openings";
    std::size_t at = 2;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<move_word> run = runs[r];
        // With the closing 0 added, the loop checks the end of a run like any other word, and an
        // empty run is still compared with its one 0 word.
        run.push_back(0);
        for (move_word expected : run) {
            if (at + 2 > image.size())
                return "image ends inside run " + std::to_string(r);
            // Each byte of a word is one square. Checked before the comparison, so that a byte out
            // of range is named as such and not just as a difference.
            if (image[at] > 63 || image[at + 1] > 63)
                return "square byte above 63 at offset " + std::to_string(at);
            move_word word = static_cast<move_word>((image[at] << 8) | image[at + 1]);
            if (word != expected)
                return "run " + std::to_string(r) + " differs at offset " + std::to_string(at);
            at += 2;
        }
    }
    // Every expected word was found, so `at` is where the image should end: two bytes for the
    // count and two for each word, closing zeros included.
    if (at != image.size())
        return "bytes after the last run at offset " + std::to_string(at);
    return "";
}

namespace {

// Every fact of a token, for comparing two readings of it.
std::string token_facts(int result, move_word word, const TokenInfo &info)
{
    // The word means something only with result 1; otherwise 0 is shown in its place, in line with
    // the comparison that leads here.
    std::string out = std::to_string(result) + " " + std::to_string(result == 1 ? word : 0);
    for (std::size_t value : {info.offset, info.line, info.column, info.spaces_before, info.length,
                              info.folded_length, info.delimiter_offset, info.delimiter_column})
        out += " " + std::to_string(value);
    out += std::string(info.head, info.head + token_head_size);
    out += std::string(info.folded, info.folded + token_head_size);
    for (int value :
         {static_cast<int>(info.first_on_line), static_cast<int>(info.reading),
          static_cast<int>(info.tab_inside), static_cast<int>(info.carriage_return_inside),
          info.delimiter, static_cast<int>(info.rest_dropped),
          static_cast<int>(info.ended_by_ctrl_z), static_cast<int>(info.castling),
          static_cast<int>(info.tail), static_cast<int>(info.promotion)})
        out += " " + std::to_string(value);
    return out;
}

// Compares field by field, so that the loop over tokens builds no strings while all agrees. The
// head and folded arrays are compared whole, bytes past the token's length included. A field added
// to TokenInfo has to be added here, or a difference in it goes unseen, and in token_facts, or the
// message shows two equal readings.
bool same_facts(const TokenInfo &a, const TokenInfo &b)
{
    return a.offset == b.offset && a.line == b.line && a.column == b.column &&
           a.spaces_before == b.spaces_before && a.first_on_line == b.first_on_line &&
           a.length == b.length && std::memcmp(a.head, b.head, sizeof a.head) == 0 &&
           std::memcmp(a.folded, b.folded, sizeof a.folded) == 0 &&
           a.folded_length == b.folded_length && a.reading == b.reading &&
           a.tab_inside == b.tab_inside && a.carriage_return_inside == b.carriage_return_inside &&
           a.delimiter == b.delimiter && a.rest_dropped == b.rest_dropped &&
           a.delimiter_offset == b.delimiter_offset && a.delimiter_column == b.delimiter_column &&
           a.ended_by_ctrl_z == b.ended_by_ctrl_z && a.castling == b.castling && a.tail == b.tail &&
           a.promotion == b.promotion;
}

// A stdio stream over `data`, which must outlive it; null for no bytes,
// which fmemopen does not take everywhere.
std::FILE *open_bytes(unsigned char *data, std::size_t size)
{
    return size == 0 ? nullptr : fmemopen(data, size, "rb");
}

constexpr std::size_t tiny_buffer_size = 4;

} // namespace

std::string token_path_difference(const bytes &book)
{
    // open_bytes gives null for an empty book, which would be reported below as a failure of
    // fmemopen.
    if (book.empty())
        return "";
    std::unique_ptr<unsigned char[]> exact = exact_copy(book);
    std::FILE *file = open_bytes(exact.get(), book.size());
    if (file == nullptr)
        return "fmemopen failed";
    unsigned char tiny[tiny_buffer_size];
    BookStream fast;
    BookStream general;
    open_book_memory(fast, exact.get(), book.size());
    open_book_file(general, file, tiny, sizeof tiny);
    // Stands unless the loop below reaches the end of data or finds a difference.
    std::string difference = "no end of data";
    side_t side = side_white;
    // Bounds the calls, so that a reader that stops moving forward gives a fault and not an
    // endless loop: a book of 3 bytes gets at most 5 calls, tokens 0 to 4.
    for (std::size_t token = 0; token <= book.size() + 1; ++token) {
        TokenInfo fast_info;
        TokenInfo general_info;
        move_word fast_word = 0;
        move_word general_word = 0;
        int fast_result = read_book_token(fast, &fast_word, side, &fast_info);
        int general_result = read_book_token(general, &general_word, side, &general_info);
        if (fast_result != general_result || (fast_result == 1 && fast_word != general_word) ||
            !same_facts(fast_info, general_info)) {
            // Only a failure pays for the text.
            difference = "token " + std::to_string(token) + ": ";
            difference += token_facts(fast_result, fast_word, fast_info);
            difference += " / ";
            difference += token_facts(general_result, general_word, general_info);
            break;
        }
        // Both readers gave -1 here, since differing results have already left the loop.
        if (fast_result == -1) {
            difference = "";
            break;
        }
        // The side to move is an input of read_book_token. It changes after each move and goes
        // back to white after anything else, as in reference_image.
        side = fast_result == 1 ? next_side[side] : side_white;
    }
    if (difference.empty()) {
        // The whole book: the converter's loop with and without its shortcut.
        std::rewind(file);
        // Opened anew after the rewind: the token loop has used up both streams, and the whole
        // read must start from the first byte.
        open_book_file(general, file, tiny, sizeof tiny);
        read_status general_status = read_book_stream(general);
        // Copied out now, because the second read below puts its own openings into opening_list.
        std::vector<std::vector<move_word>> general_runs = stored_runs();
        open_book_memory(fast, exact.get(), book.size());
        read_status fast_status = read_book_stream(fast);
        if (fast_status != general_status || stored_runs() != general_runs)
            difference = "read_book_stream differs with and without the shortcut";
    }
    // The loop leaves by break and never by return, so the file is closed whichever way the
    // comparison went.
    std::fclose(file);
    return difference;
}

bytes reference_image(const bytes &book, read_status *status)
{
    std::unique_ptr<unsigned char[]> exact = exact_copy(book);
    BookStream stream;
    open_book_memory(stream, exact.get(), book.size());

    std::vector<std::vector<move_word>> openings; // book order
    std::vector<move_word> moves;
    side_t side = side_white;
    for (;;) {
        move_word word = 0;
        int result = read_book_token(stream, &word, side);
        // Moves not yet closed by another token when the data ends are dropped: only the branch
        // below stores an opening.
        if (result == -1)
            break;
        if (result == 1) {
            moves.push_back(word);
            side = next_side[side];
        } else if (!moves.empty()) {
            // Reached with moves in hand only, so tokens that are not moves, one after another,
            // make no empty openings: two moves and then two such tokens give one opening of two
            // moves.
            openings.push_back(moves);
            moves.clear();
            side = side_white;
        }
    }
    *status =
        openings.size() > static_cast<std::size_t>(opening_count_max) ? read_too_many : read_ok;
    if (*status != read_ok)
        return {};
    // The count goes high byte first: 300 openings give 01 2C.
    bytes image = {static_cast<unsigned char>(openings.size() >> 8),
                   static_cast<unsigned char>(openings.size() & 0xFF)};
    // The book is read oldest first, but the image holds the newest opening first.
    for (auto opening = openings.rbegin(); opening != openings.rend(); ++opening) {
        for (move_word move : *opening) {
            // A 0 word inside an opening ends its run in the image. One that starts with 0 leaves
            // just the closing 0 below, yet is still in the count.
            if (move == 0)
                break;
            image.push_back(static_cast<unsigned char>(move >> 8));
            image.push_back(static_cast<unsigned char>(move & 0xFF));
        }
        image.push_back(0);
        image.push_back(0);
    }
    return image;
}

std::string many_openings(int n)
{
    std::string book;
    for (int i = 0; i < n; ++i) {
        // The letter runs fastest and the digit steps once every 8: i = 10 gives 10 % 8 = 2, 'c',
        // and 10 / 8 % 8 = 1, '2', so the move is c2h8. From i = 64 on the squares come round
        // again.
        book += static_cast<char>('a' + i % 8);
        book += static_cast<char>('1' + i / 8 % 8);
        book += "h8\n!\n";
    }
    return book;
}

std::string round_trip_fault(const bytes &image)
{
    std::vector<image_run> runs;
    ImageFault fault;
    if (parse_book_image(image.data(), image.size(), &runs, &fault) != image_ok)
        return "image not accepted: " + fault.text;
    bytes again;
    // The reader's status is not looked at, as the comparison of the images decides. This read
    // also replaces the openings an earlier conversion left in opening_list.
    convert_in_memory(to_bytes(book_text_of_runs(runs)), &again);
    return again == image ? "" : "images differ: " + to_hex(image) + " / " + to_hex(again);
}

namespace {

std::string line_text(const std::vector<ChessMove> &moves)
{
    std::string text;
    for (const ChessMove &move : moves)
        text += (text.empty() ? "" : " ") + coordinate_text(move);
    return text;
}

void read_games(PgnLexer &lexer, const PgnReadOptions &options, std::vector<PgnGame> *games)
{
    PgnGameReader reader(lexer, options);
    PgnGame game;
    while (reader.next(&game))
        games->push_back(game);
}

std::vector<PgnGame> games_of(const bytes &pgn, const PgnReadOptions &options,
                              std::size_t block_size)
{
    std::vector<PgnGame> games;
    std::unique_ptr<unsigned char[]> exact = exact_copy(pgn);
    // Empty input is read from memory whatever the block size, since open_bytes has no stream for
    // it and the null would be taken for a failure.
    if (block_size == 0 || pgn.empty()) {
        PgnLexer lexer(exact.get(), pgn.size());
        read_games(lexer, options, &games);
        return games;
    }
    std::FILE *file = open_bytes(exact.get(), pgn.size());
    if (file == nullptr)
        throw std::runtime_error("fmemopen failed");
    PgnLexer lexer(file, block_size);
    // All games are read before the file is closed and the copy of the input is freed, as the
    // lexer reads from them until then.
    read_games(lexer, options, &games);
    std::fclose(file);
    return games;
}

} // namespace

std::string pgn_games_text(const bytes &pgn, const PgnReadOptions &options, std::size_t block_size)
{
    std::string text;
    for (const PgnGame &game : games_of(pgn, options, block_size)) {
        text += "game " + std::to_string(game.number) + " at " + std::to_string(game.line) + ":" +
                std::to_string(game.column) + " result '" + game.result + "'\n";
        if (game.skipped)
            text += "  " + format_diagnostic("g", diagnostic_of(game.skip));
        for (const PgnPromotion &promotion : game.promotions)
            text += "  promotion " + promotion.shown + " at " + std::to_string(promotion.line) +
                    ":" + std::to_string(promotion.column) + "\n";
        std::vector<ChessMove> moves;
        for (std::size_t i = 0; i < game.lines.size(); ++i) {
            // Gives the line from the game's first move, so a variation is printed with the moves
            // that lead up to it.
            full_line(game.lines, i, &moves);
            text += "  " + std::to_string(game.lines[i].line) + ": " + line_text(moves) + "\n";
        }
        // The main line's length and first moves, kept beside the lines,
        // are the main line's: told only where they are not.
        std::size_t main_plies = game.lines.empty() ? 0 : game.lines[0].moves.size();
        // The lengths are compared first; if they differ, the moves are not looked at. Of the
        // moves, at most two are compared, and only one when the main line has a single ply.
        bool agrees = game.main_plies == main_plies;
        for (std::size_t ply = 0; agrees && ply < 2 && ply < main_plies; ++ply)
            agrees = game.opening[ply].from == game.lines[0].moves[ply].from &&
                     game.opening[ply].to == game.lines[0].moves[ply].to;
        if (!agrees)
            text += "  the main line's length or first moves kept beside it are not its own\n";
    }
    return text;
}

bytes with_line_ends(const bytes &pgn, const std::string &line_end)
{
    bytes out;
    for (std::size_t i = 0; i < pgn.size(); ++i) {
        // Only the carriage return is passed over; the line feed then writes the one line end for
        // both. "a\r\nb\rc\n" thus gets three line ends, while "\n\r" gets two.
        if (pgn[i] == '\r' && i + 1 < pgn.size() && pgn[i + 1] == '\n')
            continue; // the line feed after it ends the line
        if (pgn[i] == '\r' || pgn[i] == '\n')
            out.insert(out.end(), line_end.begin(), line_end.end());
        else
            out.push_back(pgn[i]);
    }
    return out;
}

std::string pgn_import_fault(const bytes &pgn, const PgnReadOptions &options)
{
    std::string book;
    std::vector<std::vector<move_word>> expected;
    for (const PgnGame &game : games_of(pgn, options, 0)) {
        std::vector<ChessMove> line_moves;
        for (std::size_t i = 0; i < game.lines.size(); ++i) {
            full_line(game.lines, i, &line_moves);
            Board board;
            // full_line gives the moves from the start of the game, so each line is replayed from
            // the start position and not from where it branches off.
            set_start_position(&board);
            std::vector<std::string> moves;
            std::vector<move_word> words;
            for (const ChessMove &move : line_moves) {
                ChessMove legal{};
                if (check_move(board, move.from, move.to, move.promotion, &legal) != move_legal)
                    return "game " + std::to_string(game.number) + ": illegal line " +
                           line_text(line_moves);
                // The board is moved on with the move as check_move filled it in, not with the one
                // taken from the game.
                make_move(&board, legal);
                moves.push_back(coordinate_text(move));
                // The word is made of the two squares alone, so the piece promoted to takes no
                // part in the comparison with the stored runs.
                words.push_back(make_move_word(static_cast<unsigned>(move.from),
                                               static_cast<unsigned>(move.to)));
            }
            // A line without moves is left out of the book and of `expected` alike, so that the
            // two lists stay in step.
            if (moves.empty())
                continue;
            append_opening(&book, moves, "game " + std::to_string(game.number));
            expected.push_back(words);
        }
    }
    bytes image;
    read_status status = convert_in_memory(to_bytes(book), &image);
    // The count word is a signed 16-bit number, 32767 at most. Only a book with more openings than
    // that may fail to convert.
    if (status != read_ok)
        return expected.size() > 32767 ? "" : "the written book does not convert";
    std::vector<std::vector<move_word>> runs = stored_runs();
    // stored_runs gives the newest opening first, whereas `expected` was filled in the order of
    // the book.
    std::reverse(runs.begin(), runs.end()); // into book order
    if (runs != expected)
        return "the converter does not read back the lines written";
    return "";
}
