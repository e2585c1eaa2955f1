#pragma once
// The file-name dialog of every pass: the input, its checks, the proposed output name.

#include <string>

#include "editor/state.h"

namespace vorn {

// What the dialog offers as the input while no pass has been completed: twelve medium shade
// blocks (character 177), which no typed name can be mistaken for.
const std::string& input_placeholder();

// Ends the program, gives FreshRestart or Restart, or hands over to the viewer by the probe's
// "file not found" (RunFailure 53 at where::dialog_probe_output), which the recovery handler
// turns into ViewerStart.
LoopEntry file_dialog(Editor& editor);

}  // namespace vorn
