#pragma once
// The index of a LOOKUP table: the LEFT items hashed into buckets, so that a record's field
// costs one probe however many pairs the table holds.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Fields are read and written as words whose first byte is the lowest.
static_assert(std::endian::native == std::endian::little);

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
    // The LEFT items of one length from 1 to 8 bytes, each as its word beside what its pair
    // changes there (the two words' difference), three to a bucket and a bucket to a cache
    // line, so that a field is told by one bucket: a few compares and no branch on its
    // bytes. A bucket that filled sends the items after it to the next one, and says so.
    struct alignas(64) ShortBucket {
        std::uint64_t key[3];
        std::uint64_t change[3];
        std::uint64_t more;  // all ones: items of this bucket lie in the next one too
        std::uint64_t unused;
    };
    // The buckets of one length, in short_buckets_ from `first` on.
    struct ShortTable {
        const ShortBucket* buckets = nullptr;
        std::uint64_t free_key = ~std::uint64_t{0};  // the key of a free slot: no item's word
        std::uint32_t shift = 63;                    // 2^(64 - shift) buckets
        std::uint32_t first = 0;
        std::uint64_t mask = 1;
    };

    // The LEFT items of one length from 9 to 16 bytes, each as its first and last eight bytes
    // (which overlap under 16) beside what its pair changes in them, two to a bucket and a
    // bucket to a cache line; beside the buckets, a byte for each that says whether its
    // items spill into the next.
    struct alignas(64) PairBucket {
        std::uint64_t head[2];
        std::uint64_t tail[2];
        std::uint64_t change_head[2];
        std::uint64_t change_tail[2];
    };
    struct PairTable {
        const PairBucket* buckets = nullptr;
        const std::uint8_t* more = nullptr;
        std::uint64_t free_head = ~std::uint64_t{0};  // a free slot's words: no item's
        std::uint64_t free_tail = ~std::uint64_t{0};
        std::uint32_t shift = 63;  // 2^(64 - shift) buckets
        std::uint32_t first = 0;
        std::uint64_t mask = 1;
    };

  public:
    // An index of no pairs: it changes no field.
    LookupIndex() { build({}, {}); }
    // A pass's field keeps places in the index: it is moved, never copied.
    LookupIndex(const LookupIndex&) = delete;
    LookupIndex& operator=(const LookupIndex&) = delete;
    LookupIndex(LookupIndex&&) = default;
    LookupIndex& operator=(LookupIndex&&) = default;
    // The pairs in file order, LEFT item k beside RIGHT item k. The first pair whose LEFT item
    // equals a field wins; a pair with an empty LEFT item never matches.
    void build(std::span<const std::string> left, std::span<const std::string> right);

    // The field of a pass, bytes start to start+width-1 (start >= 1, cut at the record's
    // end), worked out once: a field of up to eight bytes that the record holds whole is
    // read as one word, with the bytes beside it up to eight.
    struct Field {
        int start = 1, width = 0;
        // Records of this size or more take the one-word way; the largest size, none.
        std::size_t word_size = static_cast<std::size_t>(-1);
        std::size_t at = 0;      // where the word is read in the record
        unsigned shift = 0;      // the field's place in it, in bits
        std::uint64_t mask = 0;  // the field's bytes, once shifted down
        ShortTable table;
    };
    // The field for a pass with this index (which must outlive it).
    Field field(int start, int width) const;

    // For a record copied to `out` (apart from `record`): the field is looked up in `record`
    // and what the matching pair leaves there (its RIGHT item, cut to the field or completed
    // by the field's own bytes) written to `out`. True when a pair matched. Bytes of `out`
    // beside the field may be written again with the record's own.
    [[gnu::always_inline]] bool replace_field_into(const Field& field, std::string_view record,
                                                   char* out) const;
    // Asks the processor to fetch the part of the index that the field of `bytes` (a record
    // yet to come, as far as it is known) will be looked up in; changes nothing.
    void prefetch_field(const Field& field, std::string_view bytes) const;

  private:
    struct ShortMatch {
        bool found;
        std::uint64_t word;  // what the matching pair leaves in the field, else the field's
    };
    [[gnu::always_inline]] ShortMatch probe_short(const ShortTable& table, std::uint64_t own) const;
    // The same through the buckets a full one spills into.
    [[gnu::noinline]] ShortMatch probe_short_far(const ShortTable& table, std::uint64_t own) const;
    static std::size_t short_bucket_of(std::uint64_t word, unsigned shift) {
        return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> shift);
    }
    void build_short(std::size_t length, std::span<const std::uint64_t> keys,
                     std::span<const std::uint64_t> words);

    struct PairMatch {
        bool found;
        std::uint64_t head, tail;  // what the field's first and last eight bytes become
    };
    [[gnu::always_inline]] PairMatch probe_pair(const PairTable& table, std::uint64_t head,
                                                std::uint64_t tail) const;
    [[gnu::noinline]] PairMatch probe_pair_far(const PairTable& table, std::uint64_t head,
                                               std::uint64_t tail) const;
    static std::size_t pair_bucket_of(std::uint64_t head, std::uint64_t tail, unsigned shift) {
        return static_cast<std::size_t>(
            ((head ^ (tail * 0xFF51AFD7ED558CCDULL)) * 0x9E3779B97F4A7C15ULL) >> shift);
    }
    struct PairItem {
        std::uint64_t head, tail, change_head, change_tail;
    };
    void build_pair(std::size_t length, std::span<const PairItem> items);

    // Any field, however long, wherever the record ends.
    [[gnu::noinline]] bool replace_any_field_into(int start, int width, std::string_view record,
                                                  char* out) const;
    // The same for a field more than eight bytes wide, which most records hold whole.
    [[gnu::always_inline]] bool replace_long_field_into(int start, int width,
                                                        std::string_view record, char* out) const;

    // The LEFT items longer than 16 bytes: a hash table in buckets of four slots, a
    // bucket to a cache line. A slot holds the index of the item's first pair (0 marks a
    // free slot), its length and its first eight bytes, so that most fields are decided by
    // one bucket alone.
    struct alignas(64) Bucket {
        std::uint64_t head[4] = {};
        std::uint32_t length[4] = {};
        std::int32_t pair[4] = {};
    };
    std::size_t probe_long(std::string_view field) const;

    ShortTable short_[9];  // by length; [0] unused
    std::vector<ShortBucket> short_buckets_;
    PairTable pair_[17];  // by length; [0] to [8] unused
    std::vector<PairBucket> pair_buckets_;
    std::vector<std::uint8_t> pair_more_;
    std::vector<Bucket> buckets_;
    std::string keys_;                    // the LEFT items one after another
    std::vector<std::uint32_t> offsets_;  // item k is keys_[offsets_[k-1], offsets_[k])
    // What pair k leaves in a field equal to its LEFT item, at the same offsets as the keys.
    std::string replacements_;
    bool fetch_ahead_ = false;  // the index is too large to stay in the caches
};

// ---- The probe, inline in the loop of a pass.

// The probe for a field of 1 to 8 bytes, given as its word.
inline LookupIndex::ShortMatch LookupIndex::probe_short(const ShortTable& table,
                                                        std::uint64_t own) const {
    const ShortBucket& bucket = table.buckets[short_bucket_of(own, table.shift)];
    std::uint64_t found = 0, change = 0;
    // Written out slot by slot, picked by masks and not branches: matches follow no pattern
    // from record to record.
    const auto slot = [&](int i) {
        const std::uint64_t same = 0 - static_cast<std::uint64_t>(bucket.key[i] == own);
        found |= same;
        change |= bucket.change[i] & same;
    };
    slot(0);
    slot(1);
    slot(2);
    // Seldom: a full bucket that does not hold the field, or a field the free slots would
    // take for theirs.
    if ((bucket.more & ~found) != 0 || own == table.free_key) [[unlikely]]
        return probe_short_far(table, own);
    return {found != 0, own ^ change};
}

inline bool LookupIndex::replace_field_into(const Field& field, std::string_view record,
                                            char* out) const {
    if (record.size() < field.word_size) [[unlikely]] {
        if (field.width > 8) return replace_long_field_into(field.start, field.width, record, out);
        return replace_any_field_into(field.start, field.width, record, out);
    }
    std::uint64_t word;
    std::memcpy(&word, record.data() + field.at, 8);
    const ShortMatch match = probe_short(field.table, (word >> field.shift) & field.mask);
    // The field's own word goes back where no pair matched: a store either way, since
    // matches follow no pattern.
    word = (word & ~(field.mask << field.shift)) | (match.word << field.shift);
    std::memcpy(out + field.at, &word, 8);
    return match.found;
}

// The probe for a field of 9 to 16 bytes, given as its first and last eight bytes.
inline LookupIndex::PairMatch LookupIndex::probe_pair(const PairTable& table, std::uint64_t head,
                                                      std::uint64_t tail) const {
    const std::size_t b = pair_bucket_of(head, tail, table.shift);
    const PairBucket& bucket = table.buckets[b];
    std::uint64_t found = 0, change_head = 0, change_tail = 0;
    const auto slot = [&](int i) {
        const std::uint64_t same =
            0 - static_cast<std::uint64_t>((bucket.head[i] == head) & (bucket.tail[i] == tail));
        found |= same;
        change_head |= bucket.change_head[i] & same;
        change_tail |= bucket.change_tail[i] & same;
    };
    slot(0);
    slot(1);
    if ((found == 0 && table.more[b] != 0) ||
        ((head == table.free_head) & (tail == table.free_tail))) [[unlikely]]
        return probe_pair_far(table, head, tail);
    return {found != 0, head ^ change_head, tail ^ change_tail};
}

// The pair whose LEFT item equals the field (more than 16 bytes), or 0.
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

// A field of more than eight bytes, cut at the record's end or not.
inline bool LookupIndex::replace_long_field_into(int start, int width, std::string_view record,
                                                 char* out) const {
    const std::size_t from = static_cast<std::size_t>(start) - 1;
    if (from >= record.size()) return false;
    const std::size_t length = std::min(static_cast<std::size_t>(width), record.size() - from);
    if (length <= 8) [[unlikely]]
        return replace_any_field_into(start, width, record, out);
    const std::string_view field(record.data() + from, length);
    if (length <= 16) {
        // The first and last eight bytes, which overlap under 16: both are written, and
        // where they overlap they agree.
        std::uint64_t head, tail;
        std::memcpy(&head, field.data(), 8);
        std::memcpy(&tail, field.data() + length - 8, 8);
        const PairMatch match = probe_pair(pair_[length], head, tail);
        std::memcpy(out + from, &match.head, 8);
        std::memcpy(out + from + length - 8, &match.tail, 8);
        return match.found;
    }
    const std::size_t match = probe_long(field);
    // Every record of a pass has the same field width, so only the source differs: the
    // field's own bytes where no pair matched, picked by a mask since matches follow no
    // pattern from record to record.
    const std::size_t k = match - (match != 0);
    const auto replacement = reinterpret_cast<std::uintptr_t>(replacements_.data() + offsets_[k]);
    const auto own = reinterpret_cast<std::uintptr_t>(field.data());
    const std::uintptr_t pick = 0 - static_cast<std::uintptr_t>(match != 0);
    std::memcpy(out + from, reinterpret_cast<const char*>((replacement & pick) | (own & ~pick)),
                length);
    return match != 0;
}

inline void LookupIndex::prefetch_field(const Field& field, std::string_view bytes) const {
    using namespace lookup_detail;
    // An index that stays in the processor's caches needs no fetching: the hash would only
    // be worked out twice.
    if (!fetch_ahead_ || field.width < 1) return;
    const auto from = static_cast<std::size_t>(field.start) - 1;
    const auto length = static_cast<std::size_t>(field.width);
    if (from >= bytes.size() || length > bytes.size() - from) return;
    const std::string_view own = bytes.substr(from, length);
    if (length <= 8) {
        const ShortTable& table = short_[length];
        __builtin_prefetch(&table.buckets[short_bucket_of(head_of(own), table.shift)]);
    } else if (length <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, own.data(), 8);
        std::memcpy(&tail, own.data() + length - 8, 8);
        const PairTable& table = pair_[length];
        const std::size_t b = pair_bucket_of(head, tail, table.shift);
        __builtin_prefetch(&table.buckets[b]);
        __builtin_prefetch(&table.more[b]);
    } else {
        __builtin_prefetch(&buckets_[bucket_of(hash_of(own), buckets_.size() - 1)]);
    }
}

}  // namespace vorn
