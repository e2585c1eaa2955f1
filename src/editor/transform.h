#pragma once
// The pass of an operation: the answers in EditorState made into the engine's operation, and
// the engine's pass over the input and output under the progress bar.

#include "editor/state.h"
#include "engine/operation.h"

namespace vorn {

// The engine's operation for the answers in EditorState (EditorState.operation; a Change is by
// LookupTable when EditorState.use_lookup is 1). An operation the engine has no rule for
// writes each record as it is.
Operation operation_of(const EditorState& state, const LookupTable& lookup);
// Rewrites every record, then show_completion; gives NextPass. A plan that cannot be made
// fails at the place of the rebuild (2140), after the first record is read.
LoopEntry run_transformation(Editor& editor);

}  // namespace vorn
