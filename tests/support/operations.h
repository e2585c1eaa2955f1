#pragma once
// Operations as the editor's questions would fill them, for the tests of the pass.

#include <string>
#include <utility>

#include "engine/lookup_index.h"
#include "engine/operation.h"

namespace vorn::testing {

inline Operation op(Operation::Kind kind, Number start = 0, Number count = 0,
                    std::string fill = {}) {
    Operation o;
    o.kind = kind;
    o.start = start;
    o.count = count;
    o.fill = std::move(fill);
    return o;
}

inline Operation change(std::string data, std::string new_data) {
    Operation o;
    o.kind = Operation::Kind::Change;
    o.data = std::move(data);
    o.new_data = std::move(new_data);
    return o;
}

// A LOOKUP change of the field of `width` bytes from byte `start` by `index`.
inline Operation lookup_change(const LookupIndex& index, Number start, Number width) {
    Operation o;
    o.kind = Operation::Kind::LookupChange;
    o.start = start;
    o.width = width;
    o.lookup = &index;
    return o;
}

}  // namespace vorn::testing
