#include "cli/outputs.h"

#include <unistd.h>

#include <algorithm>

#include "cli/messages.h"
#include "foundation/file_names.h"

namespace vorn::cli {

std::string display_name(std::string_view name, bool output) {
    if (is_stream(name)) return output ? "standard output" : "standard input";
    return shown_name(name);
}

std::string beside(std::string_view input, std::string_view file_name) {
    const std::size_t slash = input.rfind('/');
    const std::string directory =
        slash == std::string_view::npos ? std::string() : std::string(input.substr(0, slash + 1));
    return directory + std::string(file_name);
}

std::string derived_beside(std::string_view input, std::string_view suffix) {
    const std::size_t slash = input.rfind('/');
    const std::string_view own = slash == std::string_view::npos ? input : input.substr(slash + 1);
    return beside(input, derive_prefix(own).prefix + std::string(suffix));
}

RecordFile& RunFiles::open_input(const std::string& name, int location) {
    if (is_stream(name))
        return on_file(display_name(name, false), [&]() -> RecordFile& {
            return files_.open_read_stream(STDIN_FILENO, "-", location);
        });
    return on_file(name, [&]() -> RecordFile& { return files_.open_read(name, location); });
}

void RunFiles::check_outputs(const std::vector<std::string>& names) const {
    if (append_) return;
    for (const std::string& name : names) {
        if (!is_stream(name) && files_.exists(name)) {
            throw Refusal{shown_name(name) +
                          ": the file exists; nothing was written (--append adds to it)"};
        }
    }
}

RecordFile& RunFiles::open_output(const std::string& name, int location) {
    if (is_stream(name)) {
        return on_file(display_name(name, true), [&]() -> RecordFile& {
            return files_.open_append_stream(STDOUT_FILENO, "-", location);
        });
    }
    const bool existed = files_.exists(name);
    RecordFile& file = on_file(name, [&]() -> RecordFile& {
        try {
            return append_ ? files_.open_append(name, location) : files_.open_new(name, location);
        } catch (const RunFailure& failure) {
            if (failure.code == code::file_already_exists)
                throw Refusal{shown_name(name) +
                              ": the file exists; nothing was written (--append adds to it)"};
            if (failure.code == code::file_already_open)
                throw Refusal{shown_name(name) + ": the output is one of the inputs"};
            throw;
        }
    });
    if (!existed) made_.push_back(name);
    return file;
}

bool RunFiles::made(const std::string& name) const {
    return std::find(made_.begin(), made_.end(), name) != made_.end();
}

}  // namespace vorn::cli
