#pragma once
// The reading rule of records, one byte at a time as it is stated: the reference model the
// buffered reader is checked against, by the tests and the fuzz target.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_file.h"

namespace vorn {

struct ReferenceRecords {
    std::vector<std::string> records;
    bool too_long = false;  // the record after the last one grows beyond the longest
};

inline ReferenceRecords reference_records(std::string_view bytes) {
    if (const auto mark = bytes.find('\x1a'); mark != std::string_view::npos) {
        bytes = bytes.substr(0, mark);
    }
    ReferenceRecords out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string record;
        for (;;) {
            if (i == bytes.size()) break;
            const char c = bytes[i++];
            if (c == '\0') continue;
            if (c == '\r' && !(!record.empty() && record.back() == '\n')) {
                if (i < bytes.size() && bytes[i] == '\n') ++i;
                break;
            }
            if (record.size() == max_record_length) {
                out.too_long = true;
                return out;
            }
            record.push_back(c);
        }
        out.records.push_back(std::move(record));
    }
    return out;
}

}  // namespace vorn
