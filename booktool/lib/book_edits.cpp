#include "booktool/lib/book_edits.h"

#include <algorithm>

namespace {

constexpr std::size_t context_lines = 3;

// Where the line holding `offset` begins.
std::size_t line_begin(const std::string &text, std::size_t offset)
{
    std::size_t feed = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return feed == std::string::npos ? 0 : feed + 1;
}

// Just after the line feed that ends the line holding `offset`, or the
// end of the text for a last line without one.
std::size_t line_end(const std::string &text, std::size_t offset)
{
    std::size_t feed = text.find('\n', offset);
    return feed == std::string::npos ? text.size() : feed + 1;
}

// The offsets where the text's lines begin; a last line without a line
// feed counts.
std::vector<std::size_t> line_starts(const std::string &text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at = line_end(text, at))
        starts.push_back(at);
    return starts;
}

// The number of the line (from 0) that begins at `offset`, or the count
// of lines for the end of the text.
std::size_t line_index(const std::vector<std::size_t> &starts, std::size_t offset)
{
    return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) -
                                    starts.begin());
}

// A run of whole lines that edits change: lines [old_begin, old_end) of
// the original become lines [new_begin, new_end) of the edited text.
struct ChangedLines {
    std::size_t old_begin, old_end, new_begin, new_end;
};

// "-12,3", "+5", "-4,0": a hunk's range, counted from 1; an empty range
// names the line before it.
std::string hunk_range(char sign, std::size_t start, std::size_t count)
{
    std::string text(1, sign);
    text += std::to_string(count == 0 ? start : start + 1);
    if (count != 1)
        text += "," + std::to_string(count);
    return text;
}

void add_lines(std::string *out, char prefix, const std::string &text,
               const std::vector<std::size_t> &starts, std::size_t begin, std::size_t end)
{
    for (std::size_t line = begin; line < end; ++line) {
        std::size_t from = starts[line];
        std::size_t to = line + 1 < starts.size() ? starts[line + 1] : text.size();
        *out += prefix;
        out->append(text, from, to - from);
        if (text[to - 1] != '\n')
            *out += "\n\\ No newline at end of file\n";
    }
}

} // namespace

void BookEdits::replace(std::size_t offset, std::size_t length, std::string text)
{
    edits_.push_back({offset, length, std::move(text), edits_.size()});
}

std::vector<BookEdits::Edit> BookEdits::sorted() const
{
    std::vector<Edit> edits = edits_;
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
    return edits;
}

std::string BookEdits::apply(const std::string &original) const
{
    std::string out;
    std::size_t copied = 0;
    for (const Edit &edit : sorted()) {
        out.append(original, copied, edit.offset - copied);
        out += edit.text;
        copied = edit.offset + edit.length;
    }
    out.append(original, copied, std::string::npos);
    return out;
}

std::size_t BookEdits::source_offset(std::size_t edited) const
{
    // How far the edited text has run ahead of the original so far.
    long long ahead = 0;
    for (const Edit &edit : sorted()) {
        auto starts_at = static_cast<std::size_t>(static_cast<long long>(edit.offset) + ahead);
        if (edited < starts_at)
            break;
        if (edited < starts_at + edit.text.size())
            return edit.offset;
        ahead += static_cast<long long>(edit.text.size()) - static_cast<long long>(edit.length);
    }
    return static_cast<std::size_t>(static_cast<long long>(edited) - ahead);
}

std::string BookEdits::unified_diff(const std::string &original, const std::string &old_name,
                                    const std::string &new_name) const
{
    std::string edited = apply(original);
    if (edited == original)
        return "";
    // The whole lines each edit touches, runs of them joined where they
    // meet, in offsets of both texts.
    struct Span {
        std::size_t begin, end;
        long long growth;
    };
    std::vector<Span> spans;
    for (const Edit &edit : sorted()) {
        std::size_t begin = line_begin(original, edit.offset);
        std::size_t end = 0;
        bool at_line_start = edit.offset == begin;
        if (edit.length > 0)
            end = line_end(original, edit.offset + edit.length - 1);
        else if (at_line_start && (edit.offset == original.size() ||
                                   (!edit.text.empty() && edit.text.back() == '\n')))
            end = edit.offset; // whole lines put before a line: it stays
        else
            end = line_end(original, edit.offset);
        long long growth =
            static_cast<long long>(edit.text.size()) - static_cast<long long>(edit.length);
        if (!spans.empty() && begin <= spans.back().end) {
            spans.back().end = std::max(spans.back().end, end);
            spans.back().growth += growth;
        } else {
            spans.push_back({begin, end, growth});
        }
    }
    std::vector<std::size_t> old_starts = line_starts(original);
    std::vector<std::size_t> new_starts = line_starts(edited);
    std::vector<ChangedLines> changes;
    long long ahead = 0;
    for (const Span &span : spans) {
        auto new_begin = static_cast<std::size_t>(static_cast<long long>(span.begin) + ahead);
        auto new_end =
            static_cast<std::size_t>(static_cast<long long>(span.end) + ahead + span.growth);
        ahead += span.growth;
        changes.push_back({line_index(old_starts, span.begin), line_index(old_starts, span.end),
                           line_index(new_starts, new_begin), line_index(new_starts, new_end)});
    }

    std::string out = "--- " + old_name + "\n+++ " + new_name + "\n";
    std::size_t old_count = old_starts.size();
    for (std::size_t first = 0; first < changes.size();) {
        std::size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].old_begin - changes[last].old_end <= 2 * context_lines)
            ++last;
        std::size_t old_begin =
            changes[first].old_begin - std::min(context_lines, changes[first].old_begin);
        std::size_t old_end = std::min(old_count, changes[last].old_end + context_lines);
        std::size_t new_begin = changes[first].new_begin - (changes[first].old_begin - old_begin);
        std::size_t new_end = changes[last].new_end + (old_end - changes[last].old_end);
        out += "@@ " + hunk_range('-', old_begin, old_end - old_begin) + " " +
               hunk_range('+', new_begin, new_end - new_begin) + " @@\n";
        std::size_t at = old_begin;
        for (std::size_t i = first; i <= last; ++i) {
            const ChangedLines &change = changes[i];
            add_lines(&out, ' ', original, old_starts, at, change.old_begin);
            add_lines(&out, '-', original, old_starts, change.old_begin, change.old_end);
            add_lines(&out, '+', edited, new_starts, change.new_begin, change.new_end);
            at = change.old_end;
        }
        add_lines(&out, ' ', original, old_starts, at, old_end);
        first = last + 1;
    }
    return out;
}
