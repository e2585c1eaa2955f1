#pragma once
// Opening and closing the batch tools' files so that a failure names the file it concerns,
// for the one line a script reads on standard error.

#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/record_file.h"

namespace vorn {

inline RecordFile& open_input(RecordFiles& files, std::string_view name, int location) {
    return about_file(name, [&]() -> RecordFile& { return files.open_read(name, location); });
}

inline RecordFile& open_output(RecordFiles& files, std::string_view name, int location) {
    return about_file(name, [&]() -> RecordFile& { return files.open_append(name, location); });
}

// Closing writes out the last records: a full disk can show here.
inline void close_output(RecordFiles& files, RecordFile& output, int location) {
    const std::string name = output.name();
    about_file(name, [&] { files.close(output, location); });
}

}  // namespace vorn
