#include "engine/lookup_index.h"

#include <algorithm>
#include <cstring>

namespace vorn {

using namespace lookup_detail;

namespace {
// The size of an index that a pass keeps in the second-level cache by its own probes.
constexpr std::size_t cache_resident_bytes = 256 * 1024;
}  // namespace

void LookupIndex::build(std::span<const std::string> left, std::span<const std::string> right) {
    const std::size_t pairs = std::min(left.size(), right.size());
    keys_.clear();
    replacements_.clear();
    offsets_.assign(1, 0);
    for (std::size_t k = 0; k < pairs; ++k) {
        keys_ += left[k];
        const std::size_t n = std::min(left[k].size(), right[k].size());
        replacements_.append(right[k], 0, n);
        replacements_.append(left[k], n, std::string::npos);
        offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
    }
    const auto key = [this](std::size_t pair) {  // pair counted from 1
        return std::string_view(keys_).substr(offsets_[pair - 1],
                                              offsets_[pair] - offsets_[pair - 1]);
    };
    // Four slots for every pair: a bucket is then seldom full, and a field that is no LEFT
    // item is told by its first bucket.
    std::size_t count = 4;
    while (count < pairs) count *= 2;
    buckets_.assign(count, {});
    words_.assign(count, {});
    fetch_ahead_ = count * (sizeof(Bucket) + sizeof(Words)) > cache_resident_bytes;
    const std::size_t mask = count - 1;
    for (std::size_t k = 1; k <= pairs; ++k) {
        const std::string_view item = key(k);
        // An empty field has no byte to replace: a pair with an empty LEFT item never matches.
        if (item.empty()) continue;
        bool placed = false;
        for (std::size_t b = bucket_of(hash_of(item), mask); !placed; b = (b + 1) & mask) {
            Bucket& bucket = buckets_[b];
            for (int i = 0; i < 4 && !placed; ++i) {
                if (bucket.pair[i] == 0) {
                    bucket.pair[i] = static_cast<std::int32_t>(k);
                    bucket.length[i] = static_cast<std::uint32_t>(item.size());
                    bucket.head[i] = head_of(item);
                    words_[b].word[i] =
                        word_of(replacements_.data() + offsets_[k - 1], item.size());
                    placed = true;
                } else if (key(static_cast<std::size_t>(bucket.pair[i])) == item) {
                    placed = true;  // the first pair with this LEFT item stays
                }
            }
        }
    }
}

}  // namespace vorn
