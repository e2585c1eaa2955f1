#pragma once
// The editor run by a fuzz target over the keys its scripted device holds: pauses of no length,
// the title screen skipped (it has its own tests), and every end the program may take allowed;
// a failure past the recovery handler or any other exception is a finding.

#include <cstdio>
#include <exception>

#include "check.h"
#include "editor/editor_loop.h"
#include "editor/state.h"
#include "foundation/console.h"
#include "foundation/failure.h"
#include "foundation/record_file.h"
#include "support/scripted_device.h"

namespace vorn::fuzzing {

inline void run_editor_under_keys(ScriptedDevice& device) {
    Console console(device);
    RecordFiles files;
    EditorState state;
    LookupTable lookup;
    state.pause_seconds = 0;
    state.intro_done = 1;
    Editor editor{console, files, state, lookup};
    try {
        run_editor(editor);
    } catch (const ScriptEnded&) {
    } catch (const ProgramEnd&) {
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "failure %d at %d\n", failure.code, failure.location);
        check(false, "a failure escaped the recovery handler");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        check(false, "an exception escaped");
    }
}

}  // namespace vorn::fuzzing
