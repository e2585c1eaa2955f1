#include "engine/pass.h"

#include "foundation/failure.h"

namespace vorn {

namespace {

// Every record from `first` on rebuilt by `build` (which appends the output record and tells
// whether a Change replaced data), with the reports of `watch`.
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
    std::string_view record = first;
    for (;;) {
        ++counts.read;
        if (build(record)) ++counts.changed;
        if (counts.read == 1 && watch.report) watch.report(PassEvent::FirstRecord, counts);
        if (--until_report == 0) [[unlikely]] {
            until_report = every;
            if (watch.report) watch.report(PassEvent::Progress, counts);
        }
        if (input.at_end()) {
            if (watch.report) watch.report(PassEvent::Finished, counts);
            return;
        }
        record = input.read_view(read_place);
    }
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
    rewrite_records(input, first, places, watch, counts, [&](std::string_view r) {
        // Most chains are one run from their first operation: nothing to build before it.
        bool replaced = run_start != 0 && chain.rebuild_first(run_start, r, scratch);
        if (r.size() != plan.record_size) [[unlikely]]
            chain.plan_run(run_start, run_end, r.size(), plan);
        output.write_line_built(
            plan.total,
            [&](char* out) {
                Chain::copy_plan(plan, r, out);
                if (change_last) replaced |= last.change_in_place(out, plan.total);
            },
            write_place);
        return replaced;
    });
}

// The pass with the last operation built straight into the output buffer; the ones before
// it (Chained) into scratch strings kept for the whole pass.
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
    switch (last.change()) {
        case Step::Change::OneValue:
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r) {
                bool replaced = earlier(r);
                output.write_line_built(
                    r.size(), [&](char* out) { replaced |= last.change_one_value(r, out); },
                    write_place);
                return replaced;
            });
            break;
        case Step::Change::Lookup:
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r) {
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
            rewrite_records(input, first, places, watch, counts, [&](std::string_view r) {
                const bool replaced = earlier(r);
                if (r.size() != slices.record_size) [[unlikely]]
                    last.slices_for(r.size(), slices);
                output.write_line_built(
                    slices.total, [&](char* out) { last.copy_slices(slices, r, out); },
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
        rewrite_records(input, first, places, watch, counts, [&](std::string_view r) {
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
