#pragma once
// The Filter's test: whether a record holds the data where the Filter asks for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text_search.h"
#include "foundation/number.h"

namespace vorn {

// The first occurrence of the data must begin at `start` (specific mode), or lie wholly
// between `start` and `end` (anywhere mode). The positions are worked out once for a pass,
// as whole places, so that a record is tested without a sum in Numbers.
class RecordFilter {
  public:
    RecordFilter(std::string data, bool specific, Number start, Number end);

    // Inline into the pass, as the test is done for every record.
    [[gnu::always_inline]] bool holds(std::string_view record) const {
        const std::size_t size = record.size(), n = data_.size();
        // The empty text stands at byte 1 of a record that has one; an empty record never
        // holds it.
        if (n == 0) [[unlikely]]
            return size > 0 && empty_holds_;
        const char* const s = record.data();
        if (specific_) {
            // The first occurrence must begin at the start byte: the data stands there, and
            // no earlier occurrence, which would lie whole in the bytes before the last one
            // of the data there, exists. Only those bytes are searched.
            // For a text of one or two bytes at one of the first eight bytes, the places it
            // stands at come out as bits and the answer with no branch on them (the record's
            // length, the same record after record, is no such branch).
            if (n <= 2 && from_ < 8 && n + 7 <= size)
                return (first_candidates(s, n, ends_) & up_to_start_) == at_start_;
            if (from_ + n > size || !search_detail::same_bytes(s + from_, data_.data(), n))
                return false;
            if (from_ == 0) return true;
            if (from_ <= 16) return find_text_short(s, from_, size, data_, ends_) == not_found;
            return find_text_long(s, from_, data_) == not_found;
        }
        // An occurrence that ends by the end byte lies whole in the bytes up to it, and the
        // first such one is the first occurrence of all: only those bytes are searched.
        const std::size_t scope = size < scope_ ? size : scope_;
        if (n > scope) return false;
        if (scope - n < 16) {
            // A short scope is searched in place, its words free to read on to the record's
            // end. Whether a record holds the data follows no pattern, so for a text of one
            // or two bytes the answer is worked out from the places it stands at, without a
            // branch on them.
            if (n <= 2 && n + 7 <= size) {
                const std::uint32_t places = short_candidates(s, scope - n + 1, n, ends_);
                return (places != 0) & ((places & before_first_) == 0);
            }
            const std::size_t found = find_text_short(s, scope - n + 1, size, data_, ends_);
            return found != not_found && found >= first_place_;
        }
        const std::size_t found = find_text_long(s, scope - n + 1, data_);
        return found != not_found && found >= first_place_;
    }

    // How many bytes of a record the test may search at most: a long search makes a pass
    // worth its workers whatever the record's length.
    std::size_t searched() const { return specific_ ? from_ : scope_; }

  private:
    std::string data_;
    TextEnds ends_;
    bool specific_;
    bool empty_holds_ = false;  // whether the empty text holds in a record that is not empty
    // Specific mode: the start byte, counted from 0; beyond any record when the start is no
    // whole byte position, never the place of an occurrence.
    std::size_t from_ = 0;
    // Anywhere mode: the bytes up to the end byte, and the first place (from 0) at or after
    // the start byte; beyond any record when there is none.
    std::size_t scope_ = 0, first_place_ = 0;
    std::uint32_t before_first_ = 0;  // the places before `first_place_`, as bits
    // Specific mode: the places up to the start byte, and the start byte's alone, as bits.
    std::uint32_t up_to_start_ = 0, at_start_ = 0;
};

}  // namespace vorn
