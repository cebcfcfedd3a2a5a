#include "chess/pgn_writer.h"

std::string pgn_string(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would otherwise test as below 0x20 and become
        // spaces.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            quoted += ' ';
            continue;
        }
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::vector<std::string> pgn_comment_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
            continue;
        }
        word += c == '}' ? ')' : c;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    if (!words.empty()) {
        words.front().insert(0, "{");
        words.back() += '}';
    }
    return words;
}

namespace {

// A tag pair and its line feed: [Name "value"], the value a PGN string.
std::string pgn_tag_pair(std::string_view name, std::string_view value)
{
    std::string text;
    text.reserve(name.size() + value.size() + 6);
    text += '[';
    text += name;
    text += " ";
    return text + pgn_string(value) + "]\n";
}

} // namespace

std::string result_of_position(const Board &board)
{
    if (has_legal_move(board))
        return "*";
    if (!in_check(board, board.side))
        return "1/2-1/2";
    return board.side == white ? "0-1" : "1-0";
}

std::string seven_tag_roster(std::string_view event, std::string_view result)
{
    std::string tags = pgn_tag_pair("Event", event);
    tags += "[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n";
    tags += pgn_tag_pair("Result", result);
    return tags + "\n";
}

void MovetextWriter::word(std::string_view text)
{
    std::size_t length = text_.size() - line_start_;
    if (length > 0 && length + 1 + text.size() > line_limit_) {
        text_ += '\n';
        line_start_ = text_.size();
    } else if (length > 0) {
        text_ += ' ';
    }
    word_start_ = text_.size();
    text_ += text;
}

void MovetextWriter::close_variation()
{
    text_ += ')';
    if (text_.size() - line_start_ > line_limit_ && word_start_ > line_start_) {
        text_[word_start_ - 1] = '\n';
        line_start_ = word_start_;
    }
}

std::string MovetextWriter::take_lines()
{
    std::string lines = text_.substr(0, line_start_);
    text_.erase(0, line_start_);
    // Cannot wrap below zero: the last word never starts before the current line.
    word_start_ -= line_start_;
    line_start_ = 0;
    return lines;
}

std::string MovetextWriter::finish()
{
    std::string rest = text_ + "\n";
    text_.clear();
    line_start_ = 0;
    word_start_ = 0;
    return rest;
}
