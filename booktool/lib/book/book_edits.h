// A small editor of a book's bytes: edits to byte ranges of the original
// (replace, delete, insert), applied in one pass, so that every byte no
// edit names stays as it was: comments, blank lines, line ends, the
// byte-order mark. It also tells the changes as a unified diff.
#ifndef BOOKTOOL_BOOK_EDITS_H
#define BOOKTOOL_BOOK_EDITS_H

#include <cstddef>
#include <string>
#include <vector>

class BookEdits {
  public:
    // Replaces `length` bytes at `offset` of the original with `text`: a
    // deletion when `text` is empty, an insertion when `length` is 0.
    // Edits may come in any order but must not overlap; insertions at one
    // offset keep the order in which they were added.
    void replace(std::size_t offset, std::size_t length, std::string text);
    void erase(std::size_t offset, std::size_t length) { replace(offset, length, ""); }
    void insert(std::size_t offset, std::string text) { replace(offset, 0, std::move(text)); }

    bool empty() const { return edits_.empty(); }
    std::size_t size() const { return edits_.size(); }

    // The original with every edit made.
    std::string apply(const std::string &original) const;
    // The offset in the original of the byte at `edited` in the edited
    // text; a byte that an edit wrote maps to the start of what that edit
    // replaced.
    std::size_t source_offset(std::size_t edited) const;
    // The changes from `original` to `apply(original)` as `diff -u`
    // writes them: "--- OLD", "+++ NEW", then hunks of three lines of
    // context. Empty when nothing changes.
    std::string unified_diff(const std::string &original, const std::string &old_name,
                             const std::string &new_name) const;

    struct Edit {
        std::size_t offset;
        std::size_t length;
        std::string text;
        std::size_t order; // in which it was added
    };
    // The edits in the order in which they were added.
    const std::vector<Edit> &list() const { return edits_; }

  private:
    const std::vector<Edit> &sorted() const;

    std::vector<Edit> edits_;
    // The edits by offset, and where each begins in the edited text, made
    // when first asked for after a change.
    mutable std::vector<Edit> sorted_;
    mutable std::vector<std::size_t> edited_starts_;
    mutable bool sorted_now_ = true;
    mutable bool in_order_ = true; // edits_ is sorted: sorted_ stays empty
};

#endif
