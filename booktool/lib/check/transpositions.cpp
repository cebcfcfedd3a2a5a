#include "booktool/lib/check/transpositions.h"

#include "booktool/lib/book/image.h"
#include "chess/notation.h"

namespace {

constexpr std::uint32_t path_mask = 0x7FFFFFFFu;

move_word word_of(std::uint64_t bits)
{
    auto key = static_cast<move_key>(bits & 0xFFF);
    return make_move_word(static_cast<unsigned>(key_from(key)), static_cast<unsigned>(key_to(key)));
}

} // namespace

std::uint64_t Transpositions::PositionTable::packed(const Continuation &continuation)
{
    // A move word's squares are below 64: its move key fits 12 bits.
    return (static_cast<std::uint64_t>(continuation.path & path_mask) << 33) |
           (static_cast<std::uint64_t>(continuation.opening) << 12) | image_key(continuation.next);
}

Transpositions::Continuation Transpositions::PositionTable::unpacked(std::uint64_t bits)
{
    return Continuation{static_cast<std::uint32_t>(bits >> 33),
                        static_cast<std::uint32_t>((bits >> 12) & opening_max), word_of(bits)};
}

std::uint64_t Transpositions::PositionTable::continuation_hash(std::uint64_t key,
                                                               const Continuation &continuation)
{
    std::uint64_t hash =
        key ^ (static_cast<std::uint64_t>(continuation.path) << 12 | image_key(continuation.next)) *
                  0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 31);
}

void Transpositions::PositionTable::reserve(std::size_t positions)
{
    slots_.assign(positions + positions / 2 + 16, Slot{});
}

// Asks the memory for the slot of `key` ahead of the look-up, which a
// table this large would otherwise wait for.
void Transpositions::PositionTable::prefetch(std::uint64_t key) const
{
#if defined(__GNUC__)
    if (!slots_.empty())
        __builtin_prefetch(&slots_[slot_of(key == 0 ? 1 : key)]);
#else
    (void)key;
#endif
}

// The slot of `key`, a new one if need be.
Transpositions::PositionTable::Slot *Transpositions::PositionTable::find_slot(std::uint64_t key)
{
    if (count_ * 4 >= slots_.size() * 3)
        grow();
    key = key == 0 ? 1 : key; // 0 marks an empty slot
    for (std::size_t slot = slot_of(key);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
        Slot &at = slots_[slot];
        if (at.key == key)
            return &at;
        if (at.key == 0) {
            at.key = key;
            ++count_;
            return &at;
        }
    }
}

bool Transpositions::PositionTable::enter(std::uint64_t key, const Continuation &fresh,
                                          Continuation *found)
{
    if (fresh.opening > opening_max)
        return false; // past the table's room
    Slot *slot = find_slot(key);
    if (slot->first == 0) {
        slot->first = packed(fresh);
        return false;
    }
    Continuation first = unpacked(slot->first);
    Continuation entered{fresh.path & path_mask, fresh.opening, fresh.next};
    if (first.path == entered.path && first.next == entered.next)
        return false; // the same continuation again: the common case
    if (!seen_.insert(continuation_hash(key, entered)).second)
        return false; // noted, if at all, when it came first
    slot->first |= has_more;
    More &more = more_[key];
    bool earlier = earliest_other(first, more, entered, found);
    add(first, &more, entered);
    // Continuations are entered in book order, so one of this opening is
    // the earliest only where no earlier opening's would do.
    return earlier && found->opening != fresh.opening;
}

bool Transpositions::PositionTable::earliest_other(const Continuation &first, const More &more,
                                                   const Continuation &fresh, Continuation *found)
{
    if (first.path != fresh.path && first.next != fresh.next) {
        *found = first;
        return true;
    }
    // The first is of this order or of this move; the earliest of another
    // order and another move is among the next two of the other kind.
    std::uint64_t candidates[2] = {more.other_order, more.other_order_move};
    if (first.path != fresh.path) {
        candidates[0] = more.other_move;
        candidates[1] = more.other_move_order;
    }
    for (std::uint64_t bits : candidates) {
        if (bits == 0)
            break;
        Continuation earlier = unpacked(bits);
        if (earlier.path != fresh.path && earlier.next != fresh.next) {
            *found = earlier;
            return true;
        }
    }
    return false;
}

void Transpositions::PositionTable::add(const Continuation &first, More *more,
                                        const Continuation &continuation)
{
    if (first.path != continuation.path) {
        if (more->other_order == 0)
            more->other_order = packed(continuation);
        else if (more->other_order_move == 0 &&
                 unpacked(more->other_order).next != continuation.next)
            more->other_order_move = packed(continuation);
    }
    if (first.next != continuation.next) {
        if (more->other_move == 0)
            more->other_move = packed(continuation);
        else if (more->other_move_order == 0 &&
                 unpacked(more->other_move).path != continuation.path)
            more->other_move_order = packed(continuation);
    }
}

void Transpositions::PositionTable::grow()
{
    std::vector<Slot> old(slots_.size() * 2 + 16, Slot{});
    old.swap(slots_);
    for (const Slot &slot : old) {
        if (slot.key == 0)
            continue;
        std::size_t at = slot_of(slot.key);
        while (slots_[at].key != 0)
            at = at + 1 == slots_.size() ? 0 : at + 1;
        slots_[at] = slot;
    }
}

std::size_t Transpositions::PositionTable::slot_of(std::uint64_t key) const
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key >> 32) * slots_.size()) >> 32);
}

Transpositions::Transpositions(std::size_t positions)
{
    positions_.reserve(positions);
}

void Transpositions::start(const Board &start)
{
    keys_ = PositionKeys(start);
    path_ = 0;
    plies_ = 0;
    position_pending_ = true;
}

// The position after a legal move waits for the move played from it.
void Transpositions::after_move(const Board &before, const ChessMove &move, const Board &after,
                                move_word word)
{
    keys_.update(before, move, after);
    positions_.prefetch(keys_.key());
    path_ = (path_ ^ word) * 0x01000193u;
    ++plies_;
    position_pending_ = true;
}

bool Transpositions::visit(move_word next, std::uint32_t opening, Transposition *found)
{
    if (!position_pending_)
        return false;
    position_pending_ = false;
    if (next == 0)
        return false;
    Continuation earlier{};
    // The start is entered for the openings that come back to it; one that
    // leaves it at once has reached nothing by a move order.
    if (!positions_.enter(keys_.key(), {path_, opening, next}, &earlier) || plies_ == 0)
        return false;
    *found = Transposition{earlier.opening, earlier.next, next, plies_};
    return true;
}
