#include "booktool/lib/transpositions.h"

#include "booktool/lib/image.h"
#include "chess/notation.h"

namespace {

// A move word in the 12 bits of a move key: its squares are below 64.
std::uint64_t packed(move_word word)
{
    return image_key(word);
}

move_word word_of(std::uint64_t bits)
{
    auto key = static_cast<move_key>(bits);
    return make_move_word(static_cast<unsigned>(key_from(key)), static_cast<unsigned>(key_to(key)));
}

} // namespace

void Transpositions::PositionTable::reserve(std::size_t positions)
{
    slots_.assign(positions + positions / 2 + 16, Slot{});
}

// Asks the memory for the slot of `key` ahead of find_or_add, which a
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

bool Transpositions::PositionTable::find_or_add(std::uint64_t key, const Entry &fresh, Entry *found)
{
    if (fresh.opening > opening_max)
        return false;
    if (count_ * 4 >= slots_.size() * 3)
        grow();
    key = key == 0 ? 1 : key; // 0 marks an empty slot
    for (std::size_t slot = slot_of(key);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
        Slot &at = slots_[slot];
        if (at.key == key) {
            *found = Entry{static_cast<std::uint32_t>(at.data >> 32),
                           static_cast<std::uint32_t>((at.data >> 12) & opening_max),
                           word_of(at.data & 0xFFF)};
            return true;
        }
        if (at.key == 0) {
            at.key = key;
            at.data = (static_cast<std::uint64_t>(fresh.path) << 32) |
                      (static_cast<std::uint64_t>(fresh.opening) << 12) | packed(fresh.next);
            ++count_;
            return false;
        }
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
    position_pending_ = false;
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
    PositionTable::Entry earlier{};
    if (!positions_.find_or_add(keys_.key(), {path_, opening, next}, &earlier))
        return false;
    if (earlier.opening == opening || earlier.path == path_ || earlier.next == 0 || next == 0 ||
        earlier.next == next)
        return false;
    *found = Transposition{earlier.opening, earlier.next, next, plies_};
    return true;
}
