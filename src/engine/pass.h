#pragma once
// A pass: every record of an input read once, rebuilt, and appended to the output(s).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/operation.h"
#include "engine/rebuild.h"
#include "engine/record_filter.h"
#include "foundation/failure.h"
#include "foundation/record_block.h"
#include "foundation/record_file.h"
#include "foundation/work_crew.h"

namespace vorn {

// Kept by the caller, so that they stand however the pass ends (a failure, a stop).
struct PassCounts {
    std::uint64_t read = 0;     // records read (and written)
    std::uint64_t changed = 0;  // records in which a Change replaced data
};

enum class PassEvent {
    FirstRecord,  // the first record is written
    Progress,     // every `PassWatch::every`-th record is written
    Finished,     // the last record is written (not for an empty input)
};

// What the front end hears of a pass. `report` is called at those events only, never for
// every record; it may throw (a stop request, as ProgramEnd) to end the pass there. A signal
// is heard by the reads themselves (they throw ProgramEnd).
struct PassWatch {
    std::uint64_t every = 0;  // 0: no Progress reports
    std::function<void(PassEvent, const PassCounts&)> report;
};

// The places failures are raised at, as the front end names them.
struct PassPlaces {
    int read = 0;   // reading the input
    int write = 0;  // appending to the output
    int plan = 0;   // planning the operations (after the first record is read)
};

// Every record of `input` through `operations` in their order, appended to `output`. The
// operations are planned once the first record is read (an empty input plans nothing and
// reports nothing): the failures of Step at places.plan.
void rebuild_pass(RecordFile& input, RecordFile& output, std::span<const Operation> operations,
                  const PassPlaces& places, const PassWatch& watch, PassCounts& counts);

// ---- The Filter: every record through `before` (none for a Filter alone), then to `met`
// when it holds the data, else to `fal`, as it stands then.

struct FilterCounts {
    std::uint64_t met = 0, fal = 0;
};
struct FilterPlaces {
    int read = 0, write_met = 0, write_fal = 0;
};

// `on_record(bool held)` hears every record after it is written (inline: a template), or,
// when it also takes (std::span<const std::uint64_t> held, std::uint64_t count), the records
// of a block at once, bit i of `held` for the i-th; the counts stand however the pass ends.
template <class OnRecord>
void filter_pass(RecordFile& input, RecordFile& met, RecordFile& fal, const Chain& before,
                 const RecordFilter& filter, const FilterPlaces& places, FilterCounts& counts,
                 OnRecord&& on_record);

// ---- Inline parts.

namespace pass_detail {

// The records of one run of take_views, with the whole test of a record inline in the loop.
template <class One>
[[gnu::flatten]] std::size_t take_filter_run(RecordFile& input, One& one, int read_place) {
    return input.take_views(
        ~std::size_t{0}, [&](std::string_view record) { one(record, std::true_type{}); },
        read_place);
}

// What a worker makes of a block for the Filter: each record, as the operations before leave
// it, to the output block its test picks, and the answers in their order.
template <bool Chained>
struct FilterJob {
    const Chain& before;
    const RecordFilter& filter;
    Chain::Scratch scratch{};
    BlockOutput out[2];  // fal, met
    FilterCounts counts{};
    std::vector<std::uint64_t> held;  // bit i: record i of the block held the data
    bool too_long = false;

    std::uint64_t records() const { return counts.met + counts.fal; }

    FilterJob(const Chain& b, const RecordFilter& f) : before(b), filter(f) {}
    FilterJob(const FilterJob& other) : FilterJob(other.before, other.filter) {}
    void run(const RecordBlock& block) {
        counts = {};
        held.clear();
        too_long = !take_block_records(block, [&](std::string_view record, std::string_view) {
            if constexpr (Chained) before.rebuild_first(before.steps().size(), record, scratch);
            const int h = filter.holds(record) ? 1 : 0;
            if constexpr (Chained)
                out[h].write_line(record, 0);
            else
                out[h].write_line_wide(record, 0);
            const std::uint64_t i = records();
            if (i % 64 == 0) held.push_back(0);
            held.back() |= std::uint64_t(h) << (i % 64);
            ++(h == 1 ? counts.met : counts.fal);
        });
    }
};

template <bool Chained, class OnRecord>
void filter_records(RecordFile& input, RecordFile& met, RecordFile& fal, const Chain& before,
                    const RecordFilter& filter, const FilterPlaces& places, FilterCounts& counts,
                    OnRecord& on_record) {
    // Whether a record holds the data follows no pattern, so the file, its place and its
    // counter are picked by the answer, not branched to.
    RecordFile* const files_of[2] = {&fal, &met};
    const int places_of[2] = {places.write_fal, places.write_met};
    std::uint64_t* const counts_of[2] = {&counts.fal, &counts.met};
    Chain::Scratch scratch;
    // `in_buffer`: the record is one of take_views, in the read buffer with room after it for
    // a wide copy, unless the operations before leave it in a scratch string.
    const auto one = [&](std::string_view record, auto in_buffer) {
        if constexpr (Chained) before.rebuild_first(before.steps().size(), record, scratch);
        const int held = filter.holds(record) ? 1 : 0;
        if constexpr (!Chained && decltype(in_buffer)::value)
            files_of[held]->write_line_wide(record, places_of[held]);
        else
            files_of[held]->write_line(record, places_of[held]);
        ++*counts_of[held];
        on_record(held == 1);
    };
    // A block's records go to their files after those before it, each heard in its turn;
    // then the failure of a record too long, where reading stopped.
    using Job = FilterJob<Chained>;
    const auto merge = [&](Job& job) {
        counts.met += job.counts.met;
        counts.fal += job.counts.fal;
        met.write_block(job.out[1], places.write_met);
        fal.write_block(job.out[0], places.write_fal);
        // A listener that takes a block's answers at once (bit i for record i) gets them so.
        if constexpr (std::is_invocable_v<OnRecord&, std::span<const std::uint64_t>,
                                          std::uint64_t>) {
            on_record(std::span<const std::uint64_t>(job.held), job.records());
        } else {
            for (std::uint64_t i = 0; i < job.records(); ++i)
                on_record(((job.held[i / 64] >> (i % 64)) & 1) != 0);
        }
        if (job.too_long) throw RunFailure(code::illegal_function_call, places.read);
    };
    const std::unique_ptr<BlockCrew<Job>> crew =
        BlockCrew<Job>::start(input, Job(before, filter), 2,
                              filter.searched() > 32 ? RecordCost::Heavy : RecordCost::Light);
    run_blocks(input, crew.get(), places.read, merge, [&] {
        if (take_filter_run(input, one, places.read) == 0)
            one(input.read_view(places.read), std::false_type{});
    });
}

}  // namespace pass_detail

template <class OnRecord>
void filter_pass(RecordFile& input, RecordFile& met, RecordFile& fal, const Chain& before,
                 const RecordFilter& filter, const FilterPlaces& places, FilterCounts& counts,
                 OnRecord&& on_record) {
    if (before.steps().empty())
        pass_detail::filter_records<false>(input, met, fal, before, filter, places, counts,
                                           on_record);
    else
        pass_detail::filter_records<true>(input, met, fal, before, filter, places, counts,
                                          on_record);
}

}  // namespace vorn
