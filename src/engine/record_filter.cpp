#include "engine/record_filter.h"

#include <utility>

namespace vorn {

RecordFilter::RecordFilter(std::string data, bool specific, Number start, Number end)
    : data_(std::move(data)), specific_(specific), start_(start), end_(end) {
    // A start that is no whole byte position is never the place of an occurrence.
    whole_start_ = start_ >= 1 && start_ < 2147483648.0f &&
                   static_cast<Number>(static_cast<std::size_t>(start_)) == start_;
    if (whole_start_) from_ = static_cast<std::size_t>(start_) - 1;
}

}  // namespace vorn
