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
    : data_(std::move(data)) {
    FilterTest& t = test_;
    t.text = data_.data();
    t.n = data_.size();
    if (!data_.empty()) t.ends = text_ends(data_);
    if (specific) {
        t.empty_holds = start == 1;
        // A start that is no whole byte position is never the place of an occurrence.
        const bool whole = start >= 1 && start < 2147483648.0f &&
                           static_cast<Number>(static_cast<std::size_t>(start)) == start;
        t.from = whole ? static_cast<std::size_t>(start) - 1 : beyond;
        shape_ = FilterShape::At;
        if (t.from < 8) {
            t.at_start = std::uint32_t{1} << t.from;
            t.up_to_start = (t.at_start << 1) - 1;
            if (t.n <= 2) shape_ = FilterShape::AtFront;
        }
    } else {
        // The first occurrence, at place p (from 0), holds when p + 1 >= start and p + n <= end;
        // the empty text stands at place 0 and ends at byte 0. Places and lengths of records
        // are whole Numbers, so the sums compare as whole numbers do: an occurrence that ends
        // by the end byte lies in the first `scope` bytes, and one at or after the start byte
        // begins at `first_place` or later.
        t.empty_holds = 1 >= start && 0 <= end;
        t.scope = end >= 1 ? whole_place(end) : 0;  // none for NaN
        t.first_place = std::isnan(start) ? beyond
                        : start <= 1      ? 0
                                          : whole_place(std::ceil(start)) - 1;
        t.before_first =
            t.first_place >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << t.first_place) - 1;
        shape_ = t.n > 2               ? FilterShape::Within
                 : t.scope <= t.n + 15 ? FilterShape::WithinFront
                 : t.first_place < 16  ? FilterShape::WithinShort
                                       : FilterShape::Within;
    }
    if (data_.empty()) shape_ = FilterShape::Empty;
}

}  // namespace vorn
