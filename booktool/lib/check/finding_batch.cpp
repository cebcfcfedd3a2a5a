#include "booktool/lib/check/finding_batch.h"

#include <algorithm>
#include <iterator>

FindingBatch::FindingBatch()
{
    std::fill(std::begin(first_), std::end(first_), none);
}

void FindingBatch::add(const Place &place, diagnostic_kind kind, std::string text)
{
    pending_.push_back({place.offset, place.line, place.column, kind, std::move(text)});
    if (kind == diagnostic_warning)
        ++warnings_;
    else if (kind == diagnostic_illegal_move)
        ++illegal_moves_;
}

void FindingBatch::add_once(repeated_finding finding, const Place &place, diagnostic_kind kind,
                            std::string text)
{
    if (first_[finding] != none) {
        ++repeats_[finding];
        return;
    }
    first_[finding] = pending_.size();
    add(place, kind, std::move(text));
}

void FindingBatch::flush(const std::function<void(const Diagnostic &)> &report)
{
    for (int finding = 0; finding < finding_kinds; ++finding)
        if (repeats_[finding] != 0)
            pending_[first_[finding]].text +=
                " (and " + std::to_string(repeats_[finding]) + " more like it in this opening)";
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.offset < b.offset; });
    for (const Diagnostic &diagnostic : pending_)
        report(diagnostic);
    pending_.clear();
    std::fill(std::begin(first_), std::end(first_), none);
    std::fill(std::begin(repeats_), std::end(repeats_), 0);
}
