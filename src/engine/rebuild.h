#pragma once
// The rebuild of one record under an operation: the operation planned once for a pass (its
// stretches in whole numbers), then each record copied by stretches or changed in its copy.
// The pieces are inline, so that a pass builds each record straight into the output buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lookup_index.h"
#include "engine/operation.h"
#include "engine/text_search.h"
#include "foundation/copy_bytes.h"
#include "foundation/record_block.h"

namespace vorn {

// An operation planned for a pass. Planning is where an impossible stretch is found, since
// the positions are the same for every record: RunFailure 5 for a stretch before byte 1 or of
// negative length, 6 for a number beyond the 16-bit range, both at where::unknown.
class Step {
  public:
    explicit Step(const Operation& operation);

    enum class Change { None, OneValue, Lookup };
    Change change() const { return change_; }

    // The output record for `record` into `out` (which must not be `record`'s own string);
    // true when a Change replaced data.
    bool rebuild(std::string_view record, std::string& out) const;

    // ---- The pieces a pass builds with.

    // The bytes an output record is made of: stretches of the input record (by their place
    // in it) and the fill text, in their order. They depend only on the record's length, so
    // a pass works them out again only when the length changes.
    struct Slices {
        bool fill[4];
        std::size_t from[4];
        std::size_t size[4];
        int count = 0;
        std::size_t total = 0;
        std::size_t record_size = static_cast<std::size_t>(-1);  // what they were worked out for
    };
    inline void slices_for(std::size_t record_size, Slices& s) const;
    inline void copy_slices(const Slices& s, std::string_view record, char* out) const;
    // The same by copy_wide: `record` and `out` need `wide_slack` bytes of room after them.
    inline void copy_slices_wide(const Slices& s, std::string_view record, char* out) const;
    // The fill text with `wide_slack` bytes more after it, so that it can be copied wide.
    const char* fill_wide() const { return fill_wide_.data(); }
    // A Change: `record` copied to `out` (room for its bytes) with the data replaced.
    inline bool change_one_value(std::string_view record, char* out) const;
    // The same with the record copied wide (copy_slices_wide's room).
    inline bool change_one_value_wide(std::string_view record, char* out) const;
    [[gnu::always_inline]] inline bool change_by_lookup(std::string_view record, char* out) const;
    // The LOOKUP change alone, into `out`, which holds a copy of `record` already.
    bool replace_field(std::string_view record, char* out) const {
        return lookup_->replace_field_into(field_, record, out);
    }
    // A Change of one value made in the `size` bytes at `bytes` themselves.
    inline bool change_in_place(char* bytes, std::size_t size) const;
    // The same in each of `count` records of `length` bytes from `bytes` on, each followed by
    // its line end: the records changed.
    inline std::uint64_t change_in_run(char* bytes, std::size_t count, std::size_t length) const;
    // For a LOOKUP change: fetches ahead what the field of `bytes` will need.
    void prefetch(std::string_view bytes) const { lookup_->prefetch_field(field_, bytes); }

  private:
    struct Piece {
        bool fill = false;     // the fill text instead of bytes of the record
        bool to_end = false;   // bytes `from` to the end
        std::size_t from = 0;  // 0-based
        std::size_t length = 0;
    };
    void take(int a, int n);
    void take_rest(int a);
    void take_fill() { pieces_[count_++] = {true, false, 0, 0}; }
    void plan_move(const Operation& move);

    Piece pieces_[4];
    int count_ = 0;
    Change change_ = Change::None;
    std::string fill_, fill_wide_, data_, new_data_;
    const LookupIndex* lookup_ = nullptr;
    LookupIndex::Field field_;  // the LOOKUP field
};

// Operations applied to each record in their order: the output equals that of the same
// operations run as passes one after another.
class Chain {
  public:
    // Plans every operation (the failures of Step).
    explicit Chain(std::span<const Operation> operations);
    std::span<const Step> steps() const { return steps_; }
    // The record as all the operations leave it, into `out`; true when a Change replaced data.
    bool rebuild(std::string_view record, std::string& out) const;
    // Operations that only cut and fill one after another (no Change among them) make each
    // output byte from one byte of the record or of a fill text: worked out once for a
    // record length, such a run costs one copy of the record however many operations it
    // holds. A piece is `size` bytes from `from` of the record (text null) or of a fill text.
    struct Plan {
        struct Piece {
            const char* text;
            std::size_t from, size;
        };
        std::vector<Piece> pieces;
        std::vector<Piece> spare;  // where the pieces are worked out, kept for its room
        std::size_t total = 0;
        std::size_t record_size = static_cast<std::size_t>(-1);  // what it was worked out for
        std::size_t end = 0;                                     // and the run's end
    };
    // The plan of the operations `first` to `end` - 1 (none of them a Change) for a record
    // of `record_size` bytes.
    void plan_run(std::size_t first, std::size_t end, std::size_t record_size, Plan& plan) const;
    static inline void copy_plan(const Plan& plan, std::string_view record, char* out);
    // The same by copy_wide (copy_slices_wide's room; the fill texts have theirs).
    static inline void copy_plan_wide(const Plan& plan, std::string_view record, char* out);
    // Every record of `run` (the plan worked out for its length) copied by the plan to `out`,
    // one after another, each with its line end: `plan.total` + 2 bytes a record, with the
    // room of copy_wide after them. `then(place)` for each record after it is copied (a Change
    // made there) tells whether it changed the record; the count of those it changed.
    template <class Then>
    static std::uint64_t copy_run(const Plan& plan, const RecordRun& run, char* out, Then&& then);
    // What a pass keeps from record to record for the operations before its last: two
    // strings the records are built in, so that a record costs no allocation, and the plan
    // of each run of cutting and filling operations for the length it last saw, which most
    // records share.
    struct Scratch {
        std::string text[2];
        std::vector<Plan> plans;
    };
    // The record as the first `steps` operations leave it: `record` becomes a view of one of
    // the scratch strings (of `record` itself for none). True when a Change replaced data.
    inline bool rebuild_first(std::size_t steps, std::string_view& record, Scratch& scratch) const;

  private:
    std::vector<Step> steps_;
    // For each operation that cuts and fills, the end of the run of such operations it
    // begins (the index after its last).
    std::vector<std::size_t> run_end_;
};

inline void Step::slices_for(std::size_t record_size, Slices& s) const {
    s.count = 0;
    s.total = 0;
    s.record_size = record_size;
    for (int i = 0; i < count_; ++i) {
        const Piece& piece = pieces_[i];
        std::size_t from = 0, size = 0;
        if (piece.fill) {
            size = fill_.size();
        } else if (piece.from < record_size) {
            const std::size_t left = record_size - piece.from;
            from = piece.from;
            size = piece.to_end ? left : std::min(left, piece.length);
        }
        if (size == 0) continue;
        s.fill[s.count] = piece.fill;
        s.from[s.count] = from;
        s.size[s.count++] = size;
        s.total += size;
    }
}

inline void Step::copy_slices(const Slices& s, std::string_view record, char* out) const {
    for (int i = 0; i < s.count; ++i) {
        copy_bytes(out, s.fill[i] ? fill_.data() : record.data() + s.from[i], s.size[i]);
        out += s.size[i];
    }
}

inline void Step::copy_slices_wide(const Slices& s, std::string_view record, char* out) const {
    for (int i = 0; i < s.count; ++i) {
        copy_wide(out, s.fill[i] ? fill_wide_.data() : record.data() + s.from[i], s.size[i]);
        out += s.size[i];
    }
}

// The empty search text stands at byte 1 of every record but replaces nothing, so it counts
// no change.
inline bool Step::change_one_value(std::string_view record, char* out) const {
    if (!record.empty()) std::memcpy(out, record.data(), record.size());
    return change_in_place(out, record.size());
}

inline bool Step::change_one_value_wide(std::string_view record, char* out) const {
    copy_wide(out, record.data(), record.size());
    return change_in_place(out, record.size());
}

inline bool Step::change_in_place(char* bytes, std::size_t size) const {
    if (data_.empty()) return false;
    const std::size_t p = find_text(std::string_view(bytes, size), data_);
    if (p == not_found) return false;
    copy_bytes(bytes + p, new_data_.data(), std::min(data_.size(), new_data_.size()));
    return true;
}

// The data is looked for through the whole run at once, which costs a search a place found
// rather than one a record: a place that is not wholly inside a record (it runs into the line
// end) leaves that record as it is, since every later place in it would run on further.
inline std::uint64_t Step::change_in_run(char* bytes, std::size_t count, std::size_t length) const {
    if (data_.empty() || count == 0) return 0;
    const std::size_t stride = length + 2, size = count * stride, n = data_.size();
    const std::size_t kept = std::min(n, new_data_.size());
    std::uint64_t changed = 0;
    for (std::size_t from = 0; from < size;) {
        const std::size_t found = find_text(std::string_view(bytes + from, size - from), data_);
        if (found == not_found) break;
        const std::size_t at = from + found, record = at - at % stride;
        if (at - record + n <= length) {
            copy_bytes(bytes + at, new_data_.data(), kept);
            ++changed;
        }
        from = record + stride;
    }
    return changed;
}

inline bool Step::change_by_lookup(std::string_view record, char* out) const {
    const std::size_t n = record.size();
    if (n >= 64 && n <= 128) {
        // Records of this size are common, and copied in eight moves of 16 bytes from both
        // ends in place of a call.
        const auto move = [&](std::size_t at) {
            char block[16];
            std::memcpy(block, record.data() + at, 16);
            std::memcpy(out + at, block, 16);
        };
        move(0);
        move(16);
        move(32);
        move(48);
        move(n - 64);
        move(n - 48);
        move(n - 32);
        move(n - 16);
    } else {
        copy_bytes(out, record.data(), n);
    }
    return lookup_->replace_field_into(field_, record, out);
}

inline void Chain::copy_plan(const Plan& plan, std::string_view record, char* out) {
    for (const Plan::Piece& piece : plan.pieces) {
        copy_bytes(out, piece.text ? piece.text + piece.from : record.data() + piece.from,
                   piece.size);
        out += piece.size;
    }
}

inline void Chain::copy_plan_wide(const Plan& plan, std::string_view record, char* out) {
    for (const Plan::Piece& piece : plan.pieces) {
        copy_wide(out, piece.text ? piece.text + piece.from : record.data() + piece.from,
                  piece.size);
        out += piece.size;
    }
}

namespace run_copy {

// The run's records copied by the `Count` pieces of a plan, each by its wide move alone when
// `Short` says that none is longer. A piece goes from one record to the next by the stride, a
// fill text not at all. Held here, the pieces stay in registers: the stores through `out`
// could otherwise be to any of them, and they would be loaded again for every record.
template <std::size_t Count, bool Short, class Then>
[[gnu::always_inline]] inline std::uint64_t copy(const Chain::Plan::Piece* pieces,
                                                 const RecordRun& run, std::size_t total, char* out,
                                                 Then& then) {
    constexpr std::size_t count = Count;
    const char* from[count];
    std::size_t step[count], size[count];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < count; ++i) {
        const Chain::Plan::Piece& piece = pieces[i];
        from[i] = (piece.text ? piece.text : run.first) + piece.from;
        step[i] = piece.text ? 0 : run.stride();
        size[i] = piece.size;
    }
    const char line_end[2] = {'\r', '\n'};
    std::uint64_t changed = 0;
    for (std::size_t k = run.count; k > 0; --k) {
        char* place = out;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < count; ++i) {
            if constexpr (Short)
                copy_wide_short(place, from[i]);
            else
                copy_wide(place, from[i], size[i]);
            place += size[i];
            from[i] += step[i];
        }
        changed += then(out) ? 1 : 0;
        std::memcpy(out + total, line_end, 2);
        out += total + 2;
    }
    return changed;
}

template <bool Short, class Then>
[[gnu::always_inline]] inline std::uint64_t copy_any(const Chain::Plan& plan, const RecordRun& run,
                                                     char* out, Then& then) {
    const Chain::Plan::Piece* const pieces = plan.pieces.data();
    const std::size_t total = plan.total;
    switch (plan.pieces.size()) {
        case 1:
            return copy<1, Short>(pieces, run, total, out, then);
        case 2:
            return copy<2, Short>(pieces, run, total, out, then);
        case 3:
            return copy<3, Short>(pieces, run, total, out, then);
        case 4:
            return copy<4, Short>(pieces, run, total, out, then);
        default:
            break;
    }
    // A plan of more pieces (a chain of many cuts and fills) a record at a time.
    const char line_end[2] = {'\r', '\n'};
    std::uint64_t changed = 0;
    for (std::size_t k = 0; k < run.count; ++k) {
        Chain::copy_plan_wide(plan, run.record(k), out);
        changed += then(out) ? 1 : 0;
        std::memcpy(out + total, line_end, 2);
        out += total + 2;
    }
    return changed;
}

}  // namespace run_copy

template <class Then>
std::uint64_t Chain::copy_run(const Plan& plan, const RecordRun& run, char* out, Then&& then) {
    bool short_pieces = true;
    for (const Plan::Piece& piece : plan.pieces) short_pieces &= piece.size <= wide_slack;
    return short_pieces ? run_copy::copy_any<true>(plan, run, out, then)
                        : run_copy::copy_any<false>(plan, run, out, then);
}

inline bool Chain::rebuild_first(std::size_t steps, std::string_view& record,
                                 Scratch& scratch) const {
    if (scratch.plans.size() < steps) scratch.plans.resize(steps);
    bool changed = false;
    int which = 0;
    for (std::size_t i = 0; i < steps;) {
        const Step& step = steps_[i];
        std::string& out = scratch.text[which];
        which ^= 1;
        switch (step.change()) {
            case Step::Change::OneValue:
                out.resize(record.size());
                changed |= step.change_one_value(record, out.data());
                ++i;
                break;
            case Step::Change::Lookup:
                out.resize(record.size());
                changed |= step.change_by_lookup(record, out.data());
                ++i;
                break;
            case Step::Change::None: {
                const std::size_t end = std::min(run_end_[i], steps);
                Plan& plan = scratch.plans[i];
                if (record.size() != plan.record_size || end != plan.end) [[unlikely]]
                    plan_run(i, end, record.size(), plan);
                out.resize(plan.total);
                copy_plan(plan, record, out.data());
                i = end;
                break;
            }
        }
        record = out;
    }
    return changed;
}

}  // namespace vorn
