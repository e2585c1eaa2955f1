#pragma once
// Worker threads for a pass: whole read buffers of records are rebuilt on them, several at
// once, while the program's own thread reads on and appends the finished blocks in the order
// they were read. Records, counts and failures come out as a pass on one thread makes them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "foundation/idle_spin.h"
#include "foundation/record_block.h"
#include "foundation/record_file.h"

namespace vorn {

// How many workers a pass gets and on what: `workers` -1 is what the environment variable
// VORN_WORKERS says (0 to 64), else as many as the processors this program may run on and that
// are idle when the pass starts leave beside its own thread and the writer's (at most four; none
// on a busy machine or one of one or two processors). A pass whose input is not a regular file,
// or has fewer bytes left than `least_bytes`, takes its records one by one on the program's
// thread; any other takes its input a block at a time, on the workers or, with none, on the
// program's thread, whatever the records' length. `long_records`: the mean length from which
// the tools that only copy are faster line by line: the split on a thread alone, the glue.
// Tests make blocks small and use the blocks for any input.
struct CrewSettings {
    int workers = -1;
    std::uint64_t least_bytes = std::uint64_t{4} << 20;
    std::size_t block_bytes = std::size_t{256} << 10;
    std::size_t long_records = 48;
};
extern CrewSettings g_crew_settings;

// The workers a pass gets on this machine, as g_crew_settings says. Judging the machine's
// idle processors, it also sets how long the pass's threads look for work before they sleep
// (idle_spin); when the workers are set, that stays as it is.
unsigned crew_workers();

// Threads that run the tasks handed to them, in the order handed, any of them any task.
class WorkCrew {
  public:
    // Threads that block every signal: the program's own thread acts on them. nullptr when
    // the system gives no thread.
    static std::unique_ptr<WorkCrew> start(unsigned workers);
    ~WorkCrew();  // after the tasks that run have ended; tasks not begun are dropped
    WorkCrew(const WorkCrew&) = delete;
    WorkCrew& operator=(const WorkCrew&) = delete;

    // A task that runs out of memory on a worker throws std::bad_alloc from `wait`, on the
    // program's thread, which ends the program as any failure there does.
    struct Task {
        std::function<void()> run;
        bool done = false;
        bool no_memory = false;
    };
    void hand(Task& task);
    void wait(Task& task);

  private:
    WorkCrew() = default;
    void work();
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Task*> waiting_;
    std::atomic<bool> quit_ = false;
    // For the threads that look for work before they sleep (see idle_spin): how long;
    // whether a worker looks now; the tasks waiting and those ended so far, read without the
    // lock while they look.
    std::chrono::nanoseconds spin_{0};
    bool spinning_ = false;
    std::atomic<std::size_t> queued_ = 0;
    std::atomic<std::uint64_t> finished_ = 0;
    std::vector<std::thread> threads_;
};

// A ring of blocks in flight: `Job` is what a worker makes of one block (its own state for
// the rebuild kept from block to block), with `void run(const RecordBlock&)` on a worker and
// whatever the caller's `merge(Job&)` does with it afterwards on the program's thread.
template <class Job>
class BlockCrew {
  public:
    // nullptr when the pass is better run record by record (see CrewSettings); `job` is copied
    // for every block in flight. A job that writes `outputs` files gets blocks that many
    // times smaller, so that the memory of the blocks in flight stays the same. With no
    // worker to be had, the blocks are rebuilt on the program's thread, one at a time.
    static std::unique_ptr<BlockCrew> start(RecordFile& input, const Job& job,
                                            std::size_t outputs = 1) {
        if (!input.is_regular() ||
            input.length() - input.bytes_taken() < g_crew_settings.least_bytes) {
            // Nothing judged of the machine for this pass: its threads sleep when idle.
            set_idle_spin(std::chrono::nanoseconds(0));
            return nullptr;
        }
        // On the program's thread alone, blocks twice as large, in the memory two workers'
        // blocks would take: each block's output wakes the writer, and on a busy machine,
        // where a pass runs alone, every wake costs the thread that reads.
        const unsigned workers = crew_workers();
        const std::size_t block = g_crew_settings.block_bytes * (workers == 0 ? 2 : 1) / outputs;
        return std::unique_ptr<BlockCrew>(new BlockCrew(workers, block < 64 ? 64 : block, job));
    }
    ~BlockCrew() { crew_.reset(); }  // the workers end before the blocks they use go
    // Whether the blocks are rebuilt on the program's thread, no worker being to be had.
    bool alone() const { return alone_; }

    // The records left in `input`'s buffer to a worker, when they can go as a block (see
    // RecordFile::take_block); the oldest block merged first when every slot is in flight.
    template <class Merge>
    bool offer(RecordFile& input, int location, Merge&& merge) {
        if (!input.block_ready()) return false;
        // The threads start with the first block: an input that never has one (a file of
        // bytes 0, say) is read as it would be without them.
        if (!alone_ && !crew_ && !(crew_ = WorkCrew::start(workers_))) alone_ = true;
        if (alone_) return rebuild_here(input, location, merge);
        Slot& slot = *slots_[next_ % slots_.size()];
        if (next_ - oldest_ == slots_.size()) merge_oldest(merge);
        if (slot.block.capacity != block_bytes_) slot.block.make(block_bytes_);
        if (!input.take_block(slot.block, location)) return false;
        ++next_;
        crew_->hand(slot.task);
        return true;
    }
    // Every block in flight merged, in order.
    template <class Merge>
    void drain(Merge&& merge) {
        while (oldest_ != next_) merge_oldest(merge);
    }

  private:
    struct Slot {
        RecordBlock block;
        Job job;
        WorkCrew::Task task;
    };
    BlockCrew(unsigned workers, std::size_t block_bytes, const Job& job)
        : workers_(workers), block_bytes_(block_bytes), alone_(workers == 0) {
        // A block for each worker: the reading waits for the oldest to be done.
        for (std::size_t i = 0; i < std::max(workers, 1u); ++i) {
            slots_.push_back(std::make_unique<Slot>(Slot{{}, job, {}}));
            Slot& slot = *slots_.back();
            slot.task.run = [&slot] { slot.job.run(slot.block); };
        }
    }
    // A block rebuilt on this thread and merged at once: the same code as on a worker, which
    // walks a buffer's records faster than taking them one by one.
    template <class Merge>
    bool rebuild_here(RecordFile& input, int location, Merge& merge) {
        Slot& slot = *slots_.front();
        if (slot.block.capacity != block_bytes_) slot.block.make(block_bytes_);
        if (!input.take_block(slot.block, location)) return false;
        slot.job.run(slot.block);
        merge(slot.job);
        return true;
    }
    template <class Merge>
    void merge_oldest(Merge& merge) {
        Slot& slot = *slots_[oldest_++ % slots_.size()];
        crew_->wait(slot.task);
        merge(slot.job);
    }

    unsigned workers_;
    std::size_t block_bytes_;
    bool alone_;  // the blocks are rebuilt on this thread
    std::unique_ptr<WorkCrew> crew_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::uint64_t next_ = 0, oldest_ = 0;  // blocks handed out and merged so far
};

// The multiples of `every` that a count of records passes as it grows from `count` by `added`:
// the progress reports owed for the records of a block.
inline std::uint64_t multiples_passed(std::uint64_t count, std::uint64_t added,
                                      std::uint64_t every) {
    return (count + added) / every - count / every;
}

// Every record of `input` to its end: those of a buffer that can go as a block to the crew's
// workers (`merge` takes each finished block, in order, on this thread), the others by
// `records()`, which takes at least the next record on this thread. `crew` may be null (all
// on this thread). Records taken here come after every block before them, and a failed read
// after the blocks read before it.
template <class Job, class Merge, class Records>
void run_blocks(RecordFile& input, BlockCrew<Job>* crew, int location, Merge& merge,
                Records&& records) {
    for (;;) {
        bool more = false;
        try {
            more = !input.at_end();
            if (more && crew && crew->offer(input, location, merge)) continue;
        } catch (const RunFailure&) {
            if (crew) crew->drain(merge);
            throw;
        }
        if (crew) crew->drain(merge);
        if (!more) return;
        records();
    }
}

}  // namespace vorn
