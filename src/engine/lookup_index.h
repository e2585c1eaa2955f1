#pragma once
// The index of a LOOKUP table: the LEFT items hashed into buckets, so that a record's field
// costs one probe however many pairs the table holds.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The word and hash arithmetic of the index, here so that the probe of a record's field
// is inlined into the loop of a pass.
namespace lookup_detail {

// The first min(n, 8) bytes at p as one little-endian word, zero-padded. Built in registers
// from loads that stay inside the n bytes, so that no load has to wait for narrower stores.
inline std::uint64_t word_of(const char* p, std::size_t n) {
    if (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    if (n >= 4) {  // two overlapping loads cover 4 to 7 bytes
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return a | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// The last step of the mix, on the word of the last bytes.
inline std::uint64_t hash_end(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

// A quick mix of the field's bytes, eight at a time.
inline std::uint64_t hash_of(std::string_view key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ word_of(p, 8)) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    return hash_end(h, word_of(p, n));
}

// The same mix for an item of up to eight bytes, given as its word.
inline std::uint64_t hash_of_word(std::uint64_t word, std::size_t n) {
    const std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    if (n < 8) return hash_end(h, word);
    const std::uint64_t mixed = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    return hash_end(mixed ^ (mixed >> 32), 0);
}

inline std::size_t bucket_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>(hash >> 32) & mask;
}

// The first eight bytes of an item, zero-padded.
inline std::uint64_t head_of(std::string_view key) {
    return word_of(key.data(), key.size());
}

inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// The first n bytes (1 to 8) of a word, stored at p; every field of a pass has the same
// length, so the branches on it always go the same way.
inline void store_word(char* p, std::uint64_t w, std::size_t n) {
    if (n >= 4) {
        const auto low = static_cast<std::uint32_t>(w);
        const auto high = static_cast<std::uint32_t>(w >> (8 * (n - 4)));
        std::memcpy(p, &low, 4);
        std::memcpy(p + n - 4, &high, 4);
    } else {
        p[0] = static_cast<char>(w);
        p[n / 2] = static_cast<char>(w >> (8 * (n / 2)));
        p[n - 1] = static_cast<char>(w >> (8 * (n - 1)));
    }
}

}  // namespace lookup_detail

class LookupIndex {
  public:
    // An index of no pairs: it changes no field.
    LookupIndex() { build({}, {}); }
    // The pairs in file order, LEFT item k beside RIGHT item k. The first pair whose LEFT item
    // equals a field wins; a pair with an empty LEFT item never matches.
    void build(std::span<const std::string> left, std::span<const std::string> right);

    // For a record whose copy is being built at `out` (the same length, apart from `record`):
    // the field of bytes start to start+width-1 (start >= 1, cut at the record's end) is
    // looked up in `record` and what the matching pair leaves there (its RIGHT item, cut to
    // the field or completed by the field's own bytes) written to `out`. True when a pair
    // matched. The other bytes of `out` are left as they are.
    [[gnu::always_inline]] bool replace_field_into(int start, int width, std::string_view record,
                                                   char* out) const;
    // Asks the processor to fetch the part of the index that the field of `bytes` (a record
    // yet to come, as far as it is known) will be looked up in; changes nothing.
    void prefetch_field(int start, int width, std::string_view bytes) const;

  private:
    // A hash table of the distinct LEFT items in buckets of four slots, a bucket to a cache
    // line. A slot holds the index of the item's first pair (0 marks a free slot), its length
    // and its first eight bytes, so that most fields are decided by one bucket alone.
    struct alignas(64) Bucket {
        std::uint64_t head[4] = {};
        std::uint32_t length[4] = {};
        std::int32_t pair[4] = {};
    };
    // Beside each bucket, what the pair of each of its slots leaves in a field of up to eight
    // bytes, as one word, so that such a field needs nothing else.
    struct alignas(32) Words {
        std::uint64_t word[4] = {};
    };
    struct ShortMatch {
        bool found;
        std::uint64_t word;  // what the matching pair leaves in the field
    };
    [[gnu::always_inline]] ShortMatch probe_short(std::uint64_t head, std::size_t length) const;
    std::size_t probe_long(std::string_view field) const;

    std::vector<Bucket> buckets_;
    std::vector<Words> words_;
    std::string keys_;                    // the LEFT items one after another
    std::vector<std::uint32_t> offsets_;  // item k is keys_[offsets_[k-1], offsets_[k])
    // What pair k leaves in a field equal to its LEFT item, at the same offsets as the keys.
    std::string replacements_;
    bool fetch_ahead_ = false;  // the index is too large to stay in the caches
};

// ---- The probe, inline in the loop of a pass.

// The probe for a field of 1 to 8 bytes, given as its word: decided by its first bucket, in
// all but a full one, without a branch on the field's bytes.
inline LookupIndex::ShortMatch LookupIndex::probe_short(std::uint64_t head,
                                                        std::size_t length) const {
    using namespace lookup_detail;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t b = bucket_of(hash_of_word(head, length), mask);; b = (b + 1) & mask) {
        const Bucket& bucket = buckets_[b];
        const Words& words = words_[b];
        std::uint64_t found = 0, word = 0;
        // Written out slot by slot: a loop of four costs as much again in its own counting.
        const auto slot = [&](int i) {
            // A free slot has length 0 and the field at least 1 byte: it is never the same.
            const std::uint64_t same = 0 - static_cast<std::uint64_t>((bucket.length[i] == length) &
                                                                      (bucket.head[i] == head));
            found |= same;
            word |= words.word[i] & same;
        };
        slot(0);
        slot(1);
        slot(2);
        slot(3);
        // Seldom false: a bucket is full only where five items or more share it.
        if (bucket.pair[3] == 0 || found != 0) return {found != 0, word};
    }
}

// The pair whose LEFT item equals the field (more than eight bytes), or 0.
inline std::size_t LookupIndex::probe_long(std::string_view field) const {
    using namespace lookup_detail;
    const std::size_t mask = buckets_.size() - 1;
    const std::size_t length = field.size();
    const std::uint64_t head = head_of(field);
    for (std::size_t b = bucket_of(hash_of(field), mask);; b = (b + 1) & mask) {
        const Bucket& bucket = buckets_[b];
        for (int i = 0; i < 4; ++i) {
            // A free slot has length 0 and the field more than 8 bytes: it is never the same.
            if (bucket.length[i] == length && bucket.head[i] == head &&
                same_bytes(keys_.data() + offsets_[bucket.pair[i] - 1] + 8, field.data() + 8,
                           length - 8))
                return static_cast<std::size_t>(bucket.pair[i]);
        }
        if (bucket.pair[3] == 0) return 0;  // slots fill in order
    }
}

inline bool LookupIndex::replace_field_into(int start, int width, std::string_view record,
                                            char* out) const {
    using namespace lookup_detail;
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size() || width == 0) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    const std::string_view field(record.data() + from, length);
    if (length <= 8) {
        // The field as one word, and what the matching slot (if any) leaves there; which of
        // the two is written is picked by a mask, not a branch, since matches follow no
        // pattern from record to record.
        const std::uint64_t own = head_of(field);
        const ShortMatch match = probe_short(own, length);
        const std::uint64_t pick = 0 - static_cast<std::uint64_t>(match.found);
        store_word(out + from, (match.word & pick) | (own & ~pick), length);
        return match.found;
    }
    const std::size_t match = probe_long(field);
    // Every record of a pass has the same field width, so only the source differs: the
    // field's own bytes where no pair matched, picked by a mask for the same reason.
    const std::size_t k = match - (match != 0);
    const auto replacement = reinterpret_cast<std::uintptr_t>(replacements_.data() + offsets_[k]);
    const auto own = reinterpret_cast<std::uintptr_t>(field.data());
    const std::uintptr_t pick = 0 - static_cast<std::uintptr_t>(match != 0);
    std::memcpy(out + from, reinterpret_cast<const char*>((replacement & pick) | (own & ~pick)),
                length);
    return match != 0;
}

inline void LookupIndex::prefetch_field(int start, int width, std::string_view bytes) const {
    using namespace lookup_detail;
    // An index that stays in the processor's caches needs no fetching: the hash would only
    // be worked out twice.
    if (!fetch_ahead_ || start < 1 || width < 1) return;
    const auto from = static_cast<std::size_t>(start) - 1;
    const auto length = static_cast<std::size_t>(width);
    if (from >= bytes.size() || length > bytes.size() - from) return;
    const std::size_t b = bucket_of(hash_of(bytes.substr(from, length)), buckets_.size() - 1);
    __builtin_prefetch(&buckets_[b]);
    __builtin_prefetch(&words_[b]);
}

}  // namespace vorn
