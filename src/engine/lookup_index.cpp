#include "engine/lookup_index.h"

#include <algorithm>
#include <cstring>

namespace vorn {

using namespace lookup_detail;

namespace {
// The size of an index that a pass keeps in the second-level cache by its own probes.
constexpr std::size_t cache_resident_bytes = 256 * 1024;
}  // namespace

// `keys` in the order of their pairs, each beside the word its pair leaves.
void LookupIndex::build_short(std::size_t length, std::span<const std::uint64_t> keys,
                              std::span<const std::uint64_t> words) {
    ShortTable& table = short_[length];
    // A word that is no key: for items under eight bytes the top byte of every key is 0,
    // and items of eight bytes that are all ones are rare enough to be sorted out.
    table.free_key = ~std::uint64_t{0};
    if (length == 8 && std::find(keys.begin(), keys.end(), table.free_key) != keys.end()) {
        std::vector<std::uint64_t> sorted(keys.begin(), keys.end());
        std::sort(sorted.begin(), sorted.end());
        while (std::binary_search(sorted.begin(), sorted.end(), table.free_key)) --table.free_key;
    }
    // About one item to a bucket of three: a bucket seldom fills.
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < keys.size()) ++bits;
    table.shift = 64 - bits;
    table.mask = (std::uint64_t{1} << bits) - 1;
    table.first = static_cast<std::uint32_t>(short_buckets_.size());
    ShortBucket free{};
    std::fill(std::begin(free.key), std::end(free.key), table.free_key);
    short_buckets_.resize(short_buckets_.size() + (std::size_t{1} << bits), free);
    ShortBucket* const buckets = short_buckets_.data() + table.first;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (std::size_t b = short_bucket_of(keys[k], table.shift);; b = (b + 1) & table.mask) {
            ShortBucket& bucket = buckets[b];
            const auto slot = std::find_if(
                std::begin(bucket.key), std::end(bucket.key),
                [&](std::uint64_t key) { return key == keys[k] || key == table.free_key; });
            // Slots fill in order: the item met before a free slot came with an earlier
            // pair, which stays.
            if (slot != std::end(bucket.key)) {
                if (*slot == table.free_key) {
                    *slot = keys[k];
                    bucket.change[slot - std::begin(bucket.key)] = keys[k] ^ words[k];
                }
                break;
            }
            bucket.more = ~std::uint64_t{0};
        }
    }
}

LookupIndex::ShortMatch LookupIndex::probe_short_far(const ShortTable& table,
                                                     std::uint64_t own) const {
    if (own == table.free_key) return {false, own};
    const ShortBucket* const buckets = table.buckets;
    for (std::size_t b = short_bucket_of(own, table.shift);; b = (b + 1) & table.mask) {
        const ShortBucket& bucket = buckets[b];
        for (int i = 0; i < 3; ++i)
            if (bucket.key[i] == own) return {true, own ^ bucket.change[i]};
        if (bucket.more == 0) return {false, own};
    }
}

// `items` in the order of their pairs.
void LookupIndex::build_pair(std::size_t length, std::span<const PairItem> items) {
    PairTable& table = pair_[length];
    // Free slots' words that are no item's: items of all ones are rare enough to be searched.
    table.free_head = table.free_tail = ~std::uint64_t{0};
    std::vector<std::uint64_t> tails;
    for (const PairItem& item : items)
        if (item.head == table.free_head) tails.push_back(item.tail);
    std::sort(tails.begin(), tails.end());
    while (std::binary_search(tails.begin(), tails.end(), table.free_tail)) --table.free_tail;
    // About one item to four slots: a bucket of two seldom fills.
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < 2 * items.size()) ++bits;
    table.shift = 64 - bits;
    table.mask = (std::uint64_t{1} << bits) - 1;
    table.first = static_cast<std::uint32_t>(pair_buckets_.size());
    PairBucket free{};
    std::fill(std::begin(free.head), std::end(free.head), table.free_head);
    std::fill(std::begin(free.tail), std::end(free.tail), table.free_tail);
    pair_buckets_.resize(pair_buckets_.size() + (std::size_t{1} << bits), free);
    pair_more_.resize(pair_buckets_.size(), 0);
    PairBucket* const buckets = pair_buckets_.data() + table.first;
    std::uint8_t* const more = pair_more_.data() + table.first;
    for (const PairItem& item : items) {
        for (std::size_t b = pair_bucket_of(item.head, item.tail, table.shift);;
             b = (b + 1) & table.mask) {
            PairBucket& bucket = buckets[b];
            int i = 0;
            for (; i < 2; ++i) {
                const bool same = bucket.head[i] == item.head && bucket.tail[i] == item.tail;
                const bool free_slot =
                    bucket.head[i] == table.free_head && bucket.tail[i] == table.free_tail;
                // Slots fill in order: the item met before a free slot came with an earlier
                // pair, which stays.
                if (free_slot) {
                    bucket.head[i] = item.head;
                    bucket.tail[i] = item.tail;
                    bucket.change_head[i] = item.change_head;
                    bucket.change_tail[i] = item.change_tail;
                }
                if (same || free_slot) break;
            }
            if (i < 2) break;
            more[b] = 1;
        }
    }
}

LookupIndex::PairMatch LookupIndex::probe_pair_far(const PairTable& table, std::uint64_t head,
                                                   std::uint64_t tail) const {
    if (head == table.free_head && tail == table.free_tail) return {false, head, tail};
    for (std::size_t b = pair_bucket_of(head, tail, table.shift);; b = (b + 1) & table.mask) {
        const PairBucket& bucket = table.buckets[b];
        for (int i = 0; i < 2; ++i)
            if (bucket.head[i] == head && bucket.tail[i] == tail)
                return {true, head ^ bucket.change_head[i], tail ^ bucket.change_tail[i]};
        if (table.more[b] == 0) return {false, head, tail};
    }
}

LookupIndex::Field LookupIndex::field(int start, int width) const {
    Field f;
    f.start = start;
    f.width = width;
    if (start < 1 || width < 1 || width > 8) return f;
    const auto from = static_cast<std::size_t>(start) - 1;
    const auto length = static_cast<std::size_t>(width);
    // The eight bytes that end with the field, or that begin with it where fewer come
    // before it: either way inside a record that holds them.
    f.at = from + length >= 8 ? from + length - 8 : from;
    f.word_size = f.at + 8;
    f.shift = static_cast<unsigned>(8 * (from - f.at));
    f.mask = ~std::uint64_t{0} >> (64 - 8 * length);
    f.table = short_[length];
    return f;
}

bool LookupIndex::replace_any_field_into(int start, int width, std::string_view record,
                                         char* out) const {
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size() || width == 0) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    if (length > 8) return replace_long_field_into(start, width, record, out);
    const std::string_view field(record.data() + from, length);
    const ShortMatch match = probe_short(short_[length], head_of(field));
    store_word(out + from, match.word, length);
    return match.found;
}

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

    // The items of 1 to 16 bytes by length.
    std::vector<std::uint64_t> short_keys[9], short_words[9];
    std::vector<PairItem> pair_items[17];
    std::vector<std::size_t> long_items;
    const auto word_at = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    for (std::size_t k = 1; k <= pairs; ++k) {
        const std::string_view item = key(k);
        const std::size_t n = item.size();
        const char* const replacement = replacements_.data() + offsets_[k - 1];
        // An empty field has no byte to replace: a pair with an empty LEFT item never matches.
        if (n == 0) continue;
        if (n <= 8) {
            short_keys[n].push_back(head_of(item));
            short_words[n].push_back(word_of(replacement, n));
        } else if (n <= 16) {
            const std::uint64_t head = word_at(item.data()), tail = word_at(item.data() + n - 8);
            pair_items[n].push_back(
                {head, tail, head ^ word_at(replacement), tail ^ word_at(replacement + n - 8)});
        } else {
            long_items.push_back(k);
        }
    }
    short_buckets_.clear();
    short_buckets_.reserve(2 * (pairs + 8));  // the tables of every length, without moves
    for (std::size_t n = 1; n <= 8; ++n) build_short(n, short_keys[n], short_words[n]);
    for (std::size_t n = 1; n <= 8; ++n)
        short_[n].buckets = short_buckets_.data() + short_[n].first;
    pair_buckets_.clear();
    pair_more_.clear();
    for (std::size_t n = 9; n <= 16; ++n) build_pair(n, pair_items[n]);
    for (std::size_t n = 9; n <= 16; ++n) {
        pair_[n].buckets = pair_buckets_.data() + pair_[n].first;
        pair_[n].more = pair_more_.data() + pair_[n].first;
    }

    // Four slots for every long item: a bucket is then seldom full, and a field that is no
    // LEFT item is told by its first bucket.
    std::size_t count = 4;
    while (count < long_items.size()) count *= 2;
    buckets_.assign(count, {});
    fetch_ahead_ = short_buckets_.size() * sizeof(ShortBucket) +
                       pair_buckets_.size() * (sizeof(PairBucket) + 1) + count * sizeof(Bucket) >
                   cache_resident_bytes;
    const std::size_t mask = count - 1;
    for (const std::size_t k : long_items) {
        const std::string_view item = key(k);
        bool placed = false;
        for (std::size_t b = bucket_of(hash_of(item), mask); !placed; b = (b + 1) & mask) {
            Bucket& bucket = buckets_[b];
            for (int i = 0; i < 4 && !placed; ++i) {
                if (bucket.pair[i] == 0) {
                    bucket.pair[i] = static_cast<std::int32_t>(k);
                    bucket.length[i] = static_cast<std::uint32_t>(item.size());
                    bucket.head[i] = head_of(item);
                    placed = true;
                } else if (key(static_cast<std::size_t>(bucket.pair[i])) == item) {
                    placed = true;  // the first pair with this LEFT item stays
                }
            }
        }
    }
}

}  // namespace vorn
