#include "chess/pgn_writer.h"

std::string pgn_tag_pair(std::string_view name, std::string_view value)
{
    std::string text;
    text.reserve(name.size() + value.size() + 6);
    text += '[';
    text += name;
    text += " \"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"]\n";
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
    if (length > 0 && length + 1 + text.size() > line_limit) {
        text_ += '\n';
        line_start_ = text_.size();
    } else if (length > 0) {
        text_ += ' ';
    }
    text_ += text;
}

std::string MovetextWriter::take_lines()
{
    std::string lines = text_.substr(0, line_start_);
    text_.erase(0, line_start_);
    line_start_ = 0;
    return lines;
}

std::string MovetextWriter::finish()
{
    std::string rest = text_ + "\n";
    text_.clear();
    line_start_ = 0;
    return rest;
}
