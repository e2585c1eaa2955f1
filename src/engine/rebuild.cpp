/*
 * Turns operations into copy plans and applies them to records. Constructing a Step reduces a
 * cutting or filling operation to at most four pieces, which its rebuild fits to the record's
 * length before copying; a change instead copies the record and replaces data in the copy. Chain
 * groups neighbouring cutting and filling steps into runs, and plan_run folds a run into one list
 * of pieces. Its rebuild sends every step but the last through scratch strings, then lets the last
 * write the output.
 */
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
    // A zero length is accepted: deleting from byte 1 takes a first piece of no bytes, which
    // slices_for later drops. count_ goes unchecked here, so no operation may add more pieces than
    // the four pieces_ holds.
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
    // For ABCDEFGH with s = 2, n = 2, t = 5 the pieces are A, DE, BC, FGH. A target inside the run
    // but short of its last byte makes the second length negative, which take refuses.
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
        // The same numbers give A, D, BC, EFGH: the target byte now opens the rest instead of
        // closing the second piece.
        take(1, whole(s - 1));
        take(whole(s + n), whole(t - (s + n)));
        run();
        take_rest(whole(t));
    } else {
        // With s = 5, n = 2, t = 2 the pieces are A, EF, BCD, GH.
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
            // Start 0 is valid and puts the fill before the whole record, since this piece is then
            // empty and the rest begins at byte 1.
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
        case Kind::LookupChange: {
            change_ = Change::Lookup;
            const int start = whole(op.start), width = whole(op.width);
            if (start < 1 || width < 0) illegal();
            // Only the pointer is kept, so the index must outlive this Step.
            lookup_ = op.lookup;
            field_ = lookup_->field(start, width);
            break;
        }
    }
    // The spaces are room for wide copies to read past the text; slices_for measures fill_, so
    // they never count towards a record's length.
    if (change_ == Change::None) {
        fill_ = op.fill;
        fill_wide_ = fill_;
        fill_wide_.append(wide_slack, ' ');
    }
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
    run_end_.assign(steps_.size(), 0);
    // Walks backwards because each entry copies its successor's end: cut, fill, change, cut gives
    // 2, 2, 0, 4, the 0 standing unused at the change.
    for (std::size_t i = steps_.size(); i-- > 0;) {
        if (steps_[i].change() != Step::Change::None) continue;
        const bool run_goes_on =
            i + 1 < steps_.size() && steps_[i + 1].change() == Step::Change::None;
        run_end_[i] = run_goes_on ? run_end_[i + 1] : i + 1;
    }
}

void Chain::plan_run(std::size_t first, std::size_t end, std::size_t record_size,
                     Plan& plan) const {
    // The record itself to begin with; each operation's stretches are then taken from the
    // pieces the operations before it left.
    // The plan's own lists are reused: a pass plans anew at every change of the length, which
    // would otherwise cost two allocations.
    std::vector<Plan::Piece>& pieces = plan.pieces;
    std::vector<Plan::Piece>& next = plan.spare;
    pieces.clear();
    if (record_size > 0) pieces.push_back({nullptr, 0, record_size});
    std::size_t length = record_size;
    const auto add = [&](const char* text, std::size_t from, std::size_t size) {
        // Neighbouring bytes of the same text are copied as one stretch.
        if (!next.empty() && next.back().text == text &&
            next.back().from + next.back().size == from) {
            next.back().size += size;
        } else {
            next.push_back({text, from, size});
        }
    };
    for (std::size_t i = first; i < end; ++i) {
        Step::Slices slices;
        steps_[i].slices_for(length, slices);
        next.clear();
        for (int j = 0; j < slices.count; ++j) {
            if (slices.fill[j]) {
                add(steps_[i].fill_wide(), 0, slices.size[j]);
                continue;
            }
            // Positions here count in the record as the earlier steps left it, and `at` is where
            // each old piece begins there. Cutting bytes 3 and 4 of ten leaves pieces (0, 2) and
            // (4, 6); wanting the first four bytes then yields (0, 2) and (4, 2).
            const std::size_t want = slices.from[j], want_end = want + slices.size[j];
            std::size_t at = 0;
            for (const Plan::Piece& piece : pieces) {
                const std::size_t a = std::max(at, want), b = std::min(at + piece.size, want_end);
                if (a < b) add(piece.text, piece.from + (a - at), b - a);
                at += piece.size;
                if (at >= want_end) break;
            }
        }
        pieces.swap(next);
        length = slices.total;
    }
    plan.total = length;
    // rebuild_first compares this size and the end with what it needs before reusing a plan.
    plan.record_size = record_size;
    plan.end = end;
}

bool Chain::rebuild(std::string_view record, std::string& out) const {
    if (steps_.empty()) {
        out.assign(record);
        return false;
    }
    Scratch scratch;
    // Must run first, as it turns `record` into a view of a scratch string. In the return below,
    // the last step stands left of || so that it still writes `out` when an earlier change already
    // gave true.
    const bool changed = rebuild_first(steps_.size() - 1, record, scratch);
    return steps_.back().rebuild(record, out) || changed;
}

}  // namespace vorn
