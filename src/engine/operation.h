#pragma once
// An operation of a pass as a plain value, and the checks its answers get before a pass runs.

#include <string>

#include "foundation/number.h"

namespace vorn {

class LookupIndex;

// Positions and counts are Numbers as they were answered; a pass rounds them (halves to
// even) when it plans the operation.
struct Operation {
    enum class Kind { Delete, Insert, LeftPad, RightPad, Move, Change, LookupChange };
    // Where the first byte of a Move's run stands against its target.
    enum class RunPlace { AtTarget, AfterTarget, BeforeTarget };

    Kind kind = Kind::RightPad;
    // Delete: the first byte cut out; Insert: the byte the fill goes after; Move: the first
    // byte of the run; LookupChange: the first byte of the field.
    Number start = 0;
    Number count = 0;  // Delete and Move: how many bytes
    // Move: the byte the run goes beside, on its left or its right, and what the questions
    // made of it against the record shown (move_operation works these out).
    Number target = 0;
    bool left = false;
    bool to_front = false;  // left of byte 1: the run goes before every byte
    bool to_end = false;    // right of the shown record's last byte: the run goes last
    RunPlace run_place = RunPlace::AtTarget;
    std::string fill;  // Insert, LeftPad, RightPad
    // Change: the first occurrence of `data` overwritten by `new_data` (as far as the shorter
    // of the two goes); an empty `data` changes nothing.
    std::string data;
    std::string new_data;
    // LookupChange: the field's width, and the pairs it is looked up in (which must outlast
    // the pass).
    Number width = 0;
    const LookupIndex* lookup = nullptr;
};

// ---- The checks of the questions, against the record shown (`shown_size` bytes): a front
// end turns each refusal into its own message. A chain checks each operation against the
// shown record as the operations before it leave it.

// A count of bytes or blanks that an operation can work with (1 or more).
bool count_allowed(Number count);
// A Move's target: a byte of the record shown.
bool move_target_allowed(Number target, Number shown_size);
// The Move of `count` bytes from `start` to the left or right of `target`, planned as the
// questions plan it against the record shown.
Operation move_operation(Number start, Number count, Number target, bool left, Number shown_size);
// A Change of `length` bytes at `position`: the field ends within the record shown.
bool change_allowed(Number position, Number length, Number shown_size);
// A Filter's range `start` to `end` (anywhere mode): in order and within the record shown.
bool filter_range_allowed(Number start, Number end, Number shown_size);
// `count` blanks, the fill of an Insert or a pad of spaces; RunFailure 6 (where::unknown)
// beyond the 16-bit range.
std::string blanks(Number count);

}  // namespace vorn
