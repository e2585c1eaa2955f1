#pragma once
// The index of a LOOKUP table: the LEFT items hashed into buckets, so that a record's field
// costs one probe however many pairs the table holds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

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
    bool replace_field_into(int start, int width, std::string_view record, char* out) const;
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
    ShortMatch probe_short(std::uint64_t head, std::size_t length) const;
    std::size_t probe_long(std::string_view field) const;

    std::vector<Bucket> buckets_;
    std::vector<Words> words_;
    std::string keys_;                    // the LEFT items one after another
    std::vector<std::uint32_t> offsets_;  // item k is keys_[offsets_[k-1], offsets_[k])
    // What pair k leaves in a field equal to its LEFT item, at the same offsets as the keys.
    std::string replacements_;
};

}  // namespace vorn
