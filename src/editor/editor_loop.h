#pragma once
// The editing loop: its entries, the one recovery handler and the ways the program ends.

#include <optional>

#include "editor/state.h"
#include "foundation/failure.h"
#include "foundation/failure_report.h"
#include "foundation/switches.h"

namespace vorn {

// The interactive program. `pending` is a failure raised before it started (a batch tool's
// missing input), handled by the recovery handler first. Never returns: it ends by throwing
// ProgramEnd, which main catches.
[[noreturn]] void run_editor(Editor& editor, std::optional<RunFailure> pending = std::nullopt);

// One entry of the loop; gives the entry that follows.
LoopEntry run_entry(Editor& editor, LoopEntry entry);
// The recovery handler: by code and location, where the loop goes on (or the program ends).
LoopEntry recover(Editor& editor, const RunFailure& failure);
// Closes every file (what was appended stays) and ends with `exit_status`: status::done
// when the user ended the program or it did what was asked, status::refused when it
// declined; the screen stays.
[[noreturn]] void end_program(Editor& editor, int exit_status = status::done);
// The end of a pass: the output becomes the next default input, the extension number is
// taken from it, the warning tones above 997, the cursor to column 1; gives NextPass.
LoopEntry loop_back(Editor& editor);

}  // namespace vorn
