#pragma once
// The Filter's test: whether a record holds the data where the Filter asks for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/text_search.h"
#include "foundation/copy_bytes.h"
#include "foundation/number.h"
#include "foundation/simd.h"

namespace vorn {

// The ways a Filter tests its records, each with the parts of the test it needs alone.
enum class FilterShape {
    Empty,    // the empty text
    AtFront,  // a text of one or two bytes at one of the first eight bytes
    At,       // any other text at a position
    // A text of one or two bytes within a range that ends by byte 16 plus the text's length
    // less 1: sixteen places at most to look at.
    WithinFront,
    // A text of one or two bytes within a longer range that starts by byte 16.
    WithinShort,
    Within,  // any other text within a range
};

// The test of one Filter as plain values (the text itself stays the RecordFilter's): a pass
// copies it into the loop that tests record after record, where it stays in registers. Kept
// in the filter, every value would be loaded again after each record written, for the bytes
// written could be any of them.
struct FilterTest {
    const char* text = nullptr;
    std::size_t n = 0;  // the text's length
    TextEnds ends;
    SimdLevel level = SimdLevel::portable;
    bool empty_holds = false;  // whether the empty text holds in a record that is not empty
    // At a position: the start byte, counted from 0; beyond any record when the start is no
    // whole byte position, never the place of an occurrence.
    std::size_t from = 0;
    // Within a range: the bytes up to the end byte, and the first place (from 0) at or after
    // the start byte; beyond any record when there is none.
    std::size_t scope = 0, first_place = 0;
    std::uint32_t before_first = 0;  // the places before `first_place`, as bits
    // AtFront: the places up to the start byte, and the start byte's alone, as bits.
    std::uint32_t up_to_start = 0, at_start = 0;

    // `Slack`: the record has `wide_slack` bytes after it that may be read, which spares the
    // tests for one or two bytes near the front a look at the record's length.
    template <FilterShape Shape, bool Slack = false>
    [[gnu::always_inline]] bool holds(std::string_view record) const {
        const std::size_t size = record.size();
        const char* const s = record.data();
        const bool vectors = level != SimdLevel::portable;
        if constexpr (Shape == FilterShape::Empty) {
            // The empty text stands at byte 1 of a record that has one; an empty record never
            // holds it.
            return size > 0 && empty_holds;
        } else if constexpr (Shape == FilterShape::AtFront && Slack) {
            // The places where the text stands up to the start byte, as bits, give the answer
            // with no branch on them (whether a record holds the data follows no pattern).
            static_assert(wide_slack >= 7 + 2);
            return ((first_candidates(s, n, ends, vectors) & up_to_start) == at_start) &
                   (from + n <= size);
        } else if constexpr (Shape == FilterShape::WithinFront && Slack) {
            // The places where the text lies whole in the bytes up to the end byte, as bits:
            // the first of them, if any, must be at or after the start byte.
            static_assert(wide_slack >= 15 + 2);
            const std::size_t in = size < scope ? size : scope;
            const std::size_t places = in >= n ? in - n + 1 : 0;  // 16 at most
            const std::uint32_t found =
                sixteen_candidates(s, n, ends, vectors) & ((std::uint32_t{1} << places) - 1);
            return (found != 0) & ((found & before_first) == 0);
        } else if constexpr (Shape == FilterShape::WithinShort) {
            // The first occurrence lies whole in the bytes up to the end byte and at or after
            // the start byte when the text stands somewhere in those bytes and not before the
            // start byte, all of whose places are among the first sixteen.
            const std::size_t in = size < scope ? size : scope;
            if (in >= n + 15) [[likely]] {
                const std::size_t places = in - n + 1;
                const bool none_before =
                    (sixteen_candidates(s, n, ends, vectors) & before_first) == 0;
                const bool anywhere = stands_anywhere(s, places, n, ends, level);
                return none_before & anywhere;  // both looked at: no branch on the bytes
            }
            return holds<FilterShape::Within>(record);
        } else if constexpr (Shape == FilterShape::AtFront || Shape == FilterShape::At) {
            // The first occurrence must begin at the start byte: the data stands there, and
            // no earlier occurrence, which would lie whole in the bytes before the last one
            // of the data there, exists. Only those bytes are searched.
            // For a text of one or two bytes at one of the first eight bytes, the places it
            // stands at come out as bits and the answer with no branch on them (the record's
            // length, the same record after record, is no such branch).
            if constexpr (Shape == FilterShape::AtFront) {
                if (n + 7 <= size) [[likely]]
                    return (first_candidates(s, n, ends, vectors) & up_to_start) == at_start;
            }
            if (from + n > size || !search_detail::same_bytes(s + from, text, n)) return false;
            if (from == 0) return true;
            if (from <= 16)
                return find_text_short(s, from, size, {text, n}, ends, vectors) == not_found;
            return find_text_long(s, from, {text, n}, level) == not_found;
        } else {
            // An occurrence that ends by the end byte lies whole in the bytes up to it, and the
            // first such one is the first occurrence of all: only those bytes are searched.
            const std::size_t in = size < scope ? size : scope;
            if (n > in) return false;
            if (in - n < 16) {
                // A short scope is searched in place, its words free to read on to the
                // record's end. Whether a record holds the data follows no pattern, so for a
                // text of one or two bytes the answer is worked out from the places it stands
                // at, without a branch on them.
                if (n <= 2 && n + 7 <= size) {
                    const std::uint32_t places = short_candidates(s, in - n + 1, n, ends, vectors);
                    return (places != 0) & ((places & before_first) == 0);
                }
                const std::size_t found =
                    find_text_short(s, in - n + 1, size, {text, n}, ends, vectors);
                return found != not_found && found >= first_place;
            }
            const std::size_t found = find_text_long(s, in - n + 1, {text, n}, level);
            return found != not_found && found >= first_place;
        }
    }
};

// The first occurrence of the data must begin at `start` (specific mode), or lie wholly
// between `start` and `end` (anywhere mode). The positions are worked out once for a pass,
// as whole places, so that a record is tested without a sum in Numbers.
class RecordFilter {
  public:
    RecordFilter(std::string data, bool specific, Number start, Number end);
    // The test points into the filter's own text.
    RecordFilter(const RecordFilter&) = delete;
    RecordFilter& operator=(const RecordFilter&) = delete;

    // The test with the vector instructions in use now.
    FilterTest test() const {
        FilterTest t = test_;
        t.level = simd_level();
        return t;
    }
    FilterShape shape() const { return shape_; }
    // `visit(shape)` with the filter's shape as a constant (std::integral_constant), so that a
    // loop over records is made for each shape with only its parts of the test.
    template <class Visit>
    decltype(auto) with_shape(Visit&& visit) const {
        using S = FilterShape;
        switch (shape_) {
            case S::Empty:
                return visit(std::integral_constant<S, S::Empty>{});
            case S::AtFront:
                return visit(std::integral_constant<S, S::AtFront>{});
            case S::At:
                return visit(std::integral_constant<S, S::At>{});
            case S::WithinFront:
                return visit(std::integral_constant<S, S::WithinFront>{});
            case S::WithinShort:
                return visit(std::integral_constant<S, S::WithinShort>{});
            case S::Within:
                break;
        }
        return visit(std::integral_constant<S, S::Within>{});
    }

    bool holds(std::string_view record) const {
        return with_shape([&](auto shape) { return test().holds<decltype(shape)::value>(record); });
    }

  private:
    std::string data_;
    FilterShape shape_;
    FilterTest test_;
};

}  // namespace vorn
