#pragma once
// SDF record files: read record by record by the program's line rule, appended to with CR LF,
// never truncated. Names are matched as file_names.h says.

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/copy_bytes.h"
#include "foundation/record_block.h"
#include "foundation/record_scan.h"
#include "foundation/stop.h"

namespace vorn {

class OutputWriter;

class RecordFile {
  public:
    enum class Mode { Read, Append };
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& name() const { return name_; }  // as opened, program text
    Mode mode() const { return mode_; }

    // The next record (without its line end); RunFailure 62 when nothing is left, 5 when a
    // record grows beyond 32,766 bytes.
    void read_record(std::string& record, int location);
    // The same, without a copy where it can: the bytes stay valid until the next operation
    // on this file. For passes that only look at a record or write it on.
    std::string_view read_view(int location) {
        std::string_view record;
        if (g_stop_signal.load(std::memory_order_relaxed) == 0 && view_in_buffer(record, location))
            [[likely]]
            return record;
        return read_view_slow(location);
    }
    // Up to `limit` next records, as views, each given to `take` in turn: those that lie whole
    // in the buffer and end at a plain carriage return, found from the marks of the buffer in
    // one run; the number given. It stops before a record that needs more (the buffer's end,
    // a byte 0 or 26, a line feed before the carriage return) and before a stop request, so
    // 0 means: read that record by read_view. The views stay valid until the next operation
    // on this file that reads. Each lies in the read buffer, with at least `wide_slack` bytes
    // readable after it (for copy_wide).
    // `take` is made inline in the loop: left to its own measure the compiler makes a call of
    // some part of every record.
    template <class Take>
    [[gnu::flatten]] std::size_t take_views(std::size_t limit, Take&& take, int location) {
        if (mode_ != Mode::Read || begin_ >= end_) return 0;
        // The buffer's bounds and the place reached are held in registers: `take` writes
        // records out through char pointers, and the members would otherwise be read again
        // after every one of them. Only the place is stored, at each record.
        const std::uint8_t* const base = buffer_.get();
        const std::uint64_t* const marks = marks_.get();
        const std::size_t end = end_;
        const std::size_t words = (end + 63) / 64;
        std::size_t begin = begin_;
        std::size_t word = begin / 64, taken = 0;
        std::uint64_t bits = marks[word] & (~std::uint64_t{0} << (begin % 64));
        location_ = location;
        while (taken < limit) {
            // A stop request is heard before every record, as read_view hears it.
            if (g_stop_signal.load(std::memory_order_relaxed) != 0) [[unlikely]]
                return taken;
            while (bits == 0) {
                if (++word >= words) return taken;
                bits = marks[word];
            }
            const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (base[at] != 13 || at - begin > max_record_length ||
                (at != begin && base[at - 1] == 10))
                return taken;
            bits &= bits - 1;
            // The record is taken before it is given, so a failure while it is handled leaves
            // the file after it. A line feed is never marked: skipping it leaves the bits.
            const std::size_t from = begin;
            begin = at + 1;
            const bool last = begin == end;
            if (last) {
                skip_lf_ = true;
            } else if (base[begin] == 10) {
                ++begin;
            }
            begin_ = begin;
            take(std::string_view(reinterpret_cast<const char*>(base + from), at - from));
            ++taken;
            if (last) return taken;
        }
        return taken;
    }
    // The records left in the read buffer, handed over whole with the buffer itself when none
    // of the buffer's bytes needs the slow path of the reading rule (no byte 0 or 26, the
    // last record ending at the buffer's last record end); the file reads on into the
    // buffers `block` held, which must be none or of room for the bytes that wait and at least
    // one more (a buffer they fill would read nothing, as at the file's end). False, with
    // nothing taken, when the records must be read one by one.
    bool take_block(RecordBlock& block, int location);
    // Whether take_block would hand the records over (to a block with room enough).
    bool block_ready() const;
    // The unread bytes of the buffer for each record end marked among them: about how long
    // the records there are.
    std::size_t mean_record_length() const;
    // Reading, for a pass that measures records from the marks alone (the size test): each
    // buffer read from here on looked at for take_paired too, and reads of up to `capacity`
    // bytes once the file has filled the buffer it has (fewer, larger reads copy faster, and
    // such a pass looks at each byte once as it comes; a small file keeps the small buffer).
    void read_for_measuring(std::size_t capacity);
    // Reading: every buffer read from here on is looked at for lines_paired too.
    void look_for_pairs() {
        if (mode_ == Mode::Read) pairs_wanted_ = true;
    }
    // Whether the unread bytes are plain records that all end in a carriage return and a line
    // feed (after look_for_pairs or read_for_measuring): no byte 0 or 26, every mark a
    // carriage return with its line feed right after it (the last one's may come first in
    // the next buffer), no other line feed, and none first.
    bool lines_paired() const {
        return mode_ == Mode::Read && paired_ && plain_ && begin_ < end_ &&
               buffer_[begin_] != line_rule::lf;
    }
    // True when no byte is left or the next byte is a 26; reads nothing.
    bool at_end() {
        if (mode_ == Mode::Read && begin_ < end_ && buffer_[begin_] != line_rule::eof_mark)
            [[likely]]
            return false;
        return at_end_slow();
    }
    // Those bytes as they stand, before the reading rule: what the next record will most
    // likely hold, for a pass that fetches ahead what that record will need.
    std::string_view buffered_bytes() const {
        return {reinterpret_cast<const char*>(buffer_.get() + begin_), end_ - begin_};
    }
    // One byte for readers of items (the LOOKUP file), bytes 0 included: nullopt at the end
    // (physical or 26).
    std::optional<std::uint8_t> peek_byte();
    std::optional<std::uint8_t> next_byte();
    // Appends the bytes, then 13 and 10.
    void write_line(std::string_view text, int location) {
        if (mode_ == Mode::Append && end_ + text.size() + 2 <= capacity_) [[likely]] {
            std::uint8_t* const out = buffer_.get() + end_;
            copy_bytes(out, text.data(), text.size());
            out[text.size()] = line_rule::cr;
            out[text.size() + 1] = line_rule::lf;
            end_ += text.size() + 2;
            return;
        }
        write_line_slow(text, location);
    }
    // Appends a line of `length` bytes built in place by `fill`, which is given the place of
    // those bytes and must write every one of them; then 13 and 10. A record rebuilt this way
    // goes to the output without a copy on the way.
    template <class Fill>
    void write_line_built(std::size_t length, Fill&& fill, int location) {
        if (!(mode_ == Mode::Append && end_ + length + 2 <= capacity_)) [[unlikely]] {
            if (!make_room(length + 2, location)) {
                std::string line(length, '\0');
                fill(line.data());
                write_line_slow(line, location);
                return;
            }
        }
        char* const out = reinterpret_cast<char*>(buffer_.get() + end_);
        fill(out);
        out[length] = line_rule::cr;
        out[length + 1] = line_rule::lf;
        end_ += length + 2;
    }
    // The same for a `fill` that may write up to `wide_slack` bytes past the `length` (by
    // copy_wide); those bytes are not part of the line. Near the buffer's end, where that room
    // is not left, the line is built aside and appended as write_line appends it, so the
    // buffer is handed off where it would be otherwise.
    template <class Fill>
    void write_line_wide(std::size_t length, Fill&& fill, int location) {
        if (!(mode_ == Mode::Append && end_ + length + 2 + wide_slack <= capacity_)) [[unlikely]] {
            std::string line(length + wide_slack, '\0');
            fill(line.data());
            write_line(std::string_view(line.data(), length), location);
            return;
        }
        char* const out = reinterpret_cast<char*>(buffer_.get() + end_);
        fill(out);
        out[length] = line_rule::cr;
        out[length + 1] = line_rule::lf;
        end_ += length + 2;
    }
    // write_line for bytes with `wide_slack` bytes readable after them (a record of
    // take_views): copied by copy_wide.
    void write_line_wide(std::string_view text, int location) {
        write_line_wide(
            text.size(), [&](char* out) { copy_wide(out, text.data(), text.size()); }, location);
    }
    // Appends the text cut or filled with `pad` to exactly `width` bytes, then 13 and 10.
    void write_line(std::string_view text, std::size_t width, char pad, int location) {
        if (mode_ == Mode::Append && text.size() < width && width <= 64 &&
            end_ + width + 2 <= capacity_) [[likely]] {
            std::uint8_t* const out = buffer_.get() + end_;
            copy_bytes(out, text.data(), text.size());
            for (std::size_t i = text.size(); i < width; ++i)
                out[i] = static_cast<std::uint8_t>(pad);
            out[width] = line_rule::cr;
            out[width + 1] = line_rule::lf;
            end_ += width + 2;
            return;
        }
        write_padded_slow(text, width, pad, location);
    }
    // write_line with `pad` for bytes with `wide_slack` bytes readable after them (a record
    // of take_views, or a part of one): copied by copy_wide, the padding in whole blocks.
    void write_line_wide(std::string_view text, std::size_t width, char pad, int location) {
        if (text.size() >= width) {
            write_line_wide(text.substr(0, width), location);
            return;
        }
        if (width - text.size() > wide_slack ||
            !(mode_ == Mode::Append && end_ + width + 2 + wide_slack <= capacity_)) [[unlikely]] {
            write_line(text, width, pad, location);
            return;
        }
        std::uint8_t* const out = buffer_.get() + end_;
        copy_wide(out, text.data(), text.size());
        std::uint8_t pads[wide_slack];
        std::memset(pads, static_cast<unsigned char>(pad), wide_slack);
        std::memcpy(out + text.size(), pads, wide_slack);
        out[width] = line_rule::cr;
        out[width + 1] = line_rule::lf;
        end_ += width + 2;
    }
    // Appends the bytes of a block of output records (each with its line end) after what was
    // appended so far, handing the buffer itself to the writer: `block` gets back a buffer
    // written earlier, or none.
    void write_block(BlockOutput& block, int location);
    // The file's size in bytes, counting what was written so far.
    std::uint64_t length();
    // Whether the file is a regular file that holds what it says: not a pipe, a device, a
    // terminal, nor a file of the system's own under /proc or /sys.
    bool is_regular() const { return regular_; }
    // Reading: how far into the file the records taken so far reach, for a progress display.
    std::uint64_t bytes_taken() const { return file_offset_ - (end_ - begin_) - waiting_; }
    // For a pass that finds its records from the marks itself: the unread bytes of the read
    // buffer and their marks, given to `run(bytes, marks, begin, end)`, which returns where the
    // records it took there end (`begin` for none): after the last one's carriage return and
    // the line feed after it when the buffer holds it, where take_views would leave the file.
    // It may take only records that take_views would give (no byte 0 or 26, no carriage
    // return right after a line feed of its record, none longer than 32,766 bytes). Returns
    // whether any was taken; nothing is when a stop is requested.
    template <class Run>
    bool take_marked(Run&& run, int location) {
        location_ = location;  // the place of a read that follows to fill the buffer again
        if (mode_ != Mode::Read || begin_ >= end_ ||
            g_stop_signal.load(std::memory_order_relaxed) != 0)
            return false;
        const std::size_t to = run(static_cast<const std::uint8_t*>(buffer_.get()),
                                   static_cast<const std::uint64_t*>(marks_.get()), begin_, end_);
        if (to == begin_) return false;
        // A record that ended at the buffer's last byte: a line feed first in the next goes
        // with it.
        if (to == end_ && buffer_[to - 1] == line_rule::cr) skip_lf_ = true;
        begin_ = to;
        return true;
    }

    // take_marked for a buffer of plain records that all end in a carriage return and a line
    // feed (after read_for_measuring): no byte 0 or 26, and no line feed but those right after
    // a carriage return, so that every record ends at a mark and the next begins two bytes on.
    // `run` is given the unread bytes only when the last of them is a carriage return, so
    // all of them are records it may take.
    template <class Run>
    bool take_paired(Run&& run, int location) {
        if (!lines_paired() || buffer_[end_ - 1] != line_rule::cr) return false;
        return take_marked(run, location);
    }

  private:
    friend class RecordFiles;
    RecordFile() = default;
    bool fill();
    std::size_t read_buffer(std::size_t at);
    std::size_t last_record_end(std::size_t size) const;
    bool cut_short() const;
    // The place of the first byte 0, 13 or 26 at or after `from` in the buffer, or end_.
    std::size_t next_special(std::size_t from) const {
        std::size_t word = from / 64;
        std::uint64_t bits = marks_[word] & (~std::uint64_t{0} << (from % 64));
        const std::size_t words = (end_ + 63) / 64;
        while (bits == 0) {
            if (++word >= words) return end_;
            bits = marks_[word];
        }
        return word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    }
    // The next record as a view when it lies whole in the buffer and ends at a plain carriage
    // return, as most records do.
    bool view_in_buffer(std::string_view& record, int location) {
        if (mode_ != Mode::Read || begin_ >= end_) return false;
        const std::uint8_t* const base = buffer_.get();
        const std::size_t at = next_special(begin_);
        if (at >= end_ || base[at] != line_rule::cr || at - begin_ > max_record_length ||
            (at != begin_ && base[at - 1] == line_rule::lf))
            return false;
        location_ = location;
        record = std::string_view(reinterpret_cast<const char*>(base + begin_), at - begin_);
        begin_ = at + 1;
        if (begin_ == end_) {
            skip_lf_ = true;
        } else if (base[begin_] == line_rule::lf) {
            ++begin_;
        }
        return true;
    }
    std::string_view read_view_slow(int location);
    void write_padded_slow(std::string_view text, std::size_t width, char pad, int location);
    bool at_end_slow();
    void read_into(std::string& record, int location);
    void write_line_slow(std::string_view text, int location);
    // Room for `bytes` more in the write buffer (handing off what it holds); false when even
    // the empty buffer is too small.
    bool make_room(std::size_t bytes, int location);
    void hand_off(int location);
    void flush(int location);
    // True when a stop cut short a write that waited (the file is closed all the same).
    bool release(int location);
    void take(std::string& record, std::size_t from, std::size_t to, int location);

    std::string name_;
    Mode mode_ = Mode::Read;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool regular_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<std::uint64_t[]> marks_;  // read: where the bytes of the line rule stand
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0, end_ = 0;       // unread bytes (read) / pending bytes (append)
    std::uint64_t file_offset_ = 0;         // bytes read so far (read) / where pending bytes go
    std::size_t waiting_ = 0;               // read: bytes after end_ that no record end follows yet
    bool eof_mark_ = false;                 // a byte 26 or the physical end was reached
    bool skip_lf_ = false;                  // a record ended at the buffer's last byte, a 13
    bool plain_ = false;                    // read: no byte 0 or 26 among the buffer's bytes
    bool pairs_wanted_ = false;             // read: the buffers are looked at for take_paired
    bool paired_ = false;                   // read: the buffer's line ends are all CR LF
    std::size_t wanted_capacity_ = 0;       // read: the buffer a file that fills it grows to
    std::string scratch_;                   // the record of read_view when it could not be a view
    std::unique_ptr<OutputWriter> writer_;  // writes full buffers while the next one fills
    int location_ = 0;                      // the place of the last operation, for read failures
};

// How names reach the file system. Program names follow the rules below (code page 437,
// the bad-name rule, matched case-insensitively); exact names are paths of this system,
// handed over byte for byte, as the command-line interface for scripts takes them.
enum class NameRule { Program, Exact };

// An open that waits for another program at the other end of a pipe (a writer for an input,
// a reader for an output) tells its hook: Begin once (a notice can be shown), then Waiting
// about ten times a second, where false gives up (the open fails with 68, the device is not
// there), and End when the wait is over. Without a hook it waits until a stop is requested.
enum class WaitPhase { Begin, Waiting, End };
enum class WaitFor { Writer, Reader };
using WaitHook = std::function<bool(std::string_view name, WaitPhase phase, WaitFor other)>;

// Every file the program has open. Handles stay valid until their file is closed.
class RecordFiles {
  public:
    RecordFiles();
    ~RecordFiles();  // closes everything, keeping what was written (failures are swallowed)

    void set_name_rule(NameRule rule) { rule_ = rule; }

    // RunFailure 53 when the file does not exist; 64, 75, 70, 76 by the name and the system.
    RecordFile& open_read(std::string_view name, int location);
    // Creates a missing file (exclusively: a link planted under the name meanwhile is not
    // followed); appends to an existing one, also through a link to it. Writing starts at the
    // first byte 26 among the last 128 bytes, else at the end. RunFailure 55 when the same
    // file (by identity) is already open; 75 for a link that points nowhere.
    RecordFile& open_append(std::string_view name, int location);
    // The same for an output that must not exist yet: RunFailure 58 when anything stands
    // under the name, so that nothing that appeared in the meantime is ever written over.
    RecordFile& open_new(std::string_view name, int location);
    // A stream the program was started with (standard input or output) as a record file,
    // shown under `name`. The descriptor is duplicated, so closing the file leaves the stream.
    RecordFile& open_read_stream(int fd, std::string_view name, int location);
    RecordFile& open_append_stream(int fd, std::string_view name, int location);
    void close(RecordFile& file, int location);
    void close_all(int location);
    // Removes a regular file the user named. RunFailure 53 when missing, 55 when open, 75 for
    // anything that is not a regular file of its own (a link, a pipe, a device, a folder).
    void delete_file(std::string_view name, int location);
    // Removes the file of that name only when this run made it and it is still that file;
    // anything else under the name stays. False when nothing was removed.
    bool delete_created(std::string_view name, int location);
    // Removes the files this run made that are still empty and still the same files (an
    // output made, then the program stopped before a record reached it); never fails.
    void delete_empty_created();
    // Whether anything stands under that name (matched as open_read matches it): a file, a
    // folder, a pipe, a device, a link even when it points nowhere. Never fails, never waits.
    bool exists(std::string_view name);
    // RunFailure 53 (at `location`) when nothing stands under the name, or the failure of the
    // name itself (64, 76, 75); returns when something does. Opens nothing, so never waits.
    void probe(std::string_view name, int location);
    // Whether the name is a regular file itself (not a link to one, nor a file of the
    // system's own under /proc or /sys); never fails.
    bool is_plain_file(std::string_view name);
    // Whether the name reaches (links followed) something that is neither such a file nor a
    // folder: a pipe, a device, a socket, a system file. Never fails, never waits.
    bool is_special_file(std::string_view name);
    // Told while an open waits for another program at the other end of a pipe.
    void set_wait_hook(WaitHook hook) { wait_hook_ = std::move(hook); }
    // Called before every open: the work an open starts (a seek, a pass, a load) can take
    // long, so the program shows the user what it has told them before it begins.
    void set_before_open(std::function<void()> hook) { before_open_ = std::move(hook); }
    // A name the program holds otherwise than the user typed it (the command line's names,
    // in capitals). While remembered, a file of the typed spelling is the one the name opens,
    // before any file that matches the name only case-insensitively.
    void prefer_typed(std::string_view name, std::string_view typed);
    void forget_typed() { typed_.clear(); }

  private:
    std::string path_of(std::string_view name, int location) const;
    RecordFile& adopt_read(int fd, std::string_view name, int location);
    std::optional<std::string> quiet_path(std::string_view name) const;
    RecordFile& open_writing(std::string_view name, bool only_new, int location);
    RecordFile& adopt_append(int fd, std::string_view name, const std::string& path, int location);
    void wait_for_writer(int fd, std::string_view name, int location);
    int wait_for_reader(const std::string& path, std::string_view name, int location);
    // One round of a wait for a pipe's other end: the notice told (or kept), a give-up refused
    // as device unavailable. Returns whether the notice stands.
    bool tell_wait(bool told, std::string_view name, WaitFor what, int location);

    struct Created {
        std::string path;
        dev_t dev;
        ino_t ino;
    };
    std::list<std::unique_ptr<RecordFile>> open_;
    std::vector<Created> created_;  // the files this run made, as they were made
    std::function<void()> before_open_;
    std::vector<std::pair<std::string, std::string>> typed_;  // name, spelling as typed
    WaitHook wait_hook_;
    NameRule rule_ = NameRule::Program;
};

// The buffers each file gets when it is opened: reads go through one small enough to stay in
// the processor's cache while its records are cut; writes gather into a large one so that the
// system is called seldom. Tests make them small, so that records cross buffer boundaries.
struct RecordBufferSizes {
    std::size_t read = std::size_t{64} << 10;
    std::size_t write = std::size_t{512} << 10;
};
extern RecordBufferSizes g_record_buffer_sizes;

}  // namespace vorn
