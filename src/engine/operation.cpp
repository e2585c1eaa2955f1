/*
 * Tests answers against plain bounds and packs a Move's answers into an Operation, working on
 * Numbers as given; only the count of blanks is rounded here.
 */
#include "engine/operation.h"

namespace vorn {

bool count_allowed(Number count) {
    return !(count < 1);
}

bool move_target_allowed(Number target, Number shown_size) {
    return !(target > shown_size || target < 1);
}

Operation move_operation(Number start, Number count, Number target, bool left, Number shown_size) {
    Operation move;
    move.kind = Operation::Kind::Move;
    move.start = start;
    move.count = count;
    move.target = target;
    move.left = left;
    // Both flags need the matching side: with 10 bytes shown, target 10 on the right sets to_end,
    // on the left neither.
    move.to_front = target == 1 && left;
    move.to_end = target == shown_size && !left;
    if (start < target) {
        move.run_place = Operation::RunPlace::BeforeTarget;
    } else if (start > target) {
        move.run_place = Operation::RunPlace::AfterTarget;
    } else {
        move.run_place = Operation::RunPlace::AtTarget;  // the same byte: nothing moves
    }
    return move;
}

bool change_allowed(Number position, Number length, Number shown_size) {
    // The sum is the field's last byte: 5 bytes at position 6 end at 10 and fit a 10-byte record,
    // at 7 they are refused.
    return !(length - 1 + position > shown_size);
}

bool filter_range_allowed(Number start, Number end, Number shown_size) {
    return !(end < start || end > shown_size);
}

std::string blanks(Number count) {
    return std::string(static_cast<std::size_t>(round_to_integer(count)), ' ');
}

}  // namespace vorn
