#include "engine/pass.h"

#include <type_traits>

#include "foundation/failure.h"

namespace vorn {

namespace {

// Whether the record a build is given lies in the read buffer, so that it may be copied wide
// (copy_wide): those of take_views do; the first and those of read_view may not.
using InBuffer = std::true_type;
using Apart = std::false_type;

// The records of one run of take_views with the whole rebuild of a record inline in its
// loop: left to its own measure the compiler makes a call of some part of every record.
template <class One>
[[gnu::flatten]] std::size_t take_run(RecordFile& input, std::uint64_t limit, One& one,
                                      int read_place) {
    return input.take_views(
        limit, [&](std::string_view record) { one(record, InBuffer{}); }, read_place);
}

// Every record from `first` on rebuilt by `build(record, where)` (which appends the output
// record and tells whether a Change replaced data; `where` is InBuffer or Apart), with the
// reports of `watch`.
template <class Build>
void rewrite_records(RecordFile& input, std::string_view first, const PassPlaces& places,
                     const PassWatch& watch, PassCounts& caller_counts, Build&& build) {
    // Counted in registers, handed to the caller's counts however the pass ends: the bytes
    // written for a record could otherwise be any count's, and the counts would go to memory
    // with every record.
    struct Counted {
        PassCounts& caller;
        PassCounts counts = caller;
        ~Counted() { caller = counts; }
    } counted{caller_counts};
    PassCounts& counts = counted.counts;
    const int read_place = places.read;
    const std::uint64_t every = watch.every == 0 ? ~std::uint64_t{0} : watch.every;
    std::uint64_t until_report = every - counts.read % every;
    // One record as the reads give it: counted before it is built, so that a failure to
    // write it counts it as read.
    const auto one = [&](std::string_view record, auto where) {
        ++counts.read;
        if (build(record, where)) ++counts.changed;
    };
    one(first, Apart{});
    if (counts.read == 1 && watch.report) watch.report(PassEvent::FirstRecord, counts);
    std::uint64_t taken = 1;
    for (;;) {
        until_report -= taken;
        if (until_report == 0) [[unlikely]] {
            until_report = every;
            if (watch.report) watch.report(PassEvent::Progress, counts);
        }
        if (input.at_end()) {
            if (watch.report) watch.report(PassEvent::Finished, counts);
            return;
        }
        // The records that lie whole in the read buffer in one run, up to the next report;
        // the one that needs more by the slower read.
        taken = take_run(input, until_report, one, read_place);
        if (taken == 0) {
            one(input.read_view(read_place), Apart{});
            taken = 1;
        }
    }
}

// `record` appended to `output` as `fill` builds it into `length` bytes: by copy_wide when the
// record lies in the read buffer (Wide), else byte for byte. `fill(out, wide)` is told which.
template <bool Wide, class Fill>
void append_built(RecordFile& output, std::size_t length, Fill&& fill, int place) {
    if constexpr (Wide)
        output.write_line_wide(
            length, [&](char* out) { fill(out, InBuffer{}); }, place);
    else
        output.write_line_built(
            length, [&](char* out) { fill(out, Apart{}); }, place);
}

// Where the run of cutting and filling operations that ends just before `end` begins (`end`
// itself when the operation before it is a Change or there is none).
std::size_t run_start_before(const Chain& chain, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && chain.steps()[start - 1].change() == Step::Change::None) --start;
    return start;
}

// A chain whose last operations only cut and fill, or that ends in a Change of one value
// after such a run: the run is built straight into the output buffer by its plan, and the
// Change made there, so that a record is copied once however many operations it goes through.
void run_into_output(RecordFile& input, RecordFile& output, std::string_view first,
                     const Chain& chain, const PassPlaces& places, const PassWatch& watch,
                     PassCounts& counts) {
    const Step& last = chain.steps().back();
    const bool change_last = last.change() == Step::Change::OneValue;
    const std::size_t run_end = chain.steps().size() - (change_last ? 1 : 0);
    const std::size_t run_start = run_start_before(chain, run_end);
    const int write_place = places.write;
    Chain::Scratch scratch;
    Chain::Plan plan;
    const auto build = [&](std::string_view r, auto wide_place) {
        // Most chains are one run from their first operation: nothing to build before it.
        bool replaced = run_start != 0 && chain.rebuild_first(run_start, r, scratch);
        if (r.size() != plan.record_size) [[unlikely]]
            chain.plan_run(run_start, run_end, r.size(), plan);
        const auto fill = [&](char* out, auto wide) {
            if constexpr (decltype(wide)::value)
                Chain::copy_plan_wide(plan, r, out);
            else
                Chain::copy_plan(plan, r, out);
            if (change_last) replaced |= last.change_in_place(out, plan.total);
        };
        append_built<decltype(wide_place)::value>(output, plan.total, fill, write_place);
        return replaced;
    };
    // The operations before the run leave the record in a scratch string, which has no room
    // for a wide copy.
    if (run_start == 0) {
        rewrite_records(input, first, places, watch, counts, build);
    } else {
        rewrite_records(input, first, places, watch, counts,
                        [&](std::string_view r, auto) { return build(r, Apart{}); });
    }
}

// The pass with the last operation built straight into the output buffer; the ones before
// it (Chained) into scratch strings kept for the whole pass, which copy byte for byte.
template <bool Chained>
void run_steps(RecordFile& input, RecordFile& output, std::string_view first, const Chain& chain,
               const PassPlaces& places, const PassWatch& watch, PassCounts& counts) {
    const Step& last = chain.steps().back();
    const int write_place = places.write;
    const std::size_t before = chain.steps().size() - 1;
    if constexpr (Chained) {
        const bool change_last = last.change() == Step::Change::OneValue;
        if (last.change() == Step::Change::None ||
            (change_last && run_start_before(chain, before) < before)) {
            run_into_output(input, output, first, chain, places, watch, counts);
            return;
        }
    }
    Chain::Scratch scratch;
    const auto earlier = [&](std::string_view& r) {
        if constexpr (Chained)
            return chain.rebuild_first(before, r, scratch);
        else
            return false;
    };
    // In the read buffer and still there after the operations before the last.
    const auto wide_for = [](auto where) {
        return std::bool_constant < !Chained && decltype(where)::value > {};
    };
    switch (last.change()) {
        case Step::Change::OneValue:
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r, auto at) {
                bool replaced = earlier(r);
                append_built<decltype(wide_for(at))::value>(
                    output, r.size(),
                    [&](char* out, auto wide) {
                        if constexpr (decltype(wide)::value)
                            replaced |= last.change_one_value_wide(r, out);
                        else
                            replaced |= last.change_one_value(r, out);
                    },
                    write_place);
                return replaced;
            });
            break;
        case Step::Change::Lookup:
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r, auto) {
                bool replaced = earlier(r);
                // The next record's place in the index is fetched while this one is done
                // (its field is where the input has it only when no operation comes first).
                if constexpr (!Chained) last.prefetch(input.buffered_bytes());
                output.write_line_built(
                    r.size(), [&](char* out) { replaced |= last.change_by_lookup(r, out); },
                    write_place);
                return replaced;
            });
            break;
        case Step::Change::None: {
            Step::Slices slices;
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r, auto at) {
                const bool replaced = earlier(r);
                if (r.size() != slices.record_size) [[unlikely]]
                    last.slices_for(r.size(), slices);
                append_built<decltype(wide_for(at))::value>(
                    output, slices.total,
                    [&](char* out, auto wide) {
                        if constexpr (decltype(wide)::value)
                            last.copy_slices_wide(slices, r, out);
                        else
                            last.copy_slices(slices, r, out);
                    },
                    write_place);
                return replaced;
            });
            break;
        }
    }
}

}  // namespace

void rebuild_pass(RecordFile& input, RecordFile& output, std::span<const Operation> operations,
                  const PassPlaces& places, const PassWatch& watch, PassCounts& counts) {
    if (input.at_end()) return;
    const std::string_view first = input.read_view(places.read);
    const Chain chain = at_location(places.plan, [&] { return Chain(operations); });
    if (chain.steps().empty()) {
        rewrite_records(input, first, places, watch, counts, [&](std::string_view r, auto) {
            output.write_line(r, places.write);
            return false;
        });
    } else if (chain.steps().size() == 1) {
        run_steps<false>(input, output, first, chain, places, watch, counts);
    } else {
        run_steps<true>(input, output, first, chain, places, watch, counts);
    }
}

}  // namespace vorn
