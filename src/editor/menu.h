#pragma once
// The one-line operation menu and the questions of every operation.

#include "editor/state.h"

namespace vorn {

// Gives the entry that follows the pass (NextPass after the completion, Restart after a
// rejected choice); the other ways out end the program.
LoopEntry run_operation_menu(Editor& editor);
[[noreturn]] void quit_without_output(Editor& editor);
LoopEntry reject_choice(Editor& editor);

}  // namespace vorn
