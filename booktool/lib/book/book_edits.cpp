#include "booktool/lib/book/book_edits.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t context_lines = 3;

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

// Where the line holding `offset` begins, and just after the line feed
// that ends it, found among the text's line starts, `starts`: a long
// line is not searched again for every edit in it.
std::size_t line_begin(const std::string &text, const std::vector<std::size_t> &starts,
                       std::size_t offset)
{
    if (offset == text.size() && (text.empty() || text.back() == '\n'))
        return offset;
    auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return after == starts.begin() ? 0 : *(after - 1);
}

std::size_t line_end(const std::string &text, const std::vector<std::size_t> &starts,
                     std::size_t offset)
{
    auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return after == starts.end() ? text.size() : *after;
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

// Just after the last line an edit touches. Whole lines put before a
// line touch none of it.
std::size_t lines_touched_end(const std::string &original, const std::vector<std::size_t> &starts,
                              const BookEdits::Edit &edit)
{
    if (edit.length > 0)
        return line_end(original, starts, edit.offset + edit.length - 1);
    bool at_line_start = edit.offset == line_begin(original, starts, edit.offset);
    if (at_line_start &&
        (edit.offset == original.size() || (!edit.text.empty() && edit.text.back() == '\n')))
        return edit.offset;
    return line_end(original, starts, edit.offset);
}

std::string line_text(const std::string &text, const std::vector<std::size_t> &starts,
                      std::size_t line)
{
    std::size_t to = line + 1 < starts.size() ? starts[line + 1] : text.size();
    return text.substr(starts[line], to - starts[line]);
}

// Lines that an edit left as they were, at either end of a run, are
// context, as diff shows them.
void trim_equal_lines(const std::string &original, const std::vector<std::size_t> &old_starts,
                      const std::string &edited, const std::vector<std::size_t> &new_starts,
                      ChangedLines *change)
{
    while (change->old_begin < change->old_end && change->new_begin < change->new_end &&
           line_text(original, old_starts, change->old_end - 1) ==
               line_text(edited, new_starts, change->new_end - 1)) {
        --change->old_end;
        --change->new_end;
    }
    while (change->old_begin < change->old_end && change->new_begin < change->new_end &&
           line_text(original, old_starts, change->old_begin) ==
               line_text(edited, new_starts, change->new_begin)) {
        ++change->old_begin;
        ++change->new_begin;
    }
}

// Largest run, in lines old by new, that is searched for the lines an
// edit left as they were inside it; a larger one is shown whole.
constexpr std::size_t common_search_limit = std::size_t{1} << 20;

// Adds the run to *changes as the pieces between the lines it has in
// common in both texts (a longest common subsequence), so that a line an
// edit left as it was shows as context, as diff shows it.
void split_at_common_lines(const std::string &original, const std::vector<std::size_t> &old_starts,
                           const std::string &edited, const std::vector<std::size_t> &new_starts,
                           const ChangedLines &change, std::vector<ChangedLines> *changes)
{
    std::size_t n = change.old_end - change.old_begin, m = change.new_end - change.new_begin;
    if (n == 0 && m == 0)
        return;
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > common_search_limit) {
        changes->push_back(change);
        return;
    }
    std::vector<std::string> a, b;
    for (std::size_t i = 0; i < n; ++i)
        a.push_back(line_text(original, old_starts, change.old_begin + i));
    for (std::size_t j = 0; j < m; ++j)
        b.push_back(line_text(edited, new_starts, change.new_begin + j));
    // common[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::vector<std::uint32_t>> common(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    std::size_t i = 0, j = 0;
    ChangedLines piece{change.old_begin, change.old_begin, change.new_begin, change.new_begin};
    auto close_piece = [&]() {
        if (piece.old_begin != piece.old_end || piece.new_begin != piece.new_end)
            changes->push_back(piece);
    };
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            close_piece();
            ++i;
            ++j;
            piece = {change.old_begin + i, change.old_begin + i, change.new_begin + j,
                     change.new_begin + j};
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            ++i;
            piece.old_end = change.old_begin + i;
        } else {
            ++j;
            piece.new_end = change.new_begin + j;
        }
    }
    close_piece();
}

} // namespace

void BookEdits::replace(std::size_t offset, std::size_t length, std::string text)
{
    edits_.push_back({offset, length, std::move(text), edits_.size()});
    sorted_now_ = false;
}

const std::vector<BookEdits::Edit> &BookEdits::sorted() const
{
    if (sorted_now_)
        return in_order_ ? edits_ : sorted_;
    auto before = [](const Edit &a, const Edit &b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    };
    // Edits made in the order of the book, as a walk over it makes them,
    // need no copy.
    bool in_order = std::is_sorted(edits_.begin(), edits_.end(), before);
    sorted_.clear();
    if (!in_order) {
        sorted_ = edits_;
        std::sort(sorted_.begin(), sorted_.end(), before);
    }
    const std::vector<Edit> &edits = in_order ? edits_ : sorted_;
    edited_starts_.clear();
    long long ahead = 0; // how far the edited text has run ahead of the original
    for (const Edit &edit : edits) {
        edited_starts_.push_back(
            static_cast<std::size_t>(static_cast<long long>(edit.offset) + ahead));
        ahead += static_cast<long long>(edit.text.size()) - static_cast<long long>(edit.length);
    }
    sorted_now_ = true;
    in_order_ = in_order;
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
    const std::vector<Edit> &edits = sorted();
    // The last edit that begins at or before the byte in the edited text.
    auto after = std::upper_bound(edited_starts_.begin(), edited_starts_.end(), edited);
    if (after == edited_starts_.begin())
        return edited;
    auto index = static_cast<std::size_t>(after - edited_starts_.begin()) - 1;
    const Edit &edit = edits[index];
    std::size_t start = edited_starts_[index];
    if (edited < start + edit.text.size())
        return edit.offset;
    return edit.offset + edit.length + (edited - start - edit.text.size());
}

std::string BookEdits::unified_diff(const std::string &original, const std::string &old_name,
                                    const std::string &new_name) const
{
    std::string edited = apply(original);
    if (edited == original)
        return "";
    // The whole lines each edit touches, runs of them joined where they
    // meet, in offsets of both texts.
    const std::vector<Edit> &edits = sorted();
    std::vector<std::size_t> old_starts = line_starts(original);
    std::vector<std::size_t> new_starts = line_starts(edited);
    std::vector<ChangedLines> changes;
    long long ahead = 0;
    for (std::size_t next = 0; next < edits.size();) {
        std::size_t begin = line_begin(original, old_starts, edits[next].offset);
        std::size_t end = begin;
        long long growth = 0;
        for (;;) {
            for (;
                 next < edits.size() && line_begin(original, old_starts, edits[next].offset) <= end;
                 ++next) {
                end = std::max(end, lines_touched_end(original, old_starts, edits[next]));
                growth += static_cast<long long>(edits[next].text.size()) -
                          static_cast<long long>(edits[next].length);
            }
            // Where the run ends must be a line's start in the edited text
            // too; an edit that joined the next line to it takes that in.
            auto new_end = static_cast<std::size_t>(static_cast<long long>(end) + ahead + growth);
            if (new_end == 0 || new_end >= edited.size() || edited[new_end - 1] == '\n')
                break;
            end = line_end(original, old_starts, end);
        }
        auto new_begin = static_cast<std::size_t>(static_cast<long long>(begin) + ahead);
        auto new_end = static_cast<std::size_t>(static_cast<long long>(end) + ahead + growth);
        ahead += growth;
        ChangedLines change{line_index(old_starts, begin), line_index(old_starts, end),
                            line_index(new_starts, new_begin), line_index(new_starts, new_end)};
        trim_equal_lines(original, old_starts, edited, new_starts, &change);
        split_at_common_lines(original, old_starts, edited, new_starts, change, &changes);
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
