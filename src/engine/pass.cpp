#include "engine/pass.h"

#include <cstring>
#include <type_traits>

#include "foundation/failure.h"
#include "foundation/work_crew.h"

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

// What a worker makes of a block: the records rebuilt into an output block by its own copy
// of the pass's `build`, and their counts. A run of records of one length goes to the build's
// `run(out, run, after)`, which rebuilds them all and tells in how many a Change replaced data.
template <class Build>
struct RebuildJob {
    Build build;
    BlockOutput out;
    PassCounts counts;
    bool too_long = false;  // the block ends at a record longer than 32,766 bytes

    explicit RebuildJob(const Build& b) : build(b) {}
    // A job copied for another slot of the crew: the build's state, an output of its own.
    RebuildJob(const RebuildJob& other) : build(other.build) {}
    void run(const RecordBlock& block) {
        counts = {};
        too_long = !take_block_runs(
            block,
            [&](std::string_view record, std::string_view after) {
                ++counts.read;
                if (build(out, record, InBuffer{}, after)) ++counts.changed;
            },
            [&](const RecordRun& run, std::string_view after) {
                counts.read += run.count;
                counts.changed += build.run(out, run, after);
            });
    }
};

// The records of a run one by one through `build`, for a build that has no quicker way.
template <class Build>
std::uint64_t run_each(Build& build, BlockOutput& out, const RecordRun& run,
                       std::string_view after) {
    const char* const end = after.data() + after.size();
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < run.count; ++i) {
        const std::string_view record = run.record(i);
        const char* const next = record.data() + run.stride();
        changed += build(out, record, InBuffer{}, std::string_view(next, end - next)) ? 1 : 0;
    }
    return changed;
}

// Every record from `first` on rebuilt by `build(out, record, where, after)`, which appends
// the output record to `out` (the output file, or a worker's block) and tells whether a Change
// replaced data; `where` is InBuffer or Apart, `after` the bytes that follow the record, for a
// build that fetches ahead. `build` is copied for every block in flight, with its state.
template <class Build>
void rewrite_records(RecordFile& input, RecordFile& output, std::string_view first,
                     const PassPlaces& places, const PassWatch& watch, PassCounts& caller_counts,
                     Build& build) {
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
        if (build(output, record, where, input.buffered_bytes())) ++counts.changed;
    };
    // Made before the first record is written, so that the records after it follow the
    // first report as closely as they did on one thread.
    using Job = RebuildJob<Build>;
    const std::unique_ptr<BlockCrew<Job>> crew = BlockCrew<Job>::start(input, Job(build));
    one(first, Apart{});
    if (counts.read == 1 && watch.report) watch.report(PassEvent::FirstRecord, counts);
    // A block's records go out after those before it, with a report for every `every`-th
    // record among them; then the failure of a record too long, where reading stopped.
    const auto merge = [&](Job& job) {
        const std::uint64_t reports = multiples_passed(counts.read, job.counts.read, every);
        counts.read += job.counts.read;
        counts.changed += job.counts.changed;
        output.write_block(job.out, places.write);
        until_report = every - counts.read % every;
        for (std::uint64_t i = 0; i < reports && watch.report; ++i)
            watch.report(PassEvent::Progress, counts);
        if (job.too_long) throw RunFailure(code::illegal_function_call, read_place);
    };
    const auto reports_due = [&](std::uint64_t taken) {
        until_report -= taken;
        if (until_report == 0) [[unlikely]] {
            until_report = every;
            if (watch.report) watch.report(PassEvent::Progress, counts);
        }
    };
    reports_due(1);
    run_blocks(input, crew.get(), read_place, merge, [&] {
        // The records that lie whole in the read buffer in one run, up to the next report;
        // the one that needs more by the slower read.
        std::uint64_t taken = take_run(input, until_report, one, read_place);
        if (taken == 0) {
            one(input.read_view(read_place), Apart{});
            taken = 1;
        }
        reports_due(taken);
    });
    if (watch.report) watch.report(PassEvent::Finished, counts);
}

// `record` appended to `output` as `fill` builds it into `length` bytes: by copy_wide when the
// record lies in the read buffer (Wide), else byte for byte. `fill(out, wide)` is told which.
template <bool Wide, class Out, class Fill>
void append_built(Out& output, std::size_t length, Fill&& fill, int place) {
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
// `WideOk`: no operation comes before the run, so the record is where the reads left it.
template <bool WideOk>
struct RunBuild {
    const Chain& chain;
    const Step& last;
    bool change_last;
    std::size_t run_start, run_end;
    int write_place;
    Chain::Scratch scratch{};
    Chain::Plan plan{};

    template <class Out, class Where>
    bool operator()(Out& out_file, std::string_view r, Where, std::string_view) {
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
        append_built<WideOk && Where::value>(out_file, plan.total, fill, write_place);
        return replaced;
    }
    std::uint64_t run(BlockOutput& out, const RecordRun& records, std::string_view after) {
        if constexpr (!WideOk) {
            return run_each(*this, out, records, after);
        } else {
            if (records.length != plan.record_size) [[unlikely]]
                chain.plan_run(run_start, run_end, records.length, plan);
            char* const place = out.room_for_lines(records.count, plan.total);
            Chain::copy_run(plan, records, place, [](char*) { return false; });
            out.lines_added(records.count, plan.total);
            return change_last ? last.change_in_run(place, records.count, plan.total) : 0;
        }
    }
};

void run_into_output(RecordFile& input, RecordFile& output, std::string_view first,
                     const Chain& chain, const PassPlaces& places, const PassWatch& watch,
                     PassCounts& counts) {
    const Step& last = chain.steps().back();
    const bool change_last = last.change() == Step::Change::OneValue;
    const std::size_t run_end = chain.steps().size() - (change_last ? 1 : 0);
    const std::size_t run_start = run_start_before(chain, run_end);
    // The operations before the run leave the record in a scratch string, which has no room
    // for a wide copy.
    if (run_start == 0) {
        RunBuild<true> build{chain, last, change_last, run_start, run_end, places.write};
        rewrite_records(input, output, first, places, watch, counts, build);
    } else {
        RunBuild<false> build{chain, last, change_last, run_start, run_end, places.write};
        rewrite_records(input, output, first, places, watch, counts, build);
    }
}

// The last operation built straight into the output buffer; the ones before it (Chained)
// into scratch strings kept for the whole pass, which copy byte for byte. A build of each kind
// of last operation, each with the state it keeps from record to record.
template <bool Chained>
struct LastBuild {
    const Chain& chain;
    const Step& last;
    int write_place;
    Chain::Scratch scratch{};

    std::size_t before() const { return chain.steps().size() - 1; }
    bool earlier(std::string_view& r) {
        if constexpr (Chained)
            return chain.rebuild_first(before(), r, scratch);
        else
            return false;
    }
    // In the read buffer and still there after the operations before the last.
    template <class Where>
    static constexpr bool wide_for = !Chained && Where::value;
};

template <bool Chained>
struct OneValueBuild : LastBuild<Chained> {
    template <class Out, class Where>
    bool operator()(Out& out_file, std::string_view r, Where, std::string_view) {
        bool replaced = this->earlier(r);
        append_built<LastBuild<Chained>::template wide_for<Where>>(
            out_file, r.size(),
            [&](char* out, auto wide) {
                if constexpr (decltype(wide)::value)
                    replaced |= this->last.change_one_value_wide(r, out);
                else
                    replaced |= this->last.change_one_value(r, out);
            },
            this->write_place);
        return replaced;
    }
    std::uint64_t run(BlockOutput& out, const RecordRun& records, std::string_view after) {
        if constexpr (Chained)
            return run_each(*this, out, records, after);
        else {
            // The records and their line ends are the output's bytes but for the data.
            char* const place = out.room_for_lines(records.count, records.length);
            std::memcpy(place, records.first, records.count * records.stride());
            out.lines_added(records.count, records.length);
            return this->last.change_in_run(place, records.count, records.length);
        }
    }
};

template <bool Chained>
struct LookupBuild : LastBuild<Chained> {
    template <class Out, class Where>
    bool operator()(Out& out_file, std::string_view r, Where, std::string_view after) {
        bool replaced = this->earlier(r);
        // The next record's place in the index is fetched while this one is done (its field
        // is where the input has it only when no operation comes first).
        if constexpr (!Chained) this->last.prefetch(after);
        out_file.write_line_built(
            r.size(), [&](char* out) { replaced |= this->last.change_by_lookup(r, out); },
            this->write_place);
        return replaced;
    }
    std::uint64_t run(BlockOutput& out, const RecordRun& records, std::string_view after) {
        if constexpr (Chained) {
            return run_each(*this, out, records, after);
        } else {
            // The records and their line ends copied at once, then each field replaced there.
            const char* const end = after.data() + after.size();
            const std::size_t stride = records.stride();
            char* place = out.room_for_lines(records.count, records.length);
            std::memcpy(place, records.first, records.count * stride);
            out.lines_added(records.count, records.length);
            std::uint64_t changed = 0;
            for (const char* r = records.first; r != records.first + records.count * stride;
                 r += stride, place += stride) {
                this->last.prefetch(std::string_view(r + stride, end - (r + stride)));
                changed += this->last.replace_field(std::string_view(r, records.length), place);
            }
            return changed;
        }
    }
};

template <bool Chained>
struct SlicesBuild : LastBuild<Chained> {
    Step::Slices slices{};
    template <class Out, class Where>
    bool operator()(Out& out_file, std::string_view r, Where, std::string_view) {
        const bool replaced = this->earlier(r);
        if (r.size() != slices.record_size) [[unlikely]]
            this->last.slices_for(r.size(), slices);
        append_built<LastBuild<Chained>::template wide_for<Where>>(
            out_file, slices.total,
            [&](char* out, auto wide) {
                if constexpr (decltype(wide)::value)
                    this->last.copy_slices_wide(slices, r, out);
                else
                    this->last.copy_slices(slices, r, out);
            },
            this->write_place);
        return replaced;
    }
    // A run by the plan of the one operation, which copies the fill text wide too.
    Chain::Plan plan{};
    std::uint64_t run(BlockOutput& out, const RecordRun& records, std::string_view after) {
        if constexpr (Chained) {
            return run_each(*this, out, records, after);
        } else {
            if (records.length != plan.record_size) [[unlikely]]
                this->chain.plan_run(0, 1, records.length, plan);
            Chain::copy_run(plan, records, out.room_for_lines(records.count, plan.total),
                            [](char*) { return false; });
            out.lines_added(records.count, plan.total);
            return 0;
        }
    }
};

// No operation: every record as it is.
struct CopyBuild {
    int write_place;
    template <class Out, class Where>
    bool operator()(Out& out_file, std::string_view r, Where, std::string_view) {
        if constexpr (Where::value)
            out_file.write_line_wide(r, write_place);
        else
            out_file.write_line(r, write_place);
        return false;
    }
    // The records of a run and their line ends are the bytes of the output as they stand.
    std::uint64_t run(BlockOutput& out, const RecordRun& records, std::string_view) {
        std::memcpy(out.room_for_lines(records.count, records.length), records.first,
                    records.count * records.stride());
        out.lines_added(records.count, records.length);
        return 0;
    }
};

template <bool Chained>
void run_steps(RecordFile& input, RecordFile& output, std::string_view first, const Chain& chain,
               const PassPlaces& places, const PassWatch& watch, PassCounts& counts) {
    const Step& last = chain.steps().back();
    if constexpr (Chained) {
        const std::size_t before = chain.steps().size() - 1;
        const bool change_last = last.change() == Step::Change::OneValue;
        if (last.change() == Step::Change::None ||
            (change_last && run_start_before(chain, before) < before)) {
            run_into_output(input, output, first, chain, places, watch, counts);
            return;
        }
    }
    const LastBuild<Chained> base{chain, last, places.write};
    switch (last.change()) {
        case Step::Change::OneValue: {
            OneValueBuild<Chained> build{base};
            rewrite_records(input, output, first, places, watch, counts, build);
            break;
        }
        case Step::Change::Lookup: {
            LookupBuild<Chained> build{base};
            rewrite_records(input, output, first, places, watch, counts, build);
            break;
        }
        case Step::Change::None: {
            SlicesBuild<Chained> build{base};
            rewrite_records(input, output, first, places, watch, counts, build);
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
        CopyBuild build{places.write};
        rewrite_records(input, output, first, places, watch, counts, build);
    } else if (chain.steps().size() == 1) {
        run_steps<false>(input, output, first, chain, places, watch, counts);
    } else {
        run_steps<true>(input, output, first, chain, places, watch, counts);
    }
}

}  // namespace vorn
