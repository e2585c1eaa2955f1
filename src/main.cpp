// Start-up: the command line is read once; one batch tool runs and ends the program, or the
// interactive editor starts. Every end of the program comes back here, where the files are
// closed and the terminal restored.

#include <signal.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/size_tools.h"
#include "batch/split_glue.h"
#include "cli/options.h"
#include "cli/run.h"
#include "editor/editor_loop.h"
#include "editor/state.h"
#include "foundation/console.h"
#include "foundation/cp437.h"
#include "foundation/failure.h"
#include "foundation/failure_report.h"
#include "foundation/record_file.h"
#include "foundation/signals.h"
#include "foundation/stop.h"
#include "foundation/stream_device.h"
#include "foundation/switches.h"
#include "foundation/terminal.h"
#include "foundation/terminal_caps.h"

using namespace vorn;

namespace {

void run_batch(Console& console, RecordFiles& files, const SwitchSettings& settings) {
    switch (settings.tool) {
        case BatchTool::SizeTest:
            run_size_test(console, files, settings);
            break;
        case BatchTool::SizeFix:
            run_size_fix(console, files, settings);
            break;
        case BatchTool::Split:
            run_split(console, files, settings);
            break;
        case BatchTool::Glue:
            run_glue(console, files, settings);
            break;
        case BatchTool::None:
            return;
    }
    throw ProgramEnd{status::done};
}

// Dies of the signal that ended the program, as the shell expects of a program stopped by
// Ctrl-C or killed; the terminal and the files are put in order before this.
void die_of(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// The interface for scripts: no console, no terminal; the status tells how the run went.
int run_script_interface(const std::vector<std::string>& arguments) {
    RecordFiles files;
    files.set_wait_hook([](std::string_view name, WaitPhase phase, WaitFor other) {
        if (phase == WaitPhase::Begin)
            std::fprintf(stderr, "vornsdf: waiting for a program to %s %.*s\n",
                         other == WaitFor::Writer ? "write into" : "read from",
                         static_cast<int>(name.size()), name.data());
        return true;
    });
    int status = 0;
    int end_signal = 0;
    try {
        status = cli::run_cli(arguments, files);
    } catch (const ProgramEnd& end) {
        status = end.exit_status;
        end_signal = end.signal;
    } catch (const std::bad_alloc&) {
        const RunFailure failure(code::out_of_string_space, where::out_of_memory);
        std::fprintf(stderr, "vornsdf: %s\n", cp437_to_utf8(failure_line(failure)).c_str());
        status = failure.code;
    }
    try {
        files.close_all(where::unknown);
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "vornsdf: closing files failed (code %d)\n", failure.code);
        if (status == 0) status = failure.code;
    } catch (const ProgramEnd& end) {
        end_signal = end.signal;
    }
    if (const int signal = g_stop_signal.load(); signal != 0 && end_signal == 0)
        end_signal = signal;
    if (end_signal != 0) {
        files.delete_empty_created();
        die_of(end_signal);
    }
    return status;
}

// A batch file that is a pipe with nobody at its other end yet: said once, then waited for
// until that program comes or Ctrl-C. The editor puts its own notice in place of this one.
void announce_waits(Console& console, RecordFiles& files) {
    files.set_wait_hook([&console](std::string_view name, WaitPhase phase, WaitFor other) {
        if (phase == WaitPhase::Begin) {
            console.print_text(other == WaitFor::Writer ? "Waiting for a program to write into: "
                                                        : "Waiting for a program to read from: ");
            console.print_text(name);
            console.print_line("  (Ctrl-C ends VORN-SDF)");
            console.present();
        }
        return true;
    });
}

// The switches of the command line, and the batch tool they name, which ends the program. A
// missing batch input is handed back, as the interactive run goes on from it; any other
// failure is reported on the batch console and ends the program.
// The colours the switches leave open are the console's own, which only the editor shows:
// they are settled when it starts (editor_colors), so that a batch tool never reads the
// terminal's description.
std::optional<RunFailure> run_command_line(Console& console, RecordFiles& files, EditorState& state,
                                           SwitchSettings& settings,
                                           const std::string& command_line,
                                           const std::string& typed_line) {
    try {
        settings = read_switches(command_line, false, console, typed_line);
        state.pause_seconds = settings.pause_seconds;
        state.lookup_capacity = settings.lookup_capacity;
        // The batch tools open the names as the user typed them where such files exist.
        files.prefer_typed(settings.first_name, settings.first_typed);
        files.prefer_typed(settings.second_name, settings.second_typed);
        run_batch(console, files, settings);
    } catch (const RunFailure& failure) {
        if (failure.code != code::file_not_found) general_report(console, files, failure);
        return failure;
    } catch (const std::bad_alloc&) {
        general_report(console, files, RunFailure(code::out_of_string_space, where::out_of_memory));
    }
    return std::nullopt;
}

// Whatever ended the run: the last text shown, every file closed, and a stop that came
// meanwhile taken as the end (with the empty files a stopped run made removed).
void end_in_order(Console& console, RecordFiles& files, int& exit_status, int& end_signal) {
    try {
        console.present();
    } catch (const ProgramEnd& end) {
        // The last of a batch run's text found its output closed, or a stop came.
        exit_status = end.exit_status;
        end_signal = end.signal;
    }
    try {
        files.close_all(where::unknown);
    } catch (const RunFailure& failure) {
        // The program is ending; a file that cannot be written out is told on standard error.
        std::fprintf(stderr, "vornsdf: closing files failed (code %d)\n", failure.code);
    } catch (const ProgramEnd&) {
        // A stop cut a last write short; it ends the program below.
    }
    // A stop that came while the program was ending in order ends it as a stop all the same.
    if (const int signal = g_stop_signal.load(); signal != 0 && end_signal == 0) {
        end_signal = signal;
        exit_status = signal_exit_base + signal;
    }
    // Stopped from outside before a record reached an output it made: the empty file would
    // only stand in the way of the next run under the same name.
    if (end_signal != 0) files.delete_empty_created();
}

}  // namespace

int main(int argc, char** argv) {
    // A signal only asks the program to end; it ends at its next wait or record, so what was
    // appended stays and the terminal is restored.
    install_stop_handlers();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // No DOS-style command line begins with "--", -h or -V.
    if (cli::is_cli_command_line(arguments)) return run_script_interface(arguments);
    const std::string command_line = prepare_command_line(arguments);
    const std::string typed_line = typed_command_line(arguments);

    EditorState state;
    LookupTable lookup;
    RecordFiles files;
    StreamDevice stream;
    Console console(stream);
    files.set_before_open([&console] { console.present(); });
    announce_waits(console, files);
    std::unique_ptr<TerminalDevice> terminal;
    int exit_status = status::done;
    int end_signal = 0;

    try {
        SwitchSettings settings;
        const std::optional<RunFailure> pending =
            run_command_line(console, files, state, settings, command_line, typed_line);
        // The names typed in the editor are taken as they are typed.
        files.forget_typed();

        const std::string problem =
            terminal_available() ? terminal_unusable()
                                 : "the editor needs a terminal on standard input and output";
        if (!problem.empty()) {
            // A missing batch input is named: the editor it would go on to cannot start here.
            if (pending)
                std::fprintf(stderr, "vornsdf: %s\n",
                             cp437_to_utf8(failure_line(*pending)).c_str());
            else
                std::fprintf(stderr, "vornsdf: %s\n", problem.c_str());
            return pending ? pending->code : code::device_unavailable;
        }
        editor_colors(settings, terminal_is_monochrome());
        state.fg_color = settings.fg_color;
        state.bg_color = settings.bg_color;
        terminal = TerminalDevice::open();
        console.set_device(*terminal);
        Editor editor{console, files, state, lookup};
        run_editor(editor, pending);
    } catch (const ProgramEnd& end) {
        exit_status = end.exit_status;
        end_signal = end.signal;
    } catch (const std::bad_alloc&) {
        // Not even the report found room: the files are closed and the terminal restored all
        // the same, and the status tells the failure.
        exit_status = code::out_of_string_space;
    }

    end_in_order(console, files, exit_status, end_signal);
    terminal.reset();
    if (end_signal != 0) die_of(end_signal);
    return exit_status;
}
