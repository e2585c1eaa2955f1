#pragma once
// The Filter's test: whether a record holds the data where the Filter asks for it.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/text_search.h"
#include "foundation/number.h"

namespace vorn {

// The first occurrence of the data must begin at `start` (specific mode), or lie wholly
// between `start` and `end` (anywhere mode). The positions are worked out once for a pass.
class RecordFilter {
  public:
    RecordFilter(std::string data, bool specific, Number start, Number end);

    // Inline into the pass, as the test is done for every record.
    [[gnu::always_inline]] bool holds(std::string_view record) const {
        // The empty text stands at byte 1 of a record that has one; an empty record never
        // holds it.
        if (record.empty()) return false;
        const std::size_t n = data_.size();
        if (specific_) {
            if (n == 0) return start_ == 1;
            // The first occurrence must begin at the start byte: the data stands there, and
            // no earlier occurrence, which would lie whole in the bytes before the last one
            // of the data there, exists. Only those bytes are searched.
            if (!whole_start_ || n > record.size() || from_ > record.size() - n ||
                !same_bytes(record.data() + from_, data_.data(), n))
                return false;
            return find_text(record.substr(0, from_ + n - 1), data_) == not_found;
        }
        // An occurrence that ends by the end byte lies whole in the bytes up to it, and the
        // first such one is the first occurrence of all: only those bytes are searched.
        std::string_view scope = record;
        if (n > 0 && end_ < static_cast<Number>(record.size())) {
            if (!(end_ >= 1)) return false;
            scope = record.substr(0, static_cast<std::size_t>(end_));
        }
        const std::size_t found = find_text(scope, data_);
        if (found == not_found) return false;
        const Number p = static_cast<Number>(found + 1);
        const Number last = p + static_cast<Number>(n) - 1;
        return p >= start_ && last <= end_;
    }

  private:
    static bool same_bytes(const char* a, const char* b, std::size_t n) {
        if (n > 8) return std::memcmp(a, b, n) == 0;
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    std::string data_;
    bool specific_;
    Number start_, end_;
    bool whole_start_ = false;
    std::size_t from_ = 0;  // the start byte, counted from 0
};

}  // namespace vorn
