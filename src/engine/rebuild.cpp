#include "engine/rebuild.h"

#include "foundation/failure.h"

namespace vorn {

namespace {

int whole(Number value) {
    return round_to_integer(value);
}

[[noreturn]] void illegal() {
    throw RunFailure(code::illegal_function_call, where::unknown);
}

}  // namespace

// Bytes a to a+n-1 of the record.
void Step::take(int a, int n) {
    if (a < 1 || n < 0) illegal();
    pieces_[count_++] = {false, false, static_cast<std::size_t>(a) - 1,
                         static_cast<std::size_t>(n)};
}

// Bytes a to the end.
void Step::take_rest(int a) {
    if (a < 1) illegal();
    pieces_[count_++] = {false, true, static_cast<std::size_t>(a) - 1, 0};
}

void Step::plan_move(const Operation& move) {
    const Number s = move.start, n = move.count, t = move.target;
    auto run = [&] { take(whole(s), whole(n)); };
    if (move.to_front) {
        run();
        take(1, whole(s - 1));
        take_rest(whole(s + n));
        return;
    }
    if (move.to_end) {
        take(1, whole(s - 1));
        take_rest(whole(s + n));
        run();
        return;
    }
    // Beside its own first byte the run is where it stands already: the record stays.
    if (s == t || move.run_place == Operation::RunPlace::AtTarget) {
        take_rest(1);
        return;
    }
    const bool start_before = move.run_place == Operation::RunPlace::BeforeTarget;
    if (!move.left && start_before) {
        take(1, whole(s - 1));
        take(whole(s + n), whole(t - (s + n) + 1));
        run();
        take_rest(whole(t + 1));
    } else if (!move.left) {
        take(1, whole(t));
        run();
        take(whole(t + 1), whole(s - 1 - t));
        take_rest(whole(s + n));
    } else if (start_before) {
        take(1, whole(s - 1));
        take(whole(s + n), whole(t - (s + n)));
        run();
        take_rest(whole(t));
    } else {
        take(1, whole(t - 1));
        run();
        take(whole(t), whole(s - t));
        take_rest(whole(s + n));
    }
}

Step::Step(const Operation& op) {
    using Kind = Operation::Kind;
    switch (op.kind) {
        case Kind::Delete:
            take(1, whole(op.start - 1));
            take_rest(whole(op.start + op.count));
            break;
        case Kind::Insert:
            take(1, whole(op.start));
            take_fill();
            take_rest(whole(op.start + 1));
            break;
        case Kind::LeftPad:
            take_fill();
            take_rest(1);
            break;
        case Kind::RightPad:
            take_rest(1);
            take_fill();
            break;
        case Kind::Move:
            plan_move(op);
            break;
        case Kind::Change:
            change_ = Change::OneValue;
            data_ = op.data;
            new_data_ = op.new_data;
            break;
        case Kind::LookupChange:
            change_ = Change::Lookup;
            field_start_ = whole(op.start);
            field_width_ = whole(op.width);
            if (field_start_ < 1 || field_width_ < 0) illegal();
            lookup_ = op.lookup;
            break;
    }
    if (change_ == Change::None) fill_ = op.fill;
}

bool Step::rebuild(std::string_view record, std::string& out) const {
    switch (change_) {
        case Change::OneValue:
            out.resize(record.size());
            return change_one_value(record, out.data());
        case Change::Lookup:
            out.resize(record.size());
            return change_by_lookup(record, out.data());
        case Change::None:
            break;
    }
    Slices slices;
    slices_for(record.size(), slices);
    out.resize(slices.total);
    copy_slices(slices, record, out.data());
    return false;
}

Chain::Chain(std::span<const Operation> operations) {
    steps_.reserve(operations.size());
    for (const Operation& operation : operations) steps_.emplace_back(operation);
}

bool Chain::rebuild_first(std::size_t steps, std::string_view& record,
                          std::string (&scratch)[2]) const {
    bool changed = false;
    for (std::size_t i = 0; i < steps; ++i) {
        std::string& out = scratch[i % 2];
        changed |= steps_[i].rebuild(record, out);
        record = out;
    }
    return changed;
}

bool Chain::rebuild(std::string_view record, std::string& out) const {
    if (steps_.empty()) {
        out.assign(record);
        return false;
    }
    std::string scratch[2];
    const bool changed = rebuild_first(steps_.size() - 1, record, scratch);
    return steps_.back().rebuild(record, out) || changed;
}

}  // namespace vorn
