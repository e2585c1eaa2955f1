#pragma once
// The files of a run of the interface for scripts: names exactly as given, "-" for the
// standard streams, derived names beside the input, and outputs never overwritten.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_file.h"

namespace vorn::cli {

inline bool is_stream(std::string_view name) {
    return name == "-";
}
// How a file is named in messages and summaries.
std::string display_name(std::string_view name, bool output);

// The name of an output derived from the input: the prefix rule on the input's own name
// (its directories left out, so ./a.sdf gives a.), then `suffix`, in the input's directory.
std::string derived_beside(std::string_view input, std::string_view suffix);
// A file of the given name in the input's directory.
std::string beside(std::string_view input, std::string_view file_name);

class RunFiles {
  public:
    RunFiles(RecordFiles& files, bool append);
    ~RunFiles();

    // "-" is standard input (once only).
    RecordFile& open_input(const std::string& name, int location);
    // Refuses (Refusal) when one of the outputs exists and --append was not given, before
    // any is made: so a run that is refused leaves nothing behind.
    void check_outputs(const std::vector<std::string>& names) const;
    // "-" is standard output; on a terminal the records are shown by their glyphs, as the
    // editor shows them, never as terminal controls. A new file unless --append; an
    // existing one is never overwritten: --append writes from its end (from a byte 26 among
    // its last 128 bytes).
    RecordFile& open_output(const std::string& name, int location);
    // Every file closed (RunFailure when one cannot be written out), the records shown.
    void close_all(int location);
    RecordFiles& files() { return files_; }

  private:
    struct TerminalView;

    RecordFiles& files_;
    bool append_;
    std::unique_ptr<TerminalView> view_;
};

}  // namespace vorn::cli
