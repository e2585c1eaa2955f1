// The LOOKUP item reader against a plain model of the item rule: any bytes as a LOOKUP file,
// read item by item through small read buffers until nothing is left, must give exactly the
// items the rule gives, and then failure 62.
//
// Input: byte 0 picks the read-buffer size; the rest is the file.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lookup_reader.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "scratch_folder.h"
#include "support/record_buffers.h"

namespace {

// The rule, one byte at a time, as it is stated.
class Model {
  public:
    explicit Model(std::string_view bytes) : bytes_(bytes) {
        // The file ends at the first 26 as a record file does.
        if (const auto mark = bytes_.find('\x1a'); mark != std::string_view::npos) {
            bytes_ = bytes_.substr(0, mark);
        }
    }
    bool at_end() const { return pos_ == bytes_.size(); }
    bool too_long() const { return too_long_; }

    std::string item() {
        std::string item;
        // Blanks, tabs and line feeds before the item; NUL bytes count for nothing anywhere.
        bool after_line_feed = false;
        while (!at_end()) {
            const char c = bytes_[pos_];
            if (c == '\n') {
                after_line_feed = true;
            } else if (c == ' ' || c == '\t') {
                after_line_feed = false;
            } else if (c != '\0') {
                break;
            }
            ++pos_;
        }
        if (at_end()) return item;
        if (bytes_[pos_] == '"') {
            ++pos_;
            while (!at_end()) {
                const char c = bytes_[pos_++];
                if (c == '"') break;
                if (c != '\0') take(item, c);
            }
            while (!at_end() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\0')) ++pos_;
            if (!at_end() && bytes_[pos_] == ',') {
                ++pos_;
            } else if (!at_end() && bytes_[pos_] == '\r') {
                ++pos_;
                if (!at_end() && bytes_[pos_] == '\n') ++pos_;
            }
            return item;
        }
        while (!at_end()) {
            const char c = bytes_[pos_++];
            if (c == ',') break;
            if (c == '\r' && !after_line_feed) {
                if (!at_end() && bytes_[pos_] == '\n') ++pos_;
                break;
            }
            if (c == '\0') continue;
            after_line_feed = c == '\n';
            if (c != '\n') take(item, c);
        }
        while (!item.empty() && item.back() == ' ') item.pop_back();
        return item;
    }

  private:
    // An item holds at most 32,767 bytes, as every text does.
    void take(std::string& item, char c) {
        if (item.size() == 32767) too_long_ = true;
        item.push_back(c);
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool too_long_ = false;
};

void trap(const char* what, std::size_t item) {
    std::fprintf(stderr, "LOOKUP reader disagrees with the item rule at item %zu: %s\n", item,
                 what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = vorn::fuzzing::write_scratch_file("VORNLOOK.UP", bytes);

    vorn::set_record_buffer_size(2 + data[0] % 32);
    vorn::RecordFiles files;
    vorn::RecordFile& file = files.open_read(path, 1);
    Model model(bytes);
    // Every item takes at least one byte, so this many reads reach the end.
    for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
        const bool nothing_left = model.at_end();
        std::string item;
        try {
            item = vorn::read_lookup_item(file, 2020);
        } catch (const vorn::RunFailure& failure) {
            if (failure.location != 2020) trap("failure at another place", n);
            if (failure.code == 5) {
                if (nothing_left || (model.item(), !model.too_long())) trap("item too long", n);
                return 0;
            }
            if (failure.code != 62) trap("unexpected failure", n);
            if (!nothing_left) trap("nothing left too early", n);
            return 0;
        }
        if (nothing_left) trap("an item read when nothing was left", n);
        if (item != model.item()) trap("a wrong item", n);
        if (model.too_long()) trap("an item too long accepted", n);
        if (file.at_end() != model.at_end()) trap("the end seen at another place", n);
    }
    trap("items without end", 0);
    return 0;
}
