#pragma once
// A pass: every record of an input read once, rebuilt, and appended to the output(s).

#include <bit>
#include <cstdint>
#include <cstring>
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
template <bool Chained, FilterShape Shape>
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

    // The places the records go to, the test's values and the answers of the last 64 records
    // are the loop's own: kept in the job, each would be stored and loaded again around every
    // record written, as the bytes written could be any of them. Whether a record holds the
    // data follows no pattern, so its output is picked by the answer as an index, not
    // branched to.
    [[gnu::flatten]] void run(const RecordBlock& block) {
        const FilterTest test = filter.test();
        held.clear();
        char* at[2];
        char* room_end[2];
        const auto places = [&](int k) {
            char* const data = reinterpret_cast<char*>(out[k].data.get());
            at[k] = data + out[k].size;
            room_end[k] = data + out[k].capacity;
        };
        places(0);
        places(1);
        // The answers of the records since the last whole word, the latest in the top bit.
        std::uint64_t answers = 0;
        std::size_t to_word = 64;  // records until the word is whole
        const auto answer = [&](unsigned h) {
            answers = answers >> 1 | std::uint64_t{h} << 63;
            if (--to_word == 0) {
                held.push_back(answers);
                to_word = 64;
            }
        };
        const auto one = [&](std::string_view record, std::string_view) {
            if constexpr (Chained) before.rebuild_first(before.steps().size(), record, scratch);
            const unsigned h = test.template holds<Shape, !Chained>(record) ? 1 : 0;
            const std::size_t length = record.size();
            char* const to = at[h];
            if (static_cast<std::size_t>(room_end[h] - to) < length + 2) [[unlikely]] {
                grow_to_take(h, record, at);
                places(h);
            } else {
                if constexpr (Chained)
                    copy_bytes(to, record.data(), length);
                else
                    copy_wide(to, record.data(), length);
                to[length] = line_rule::cr;
                to[length + 1] = line_rule::lf;
                at[h] = to + length + 2;
            }
            answer(h);
        };
        if constexpr (Chained) {
            too_long = !take_block_records(block, one);
        } else {
            // A run of records of one length: room for all of them in both outputs at once,
            // and no look at a record's length, the same for all of them.
            const auto run_of = [&](const RecordRun& run, std::string_view) {
                const std::size_t length = run.length, stride = run.stride();
                for (int k = 0; k < 2; ++k) {
                    if (static_cast<std::size_t>(room_end[k] - at[k]) < run.count * stride)
                        [[unlikely]] {
                        room_for_run(k, run, at);
                        places(k);
                    }
                }
                const char* record = run.first;
                for (std::size_t i = 0; i < run.count; ++i, record += stride) {
                    const unsigned h =
                        test.template holds<Shape, true>(std::string_view(record, length)) ? 1 : 0;
                    char* const to = at[h];
                    copy_wide(to, record, length);
                    to[length] = line_rule::cr;
                    to[length + 1] = line_rule::lf;
                    at[h] = to + stride;
                    answer(h);
                }
            };
            too_long = !take_block_runs(block, one, run_of);
        }
        if (to_word != 64) held.push_back(answers >> to_word);
        for (int k = 0; k < 2; ++k)
            out[k].size =
                static_cast<std::size_t>(at[k] - reinterpret_cast<char*>(out[k].data.get()));
        std::uint64_t met = 0;
        for (const std::uint64_t word : held)
            met += static_cast<std::uint64_t>(std::popcount(word));
        counts = {met, held.size() * 64 - to_word % 64 - met};
    }

  private:
    // The output blocks' sizes as far as written, then the record appended to the one it
    // goes to, which grows for it.
    [[gnu::noinline]] void grow_to_take(unsigned h, std::string_view record, char* const* at) {
        for (int k = 0; k < 2; ++k)
            out[k].size =
                static_cast<std::size_t>(at[k] - reinterpret_cast<char*>(out[k].data.get()));
        out[h].write_line(record, 0);
    }
    // The output block `k`'s size as far as written, then room in it for every record of
    // `run`.
    [[gnu::noinline]] void room_for_run(int k, const RecordRun& run, char* const* at) {
        out[k].size = static_cast<std::size_t>(at[k] - reinterpret_cast<char*>(out[k].data.get()));
        out[k].room_for_lines(run.count, run.length);
    }
};

template <bool Chained, FilterShape Shape, class OnRecord>
void filter_records(RecordFile& input, RecordFile& met, RecordFile& fal, const Chain& before,
                    const RecordFilter& filter, const FilterPlaces& places, FilterCounts& counts,
                    OnRecord& on_record) {
    // Whether a record holds the data follows no pattern, so the file, its place and its
    // counter are picked by the answer, not branched to.
    RecordFile* const files_of[2] = {&fal, &met};
    const int places_of[2] = {places.write_fal, places.write_met};
    std::uint64_t* const counts_of[2] = {&counts.fal, &counts.met};
    Chain::Scratch scratch;
    const FilterTest test = filter.test();
    // `in_buffer`: the record is one of take_views, in the read buffer with room after it for
    // a wide copy, unless the operations before leave it in a scratch string.
    const auto one = [&](std::string_view record, auto in_buffer) {
        if constexpr (Chained) before.rebuild_first(before.steps().size(), record, scratch);
        constexpr bool room_after = !Chained && decltype(in_buffer)::value;
        const int held = test.template holds<Shape, room_after>(record) ? 1 : 0;
        if constexpr (!Chained && decltype(in_buffer)::value)
            files_of[held]->write_line_wide(record, places_of[held]);
        else
            files_of[held]->write_line(record, places_of[held]);
        ++*counts_of[held];
        on_record(held == 1);
    };
    // A block's records go to their files after those before it, each heard in its turn;
    // then the failure of a record too long, where reading stopped.
    using Job = FilterJob<Chained, Shape>;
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
    // Whole blocks, though the job writes two files: each of them gets about half a block's
    // bytes, and a writer handed a quarter of one at a time is woken twice as often. Every
    // record is copied to one of two outputs besides its test, which workers pay for whatever
    // the record's length (timed at 100-byte records: 1.39 of cat's speed against 0.93 on one
    // thread).
    const std::unique_ptr<BlockCrew<Job>> crew = BlockCrew<Job>::start(input, Job(before, filter));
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
    filter.with_shape([&](auto shape) {
        constexpr FilterShape Shape = decltype(shape)::value;
        if (before.steps().empty())
            pass_detail::filter_records<false, Shape>(input, met, fal, before, filter, places,
                                                      counts, on_record);
        else
            pass_detail::filter_records<true, Shape>(input, met, fal, before, filter, places,
                                                     counts, on_record);
    });
}

}  // namespace vorn
