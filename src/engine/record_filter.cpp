#include "engine/record_filter.h"

#include <cmath>
#include <utility>

namespace vorn {

namespace {

// A place past the end of any record, far enough below the top of size_t that a text's length
// added to it does not wrap.
constexpr std::size_t beyond = std::size_t{1} << 62;

// A Number at or above 1 as a whole place; the largest ones all past any record.
std::size_t whole_place(Number at) {
    return at >= static_cast<Number>(beyond) ? beyond : static_cast<std::size_t>(at);
}

}  // namespace

RecordFilter::RecordFilter(std::string data, bool specific, Number start, Number end)
    : data_(std::move(data)), specific_(specific) {
    if (!data_.empty()) ends_ = text_ends(data_);
    if (specific_) {
        empty_holds_ = start == 1;
        // A start that is no whole byte position is never the place of an occurrence.
        const bool whole = start >= 1 && start < 2147483648.0f &&
                           static_cast<Number>(static_cast<std::size_t>(start)) == start;
        from_ = whole ? static_cast<std::size_t>(start) - 1 : beyond;
        if (from_ < 8) {
            at_start_ = std::uint32_t{1} << from_;
            up_to_start_ = (at_start_ << 1) - 1;
        }
        return;
    }
    // The first occurrence, at place p (from 0), holds when p + 1 >= start and p + n <= end;
    // the empty text stands at place 0 and ends at byte 0. Places and lengths of records are
    // whole Numbers, so the sums compare as whole numbers do: an occurrence that ends by the
    // end byte lies in the first `scope_` bytes, and one at or after the start byte begins
    // at `first_place_` or later.
    empty_holds_ = 1 >= start && 0 <= end;
    scope_ = end >= 1 ? whole_place(end) : 0;  // none for NaN
    first_place_ = std::isnan(start) ? beyond : start <= 1 ? 0 : whole_place(std::ceil(start)) - 1;
    before_first_ = first_place_ >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << first_place_) - 1;
}

}  // namespace vorn
