#include "booktool/lib/check/token_findings.h"

#include <algorithm>

#include "booktool/lib/book/image.h"
#include "chess/notation.h"
#include "chess/san.h"

namespace {

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool is_suffix_char(int c)
{
    // Check, mate and annotation marks: +, #, !, ?, and tabs at the end.
    return c == '+' || c == '#' || c == '!' || c == '?' || c == '\t';
}

// The characters of a move token that decide its reading: as written, or
// as folded where the lenient notation read it.
struct MoveText {
    const unsigned char *chars = nullptr;
    std::size_t known = 0;  // how many of them the token info holds
    std::size_t length = 0; // of the whole token
};

MoveText move_text_of(const TokenInfo &token)
{
    bool lenient = token.reading == reading_lenient;
    MoveText text;
    text.chars = lenient ? token.folded : token.head;
    text.length = lenient ? token.folded_length : token.length;
    // The folded head lost the character that folding dropped.
    text.known = std::min(token.length, token_head_size) - (token.length - text.length);
    return text;
}

// What the converter drops after a move's squares, as a message shows it.
std::string dropped_tail(const TokenInfo &token)
{
    MoveText text = move_text_of(token);
    constexpr std::size_t at = 4;
    std::size_t shown = std::min(text.known - at, shown_token_size);
    return printable(text.chars + at, shown, text.length > at + shown);
}

// A token whose line ends in two carriage returns and a line feed (CR CR
// LF, as a file converted twice has them): the converter drops the first
// and reads the second as the token's last byte.
bool ends_in_doubled_carriage_return(const TokenInfo &token)
{
    return token.delimiter == '\n' && token.length >= 1 && token.length <= token_head_size &&
           token.head[token.length - 1] == '\r';
}

const char *castling_name(castling_reading kind)
{
    return kind == castling_long ? "long castling" : "short castling";
}

std::string castling_rule(castling_reading read, const TokenInfo &token)
{
    if (read == castling_long)
        return "an 'o' as fifth character makes any token long castling";
    if (castling_written(token) == castling_long)
        return "only a lower-case 'o' as fifth character makes long castling";
    return "any token that starts with 'o' is short castling";
}

} // namespace

castling_reading castling_written(const TokenInfo &token)
{
    std::string folded;
    std::size_t known = std::min(token.length, token_head_size);
    if (token.length > known)
        return castling_none;
    for (std::size_t i = 0; i < known; ++i) {
        int c = lower(token.head[i]);
        folded += static_cast<char>(c == '0' ? 'o' : c);
    }
    while (!folded.empty() && is_suffix_char(folded.back()))
        folded.pop_back();
    if (folded == "o-o")
        return castling_short;
    if (folded == "o-o-o")
        return castling_long;
    return castling_none;
}

std::string printable_token(const TokenInfo &token)
{
    std::size_t shown = std::min(token.length, shown_token_size);
    return printable(token.head, shown, token.length > shown);
}

Place place_of(const TokenInfo &token)
{
    return {token.offset, token.line, token.column};
}

MoveReading TokenFindings::on_move(const TokenInfo &token, move_word word, const Board *board)
{
    Place place = place_of(token);
    if (split_pending_) {
        batch_->add(split_.place, diagnostic_warning, split_.text);
        split_pending_ = false;
    }
    castling_reading read = token.castling;
    // Most moves are neither castling nor lenient: spare them the look.
    castling_reading written = read != castling_none || token.reading == reading_lenient
                                   ? castling_written(token)
                                   : castling_none;
    if (token.reading == reading_none)
        add_no_squares(token, place, board);
    else if (word == 0)
        batch_->add_once(finding_zero_word, place, diagnostic_warning,
                         "a1a1 is the word 0: it ends this opening's run; the moves after it are "
                         "lost");
    else if (token.reading == reading_lenient && read == written)
        batch_->add_once(finding_lenient, place, diagnostic_note,
                         "'" + printable_token(token) + "' read as " + move_text(word) +
                             " (lenient notation)");
    MoveReading reading;
    reading.misread_castling = read != castling_none && read != written;
    if (reading.misread_castling)
        batch_->add_once(finding_read_as_castling, place, diagnostic_warning,
                         "'" + printable_token(token) + "' is read as " + castling_name(read) +
                             " (" + move_text(word) + "): " + castling_rule(read, token));
    if (word != 0 && token.tail == tail_promotion)
        reading.promotion = promotion_piece(token.promotion);
    if (word != 0)
        report_tail(token, word, place);
    if (token.reading == reading_none && (token.tab_inside || token.head[0] == '\t'))
        add_tab(token, place);
    return reading;
}

// A token that names no two squares, and what it says as SAN where the
// position is known: the move it names, or why it names none.
void TokenFindings::add_no_squares(const TokenInfo &token, const Place &place, const Board *board)
{
    std::string text = "'" + printable_token(token) + "' names no two squares";
    const std::string lost = ": stored as 0, which ends this opening's run; the moves after it "
                             "are lost";
    const auto *head = reinterpret_cast<const char *>(token.head);
    std::size_t known = std::min(token.length, token_head_size);
    // A move number, alone or before its move ("1.e4"), after tabs.
    std::size_t tabs = 0;
    while (tabs < known && head[tabs] == '\t')
        ++tabs;
    std::size_t number =
        token.carriage_return_inside ? 0 : tabs + move_number_size(head + tabs, known - tabs);
    if (number > tabs && number == token.length) {
        batch_->add_once(finding_no_squares, place, diagnostic_warning,
                         "'" + printable_token(token) +
                             "' is a move number, which the converter "
                             "reads as a move" +
                             lost + "; delete it");
        return;
    }
    if (board != nullptr && token.length <= token_head_size && !token.carriage_return_inside) {
        ChessMove move{};
        std::string reason;
        std::size_t skipped = number > tabs ? number : 0;
        auto status =
            read_move_text(*board, head + skipped, token.length - skipped, &move, &reason);
        if (status == move_text_ok)
            text += ", though as SAN it is " + coordinate_text(move) + " here" + lost + "; write " +
                    coordinate_text(move);
        else if (status != move_text_unreadable)
            text += lost + "; as SAN, " + reason;
        else
            text += lost;
    } else {
        text += lost;
    }
    batch_->add_once(finding_no_squares, place, diagnostic_warning, text);
}

void TokenFindings::add_tab(const TokenInfo &token, const Place &place)
{
    if (token.head[0] == '\t' && !token.tab_inside)
        batch_->add_once(finding_tab, place, diagnostic_warning,
                         "'" + printable_token(token) +
                             "' starts with a tab, which the converter reads as part of the move: "
                             "only spaces and line feeds separate moves");
    else
        batch_->add_once(finding_tab, place, diagnostic_warning,
                         "tab inside the token '" + printable_token(token) +
                             "': only spaces and line feeds separate moves, so this reads as one "
                             "move");
}

// What the converter drops after the move's squares.
void TokenFindings::report_tail(const TokenInfo &token, move_word word, const Place &place)
{
    if (token.tail == tail_bad_letter) {
        auto letter = static_cast<unsigned char>(token.promotion);
        batch_->add_once(finding_bad_promotion, place, diagnostic_warning,
                         "'" + printable_token(token) + "': '" + printable(&letter, 1, false) +
                             "' names no promotion piece (q, r, b or n); it is replayed as a "
                             "queen");
    }
    if (token.tail != tail_other)
        return;
    std::string dropped = dropped_tail(token);
    if (token.tab_inside) {
        add_tab(token, place);
    } else if (token.carriage_return_inside && ends_in_doubled_carriage_return(token)) {
        if (!doubled_carriage_return_reported_)
            batch_->add_once(finding_carriage_return, place, diagnostic_warning,
                             "'" + printable_token(token) +
                                 "': its line ends in CR CR LF (as when a file is converted "
                                 "twice), and the converter drops only the first carriage "
                                 "return, so the second is read as part of this move and "
                                 "dropped with what follows its squares; save the book with CR "
                                 "LF line ends");
        doubled_carriage_return_reported_ = true;
    } else if (token.carriage_return_inside) {
        if (!carriage_return_reported_)
            batch_->add_once(finding_carriage_return, place, diagnostic_warning,
                             "carriage return inside '" + printable_token(token) +
                                 "': the converter drops every carriage return, so '" + dropped +
                                 "' runs into this move and is lost; a book whose lines end in a "
                                 "lone carriage return (old Mac files) reads as one line: save it "
                                 "with LF or CR LF line ends");
        carriage_return_reported_ = true;
    } else {
        batch_->add_once(finding_dropped_rest, place, diagnostic_warning,
                         "'" + printable_token(token) + "' reads as " + move_text(word) +
                             " and drops the rest, '" + dropped +
                             "': only spaces and line feeds separate moves");
    }
}

void TokenFindings::on_close(const TokenInfo &token, long moves)
{
    Place place = place_of(token);
    split_pending_ = false;
    bool bang = token.length >= 1 && token.head[0] == '!';
    // A carriage return of CR CR LF that the converter reads as the last
    // byte of the token, or as the token: as if it were not there.
    bool doubled = ends_in_doubled_carriage_return(token);
    std::size_t length = token.length - (doubled ? 1 : 0);
    if (doubled && length == 0) {
        split_ = {{token.offset, token.line, token.column - token.spaces_before},
                  "line ends with a space and CR CR LF (as when a file is converted twice): the "
                  "converter drops only the first carriage return and reads the second as a "
                  "single character, which ends the opening here; the next line starts a new "
                  "one"};
        split_pending_ = !token.first_on_line && moves > 0;
    } else if (token.length == 0 && token.delimiter == '\n' && !token.first_on_line && moves > 0) {
        split_ = {{token.offset, token.line, token.column - token.spaces_before},
                  "line ends with a space, which ends the opening here; the next line "
                  "starts a new one"};
        split_pending_ = true;
    } else if (bang && !token.first_on_line && (length > 1 || token.rest_dropped)) {
        batch_->add(place, diagnostic_warning,
                    "'!' after moves ends the opening and drops the rest of the line");
    } else if (token.length == 1 && !bang && token.rest_dropped) {
        batch_->add(place, diagnostic_warning,
                    "single character '" + printable_token(token) +
                        "' ends the opening and drops the rest of the line");
    } else if (token.length == 1 && !bang && !token.first_on_line) {
        split_ = {place, "single character '" + printable_token(token) +
                             "' ends the opening here; the next line starts a new one"};
        split_pending_ = true;
    }
}

void TokenFindings::on_end(const TokenInfo &token, long moves, const Place &opening)
{
    bool last_is_move = token.length >= 2 && token.head[0] != '!';
    long dropped = moves + (last_is_move ? 1 : 0);
    if (dropped != 0) {
        std::string why =
            carriage_return_reported_
                ? "the book's lines end in lone carriage returns, which the converter drops, "
                  "so no line feed closes them"
            : token.length >= 1 && token.head[0] == '!'
                ? "the last '!' line has no line feed after it"
            : token.length == 1 ? "the single character '" + printable_token(token) +
                                      "' at the end has no line feed after it, so it closes nothing"
            : token.length == 0 && moves > 0 && !token.first_on_line && token.spaces_before > 0
                ? "the space that ends the last line has no line feed after it, so it closes "
                  "nothing"
                : "nothing closes them (end the opening with a '!' line)";
        batch_->add(moves > 0 ? opening : place_of(token), diagnostic_warning,
                    plural(dropped, "move") + " after the last stored opening " +
                        (dropped == 1 ? "is" : "are") + " dropped: " + why);
    }
    if (token.ended_by_ctrl_z && token.delimiter_offset + 1 < size_) {
        long after = static_cast<long>(size_ - token.delimiter_offset - 1);
        batch_->add({token.delimiter_offset, token.line, token.delimiter_column},
                    diagnostic_warning,
                    "Ctrl-Z ends the book here: the " + plural(after, "byte") + " after it " +
                        (after == 1 ? "is" : "are") + " ignored");
    }
}
