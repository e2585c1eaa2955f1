/*
 * Turns a parsed command line into one run of a batch tool or of the record operations, and its
 * outcome into an exit status. Each tool here follows the same path: check the numbers, settle the
 * output names, have them checked, open the files, run the pass under a progress bar, close, and
 * only then print a summary. Nothing is reported on the way: refusals, usage errors and run
 * failures are thrown, and the entry point at the end tells them and picks the status. Closing
 * comes before the summary because buffered output can still fail there, and a summary must not
 * follow a failed run.
 */
#include "cli/run.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "batch/size_tools.h"
#include "batch/split_glue.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/pass.h"
#include "cli/progress.h"
#include "foundation/console.h"
#include "foundation/stream_device.h"

namespace vorn::cli {

namespace {

// The Parts' summaries of the tools go to standard output, unless a file is written there.
struct Summary {
    // The console is built on the device, so the device has to stay declared first: members are
    // initialised in the order of declaration.
    explicit Summary(bool to_error) : device(0, to_error ? stderr : stdout), console(device) {}
    StreamDevice device;
    Console console;
};

// Records written to standard output on a terminal leave no room for a bar beside them.
bool shown_on_terminal(const std::string& output) {
    return is_stream(output) && ::isatty(STDOUT_FILENO) == 1;
}

// Drops the blank that number text can carry in front, so that " 80" reads as 80 in a message or
// within SIZE80.SDF.
std::string whole_name(Number value) {
    std::string digits = number_text(value);
    if (!digits.empty() && digits.front() == ' ') digits.erase(0, 1);
    return digits;
}

void run_size_test(const CliRequest& request, RunFiles& files) {
    const std::string& name = request.inputs[0];
    RecordFile& input = files.open_input(name, where::batch_open_input);
    // A copy, since closing the files below ends the record file and its own name while the name
    // is still needed to report a failed close.
    const std::string input_name = input.name();
    ProgressBar bar(progress_wanted(request.quiet), input.length());
    const SizeCounts counts = about_file(
        input_name, [&] { return count_sizes(input, [&] { bar.update(input.bytes_taken()); }); });
    bar.finish();
    about_file(input_name, [&] { files.close_all(where::batch_close); });
    Summary summary(false);
    print_size_test(summary.console, counts);
}

void run_fix(const CliRequest& request, RunFiles& files) {
    // The size is tested as given, before any rounding, so 9999.5 is refused.
    if (!(request.fix_size >= 1 && request.fix_size <= 9999))
        throw Refusal{"--fix: the record size " + whole_name(request.fix_size) +
                      " cannot be used: give 1 to 9999"};
    // Unlike the size, the pad code is rounded before the test: 255.9 is accepted as 255.
    const Number pad = round_down(request.pad_code);
    if (!(pad >= 0 && pad <= 255))
        throw Refusal{"--pad: the pad code " + whole_name(request.pad_code) +
                      " cannot be used: give 0 to 255"};
    const std::string& name = request.inputs[0];
    if (!request.output && is_stream(name))
        throw UsageError{"--fix of standard input needs -o: there is no name to put SIZE" +
                         whole_name(round_down(request.fix_size)) + ".SDF beside"};
    const std::string output =
        request.output ? *request.output : beside(name, size_file_name(request.fix_size));
    // Comes before any file is opened, so that a refused output name stops the run before the
    // output is made.
    files.check_outputs({output});
    RecordFile& input = files.open_input(name, where::batch_open_input);
    RecordFile& out = files.open_output(output, where::size_open_output);
    // The closing belongs inside this call as much as the pass does: the last buffered records go
    // out there, and a failure then must be named in the same way.
    const std::uint64_t records = naming_files(where::batch_read, input.name(), out.name(), [&] {
        ProgressBar bar(progress_wanted(request.quiet) && !shown_on_terminal(output),
                        input.length());
        const std::uint64_t written =
            fix_sizes(input, out, request.fix_size, pad, [&] { bar.update(input.bytes_taken()); });
        bar.finish();
        files.close_all(where::size_write);
        return written;
    });
    if (request.quiet) return;
    Summary summary(is_stream(output));
    print_size_fix(summary.console, records, request.fix_size);
}

void run_split(const CliRequest& request, RunFiles& files) {
    // From here on only the rounded column counts: 512.9 splits at 512, while 0.5 becomes 0 and is
    // refused.
    const Number column = round_down(request.split_column);
    if (!(column >= 1 && column <= 512))
        throw Refusal{"--split: the column " + whole_name(request.split_column) +
                      " cannot be used: give 1 to 512"};
    const std::string& name = request.inputs[0];
    if (is_stream(name))
        throw UsageError{"--split of standard input: there is no name for its two files"};
    const std::string left_name = derived_beside(name, "LEF");
    const std::string right_name = derived_beside(name, "RIG");
    // Both names are checked together before either file is opened, so a refusal over the right
    // one does not come after the left one has been made.
    files.check_outputs({left_name, right_name});
    RecordFile& input = files.open_input(name, where::batch_open_input);
    RecordFile& left = files.open_output(left_name, where::split_open_outputs);
    RecordFile& right = files.open_output(right_name, where::split_open_outputs);
    ProgressBar bar(progress_wanted(request.quiet), input.length());
    const std::size_t last_length =
        split_records(input, left, right, static_cast<std::size_t>(column),
                      [&] { bar.update(input.bytes_taken()); });
    bar.finish();
    // What is left in the buffers goes out as each file is closed, each failure named (by
    // the names kept here: a file's own goes with it).
    about_file(left_name, [&] { files.files().close(left, where::split_write); });
    about_file(right_name, [&] { files.files().close(right, where::split_write); });
    // Both outputs are closed by now; this takes care of the input.
    files.close_all(where::split_write);
    if (request.quiet) return;
    Summary summary(false);
    print_split(summary.console, left_name, right_name, static_cast<std::size_t>(column),
                last_length);
}

void run_glue(const CliRequest& request, RunFiles& files) {
    const std::string& first_name = request.inputs[0];
    const std::string& second_name = request.inputs[1];
    if (is_stream(first_name) && is_stream(second_name))
        throw UsageError{"--glue: standard input can be only one of the two files"};
    if (!request.output && is_stream(first_name))
        throw UsageError{"--glue of standard input needs -o: there is no name for its file"};
    const std::string output = request.output ? *request.output : derived_beside(first_name, "BOT");
    files.check_outputs({output});
    RecordFile& first = files.open_input(first_name, where::batch_open_input);
    RecordFile& second = files.open_input(second_name, where::glue_open_files);
    RecordFile& glued = files.open_output(output, where::glue_open_files);
    // The bar lives inside the try block, so when a failure unwinds, its destructor clears the
    // line before the message is written. Progress is measured on the first input alone; the
    // second has no share in the percentage.
    try {
        ProgressBar bar(progress_wanted(request.quiet) && !shown_on_terminal(output),
                        first.length());
        glue_records(first, second, glued, [&] { bar.update(first.bytes_taken()); });
        bar.finish();
        const std::string glued_name = glued.name();
        about_file(glued_name, [&] { files.close_all(where::glue_read_write); });
    } catch (const RunFailure& failure) {
        // The second file running out shows up as a read past its end. With 5 records in the first
        // file and 3 in the second, the user is told which file is short instead of getting the
        // bare failure. Both code and location must match; other failures go on unchanged.
        if (failure.code == code::input_past_end && failure.location == where::glue_read_write)
            throw Refusal{shown_name(second_name) + " has fewer records than " +
                          shown_name(first_name) + "; the lines glued so far stay in " +
                          display_name(output, true)};
        throw;
    }
    if (request.quiet) return;
    Summary summary(is_stream(output));
    print_glue(summary.console, display_name(output, true), display_name(first_name, false),
               display_name(second_name, false));
}

// Whether standard output is a pipe whose reader has gone (as `| head` does once it has its
// lines): then the run ends quietly, with the status of a program that SIGPIPE ended.
bool standard_output_broken() {
    // No events are asked for, since poll reports POLLERR regardless; on the writing end of a pipe
    // it means that the reading end is closed. The timeout of 0 makes this a look without waiting.
    pollfd out{STDOUT_FILENO, 0, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace

// Only the three exception types below become a status here. Others, such as the ProgramEnd of a
// stop request, pass through to the caller.
int run_cli(const std::vector<std::string>& arguments, RecordFiles& files) {
    try {
        const CliRequest request = parse_options(arguments);
        // Help and version are answered before the name rule is set or a file is touched.
        if (request.action == Action::Help) {
            std::fputs(help_text().c_str(), stdout);
            return status::done;
        }
        if (request.action == Action::Version) {
            std::fputs(version_text().c_str(), stdout);
            return status::done;
        }
        // Set before the operation opens its first file, so that one rule holds for all the names
        // of the run.
        files.set_name_rule(NameRule::Exact);
        RunFiles run_files(files, request.append);
        switch (request.action) {
            case Action::SizeTest:
                run_size_test(request, run_files);
                break;
            case Action::Fix:
                run_fix(request, run_files);
                break;
            case Action::Split:
                run_split(request, run_files);
                break;
            case Action::Glue:
                run_glue(request, run_files);
                break;
            // Takes every action without a case above, so a new action that needs a tool of its
            // own must get its case or it runs as record operations.
            default:
                run_operations(request, run_files);
                break;
        }
        std::fflush(stdout);
        return status::done;
    } catch (const UsageError& error) {
        tell(error.message);
        tell("see vornsdf --help");
        return status::usage;
    } catch (const Refusal& refusal) {
        tell(refusal.message);
        return status::refused;
    } catch (const RunFailure& failure) {
        // Only a failure that names standard output is looked at as a broken pipe. It ends without
        // a message, with 141 where SIGPIPE is 13, as a shell reports a program ended by that
        // signal.
        if (failure.file == display_name("-", true) && standard_output_broken())
            return 128 + SIGPIPE;
        tell(failure_message(failure));
        // The failure's own code serves as the exit status.
        return failure.code;
    }
}

}  // namespace vorn::cli
