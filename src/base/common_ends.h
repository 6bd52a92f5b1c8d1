#pragma once
// How much two sequences share at their start and at their end, so that a
// change touches only what lies between: a text, a list of ids or of rows
// that differ by one person cost that one person, not the whole.
#include <algorithm>
#include <cstddef>

namespace mf {

struct CommonEnds {
    std::ptrdiff_t head = 0; // elements equal at the start
    std::ptrdiff_t tail = 0; // elements equal at the end, not overlapping the head
};

// `same_head(i)` compares element i of both sequences, `same_tail(i, j)`
// element i of the first with element j of the second.
template <class SameHead, class SameTail>
CommonEnds common_ends(std::ptrdiff_t had, std::ptrdiff_t want, SameHead same_head, SameTail same_tail) {
    CommonEnds ends;
    const std::ptrdiff_t shorter = std::min(had, want);
    while (ends.head < shorter && same_head(ends.head))
        ++ends.head;
    while (ends.tail < shorter - ends.head && same_tail(had - 1 - ends.tail, want - 1 - ends.tail))
        ++ends.tail;
    return ends;
}

} // namespace mf
