/*
 * Runs the operations of a command line over every record of the input, writing either one rebuilt
 * output or the two outputs of a filter. run_operations reads the first record, then
 * check_operations tries each operation on a copy of it, so that wrong answers are refused before
 * an output is made. The planned operations then go to run_rebuild or, when there is a Filter, to
 * run_filter. Both write the first record themselves, since it is already taken from the input,
 * and leave the rest to the engine's pass. LOOKUP tables live in run_operations, because the
 * operations only point to them.
 */
#include "cli/pass.h"

#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/progress.h"
#include "engine/engine.h"
#include "foundation/failure.h"

namespace vorn::cli {

namespace {

// Records between two looks at the progress bar.
constexpr std::uint64_t progress_every = 1024;

std::string number_shown(Number value) {
    std::string text = number_text(value);
    // One leading blank is dropped so that the number can stand inside a sentence; the test for an
    // empty text comes first because front() needs a character.
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

std::string text_shown(std::string_view text) {
    return "\"" + shown_name(text) + "\"";
}

// The tables of the --lookup options, which must outlast the pass.
struct LookupTables {
    // A deque, because adding an index at its end leaves the earlier ones where they are. Each
    // operation keeps a pointer to its index, which a growing vector could leave dangling.
    std::deque<LookupIndex> indices;
};

// The pairs of a LOOKUP file into an index; the field's width is that of the last pair.
Operation load_lookup(const OperationRequest& request, const CliRequest& all, RunFiles& files,
                      LookupTables& tables) {
    // The capacity is rounded before it is tested, and the rounded value is also the limit the
    // pairs are counted against.
    const Number capacity = round_down(all.dim);
    if (!(capacity >= 0 && capacity <= 1000000))
        throw Refusal{"--dim: " + number_shown(all.dim) +
                      " pairs cannot be held: give 0 to 1000000"};
    RecordFile& file = files.open_input(request.file, where::lookup_open);
    std::vector<std::string> left, right;
    about_file(display_name(request.file, false), [&] {
        LookupReader reader(file);
        while (std::optional<std::string> item = reader.next_left()) {
            // Tested before the pair is stored: with a capacity of 2, the third left part finds
            // two stored and is refused. A capacity of 0 refuses a file with even one pair.
            if (static_cast<Number>(left.size()) >= capacity) {
                throw Refusal{request.spelling + ": " + display_name(request.file, false) +
                              " holds more pairs than --dim allows (" + number_shown(capacity) +
                              ")"};
            }
            left.push_back(std::move(*item));
            // The right part is read straight after its left part, so both vectors stay equal in
            // length and the same position in each makes a pair.
            right.push_back(reader.next_right());
            // The pair is already stored here, so left.size() is its number counted from 1, as the
            // message shows it.
            if (left.back().size() != right.back().size()) {
                throw Refusal{request.spelling + ": " + display_name(request.file, false) +
                              ": the two parts of pair " + std::to_string(left.size()) +
                              " are not equal in length"};
            }
        }
        files.files().close(file, where::cli_lookup_close);
    });
    LookupIndex& index = tables.indices.emplace_back();
    index.build(left, right);
    Operation op;
    op.kind = Operation::Kind::LookupChange;
    op.start = request.start;
    // A file without pairs has no last one to measure, so the width is then 0.
    op.width = right.empty() ? 0 : static_cast<Number>(right.back().size());
    op.lookup = &index;
    return op;
}

void refuse_below_one(const OperationRequest& request, std::string_view what, Number value) {
    if (value < 1)
        throw Refusal{request.spelling + ": " + std::string(what) + " must be 1 or more, not " +
                      number_shown(value)};
}

// The value of an operation whose answers need no record; the Move is planned later, against
// the record it is shown.
Operation operation_of(const OperationRequest& request, const CliRequest& all, RunFiles& files,
                       LookupTables& tables) {
    using Kind = Operation::Kind;
    Operation op;
    const auto spaces = [&](Number count) {
        // COUNT is checked before that many blanks are asked for, so 0 or a negative number gets a
        // message naming the option.
        refuse_below_one(request, "COUNT", count);
        return at_location(where::cli_plan, [&] { return blanks(count); });
    };
    switch (request.option) {
        case OperationOption::Delete:
            refuse_below_one(request, "START", request.start);
            refuse_below_one(request, "COUNT", request.count);
            op.kind = Kind::Delete;
            op.start = request.start;
            op.count = request.count;
            break;
        case OperationOption::Insert:
        case OperationOption::InsertText:
            // AFTER begins at 1, so text cannot be inserted in front of the first byte this way;
            // the left pads are the options for that.
            refuse_below_one(request, "AFTER", request.start);
            op.kind = Kind::Insert;
            op.start = request.start;
            op.fill =
                request.option == OperationOption::Insert ? spaces(request.count) : request.text;
            break;
        case OperationOption::PadLeft:
        case OperationOption::PadLeftText:
            op.kind = Kind::LeftPad;
            op.fill =
                request.option == OperationOption::PadLeft ? spaces(request.count) : request.text;
            break;
        case OperationOption::PadRight:
        case OperationOption::PadRightText:
            op.kind = Kind::RightPad;
            op.fill =
                request.option == OperationOption::PadRight ? spaces(request.count) : request.text;
            break;
        case OperationOption::Move:
            refuse_below_one(request, "START", request.start);
            refuse_below_one(request, "COUNT", request.count);
            // Only a placeholder: the caller replaces the whole operation with one from
            // move_operation, once the length of the record is known.
            op.kind = Kind::Move;
            break;
        case OperationOption::Change:
            refuse_below_one(request, "POSITION", request.start);
            if (request.new_data.size() != request.text.size()) {
                throw Refusal{request.spelling + ": NEW must be as long as DATA (" +
                              std::to_string(request.text.size()) + " bytes), not " +
                              std::to_string(request.new_data.size())};
            }
            op.kind = Kind::Change;
            op.data = request.text;
            op.new_data = request.new_data;
            break;
        case OperationOption::Lookup:
            refuse_below_one(request, "POSITION", request.start);
            // The LOOKUP file is read here, while the answers are still being checked, so a bad
            // table is refused before an output is opened. The returned operation replaces `op`
            // whole.
            op = load_lookup(request, all, files, tables);
            break;
        case OperationOption::Filter:
            // Nothing is planned for a Filter: the caller builds a RecordFilter straight from the
            // request and does not use the returned operation.
            refuse_below_one(request, "START", request.start);
            break;
    }
    return op;
}

std::string beyond(Number shown_size) {
    return " (the first record, as the operations before leave it, has " +
           number_shown(shown_size) + " bytes)";
}

// The checks that depend on the record shown, against `shown` (the first record as the
// operations before leave it); the Move planned against it.
void check_against(const OperationRequest& request, Operation& op, Number shown_size) {
    // Options without a case here are not measured against the record. The size is that left by
    // the operations before: after a Delete has taken 4 of 10 bytes, a Move's TARGET is checked
    // against 6.
    switch (request.option) {
        case OperationOption::Move:
            if (!move_target_allowed(request.target, shown_size)) {
                throw Refusal{request.spelling + ": TARGET " + number_shown(request.target) +
                              " is not a byte of the record" + beyond(shown_size)};
            }
            // The Move is planned once, from the length of the first record, and this same plan is
            // then applied to all later records.
            op = move_operation(request.start, request.count, request.target, request.left,
                                shown_size);
            break;
        case OperationOption::Change:
            if (request.new_data != request.text &&
                !change_allowed(request.start, static_cast<Number>(request.text.size()),
                                shown_size)) {
                throw Refusal{request.spelling + ": " + text_shown(request.text) + " at " +
                              number_shown(request.start) + " would end beyond the record" +
                              beyond(shown_size)};
            }
            break;
        case OperationOption::Filter:
            // Only a range is measured against the record; a Filter at a position passes here
            // whatever the length. An END of 0 is refused without asking filter_range_allowed.
            if (!request.specific &&
                (request.end == 0 ||
                 !filter_range_allowed(request.start, request.end, shown_size))) {
                throw Refusal{request.spelling + ": the range " + number_shown(request.start) +
                              "-" + number_shown(request.end) +
                              " must end at or after its start and within the record" +
                              beyond(shown_size)};
            }
            break;
        default:
            break;
    }
}

// A chain planned up to and including `op`: an impossible stretch (a Move's target inside its
// run) or a number beyond the 16-bit range is refused before anything is written.
void check_plan(const OperationRequest& request, const std::vector<Operation>& planned) {
    try {
        // The chain is built only to see whether that fails, and is then thrown away. As this is
        // done after each operation is added, a failure belongs to the newest one, which the
        // message can name.
        const Chain chain(planned);
    } catch (const RunFailure& failure) {
        // The Move is tested ahead of the general case below, which has the same code, so that its
        // message can name the run: START 3 and COUNT 4 give bytes 3 to 6.
        if (failure.code == code::illegal_function_call && request.option == OperationOption::Move)
            throw Refusal{request.spelling + ": TARGET " + number_shown(request.target) +
                          " lies inside the run of bytes " + number_shown(request.start) + " to " +
                          number_shown(request.start + request.count - 1)};
        if (failure.code == code::overflow)
            throw Refusal{request.spelling + ": a position or count beyond 32767 cannot be used"};
        if (failure.code == code::illegal_function_call)
            throw Refusal{request.spelling +
                          ": the answers give a stretch of bytes that cannot be"};
        throw;
    }
}

struct Checked {
    std::vector<Operation> operations;  // every operation but a Filter, planned
    // Stays null when no Filter was given; run_operations chooses the kind of run by this.
    std::unique_ptr<RecordFilter> filter;
};

// Every answer checked; those that depend on the record against `first` (nullptr for an
// empty input, which has nothing to check them against and nothing to rebuild).
Checked check_operations(const CliRequest& request, RunFiles& files, LookupTables& tables,
                         const std::string* first) {
    Checked checked;
    std::string shown = first ? *first : std::string();
    std::string scratch;
    for (const OperationRequest& op_request : request.operations) {
        Operation op = operation_of(op_request, request, files, tables);
        if (first) check_against(op_request, op, static_cast<Number>(shown.size()));
        if (op_request.option == OperationOption::Filter) {
            // The last byte is included in the range: DATA of 3 bytes at position 5 ends at 5 + 3
            // - 1 = 7.
            checked.filter = std::make_unique<RecordFilter>(
                op_request.text, op_request.specific, op_request.start,
                op_request.specific
                    ? op_request.start + static_cast<Number>(op_request.text.size()) - 1
                    : op_request.end);
            // The Filter closes the chain: it is kept apart from the operations, and the walk over
            // the requests ends with it.
            break;
        }
        if (op_request.option == OperationOption::Move && !first) {
            // With no record there is nothing to measure the Move against or to move.
            op = move_operation(op_request.start, op_request.count, op_request.target,
                                op_request.left, 0);
        }
        checked.operations.push_back(op);
        check_plan(op_request, checked.operations);
        if (first) {
            // The operation is carried out on the copy, so that the next one is checked against
            // the record it will really meet. The swap makes the result the current record without
            // copying it.
            Step(op).rebuild(shown, scratch);
            shown.swap(scratch);
        }
    }
    return checked;
}

// Whether every operation is a Change: then the summary counts the records replaced in, as
// the editor's completion does; otherwise every record counts as changed.
bool only_changes(const std::vector<Operation>& operations) {
    for (const Operation& op : operations) {
        if (op.kind != Operation::Kind::Change && op.kind != Operation::Kind::LookupChange)
            return false;
    }
    return true;
}

std::string records(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

void run_rebuild(const CliRequest& request, RunFiles& files, RecordFile& input,
                 const std::optional<std::string>& first, const Checked& checked) {
    const std::string output_name = request.output ? *request.output : std::string("-");
    // The order keeps a refused run from leaving a file: every operation has been checked by now,
    // and existing names are looked for before the output is opened.
    files.check_outputs({output_name});
    RecordFile& output = files.open_output(output_name, where::cli_open_output);
    const std::string input_shown = display_name(request.inputs[0], false);
    const std::string output_shown = display_name(output_name, true);

    PassCounts counts;
    // Records shown on the terminal leave no room for a bar beside them.
    const bool records_shown = is_stream(output_name) && ::isatty(STDOUT_FILENO) == 1;
    ProgressBar bar(progress_wanted(request.quiet) && !records_shown, input.length());
    const PassWatch watch{progress_every,
                          [&](PassEvent, const PassCounts&) { bar.update(input.bytes_taken()); }};
    try {
        naming_files(where::cli_read, input_shown, output_shown, [&] {
            if (first) {
                // The first record was read for the checks; it is written as the pass would.
                std::string out;
                // The input has already moved past this record, so it is rebuilt and written here.
                // The counts start from it, and rebuild_pass carries on with the second record.
                const bool changed = at_location(where::cli_plan, [&] {
                    return Chain(checked.operations).rebuild(*first, out);
                });
                output.write_line(out, where::cli_write);
                counts.read = 1;
                counts.changed = changed ? 1 : 0;
                rebuild_pass(input, output, checked.operations,
                             {where::cli_read, where::cli_write, where::cli_plan}, watch, counts);
            }
            // Outside the test for a first record, so the output of an empty input is closed as
            // well. It comes before the summary because data still in buffers can fail to be
            // written.
            files.close_all(where::cli_close);
        });
    } catch (const RunFailure&) {
        bar.finish();
        throw;
    }
    bar.finish();
    if (request.quiet) return;
    // Of 10 records with 3 replaced in, a chain of Changes alone reports 3 changed; with a Delete
    // in the chain it reports 10.
    const std::uint64_t changed = only_changes(checked.operations) ? counts.changed : counts.read;
    tell(records(counts.read) + " read, " + std::to_string(changed) + " changed, written to " +
         output_shown);
}

void run_filter(const CliRequest& request, RunFiles& files, RecordFile& input,
                const std::optional<std::string>& first, const Checked& checked) {
    const std::string& input_name = request.inputs[0];
    if (is_stream(input_name) && !(request.met && request.fal))
        throw UsageError{
            "--filter of standard input needs --met and --fal: there is no name "
            "to derive them from"};
    const std::string met_name = request.met ? *request.met : derived_beside(input_name, "MET");
    const std::string fal_name = request.fal ? *request.fal : derived_beside(input_name, "FAL");
    // This also means that at most one of the two outputs can be standard output.
    if (met_name == fal_name) throw UsageError{"--met and --fal name the same file"};
    // Both names are looked at before either is opened, so an existing second file does not leave
    // a new first one behind.
    files.check_outputs({met_name, fal_name});
    RecordFile& met = files.open_output(met_name, where::cli_open_output);
    RecordFile& fal = files.open_output(fal_name, where::cli_open_output);
    const std::string input_shown = display_name(input_name, false);
    const std::string met_shown = display_name(met_name, true);
    const std::string fal_shown = display_name(fal_name, true);

    FilterCounts counts;
    const bool records_shown =
        (is_stream(met_name) || is_stream(fal_name)) && ::isatty(STDOUT_FILENO) == 1;
    const bool bar_shown = progress_wanted(request.quiet) && !records_shown;
    ProgressBar bar(bar_shown, input.length());
    std::uint64_t until_look = progress_every;
    try {
        if (first) {
            const Chain before =
                at_location(where::cli_plan, [&] { return Chain(checked.operations); });
            std::string out;
            before.rebuild(*first, out);
            // The filter tests the record as the operations leave it, not as it was read, and that
            // rebuilt record is what goes to either file.
            const bool held = checked.filter->holds(out);
            (held ? met : fal).write_line(out, held ? where::cli_write_met : where::cli_write_fal);
            ++(held ? counts.met : counts.fal);
            // Takes the callback as a template parameter, so the run without a bar gets a pass of
            // its own with an empty callback.
            const auto split = [&](auto&& on_record) {
                filter_pass(input, met, fal, before, *checked.filter,
                            {where::cli_read, where::cli_write_met, where::cli_write_fal}, counts,
                            on_record);
            };
            // Without a bar, nothing at all is done for each record.
            if (bar_shown) {
                split([&](bool) {
                    // Counts down from 1024, so the bar is moved on the 1024th record and the
                    // count starts again.
                    if (--until_look == 0) [[unlikely]] {
                        until_look = progress_every;
                        bar.update(input.bytes_taken());
                    }
                });
            } else {
                split([](bool) {});
            }
        }
        // What is left in the buffers goes out as each file is closed, each failure named.
        about_file(met_shown, [&] { files.files().close(met, where::cli_close); });
        // Both files close at the same location, which could not tell them apart, so each is
        // closed under its own name before close_all deals with whatever is still open.
        about_file(fal_shown, [&] { files.files().close(fal, where::cli_close); });
        files.close_all(where::cli_close);
    } catch (RunFailure& failure) {
        bar.finish();
        // A failure that already names its file keeps that name; otherwise the location at which
        // it happened decides which name is filled in.
        if (failure.file.empty()) {
            failure.file = failure.location == where::cli_read        ? input_shown
                           : failure.location == where::cli_write_met ? met_shown
                                                                      : fal_shown;
        }
        throw;
    }
    bar.finish();

    // As the editor's report does, a file this run made that got no record is taken away.
    std::string summary = records(counts.met + counts.fal) + " read";
    const auto settle = [&](const std::string& name, std::uint64_t count) {
        summary += ", " + std::to_string(count) + " to " + display_name(name, true);
        // The files are closed by now, so an empty one can be removed. The tests run in order:
        // nothing is deleted if records were written or the output is a stream, and the note is
        // added only when delete_created says it removed the file.
        if (count == 0 && !is_stream(name) && about_file(name, [&] {
                return files.files().delete_created(name, where::cli_remove_empty);
            }))
            summary += " (removed: no records)";
    };
    settle(met_name, counts.met);
    settle(fal_name, counts.fal);
    // Quiet holds back only the message: settle has run in either case, because it also removes
    // the empty files.
    if (!request.quiet) tell(summary);
}

}  // namespace

void run_operations(const CliRequest& request, RunFiles& files) {
    const std::string& input_name = request.inputs[0];
    // Standard input can be read by only one of the two, so this is refused before anything is
    // opened.
    for (const OperationRequest& op : request.operations) {
        if (op.option == OperationOption::Lookup && is_stream(op.file) && is_stream(input_name))
            throw UsageError{op.spelling +
                             ": standard input cannot be both the input and the "
                             "LOOKUP file"};
    }
    RecordFile& input = files.open_input(input_name, where::cli_open_input);
    // The checks that depend on the record shown use the first record, read before any
    // output is made, so that a refused run leaves nothing behind.
    std::optional<std::string> first;
    about_file(display_name(input_name, false), [&] {
        // An input at its end leaves `first` unset, which is not the same as a first record that
        // is blank: that one is an empty string and is processed. The view is copied, so the
        // record does not depend on the file's buffer.
        if (!input.at_end()) first = std::string(input.read_view(where::cli_read));
    });
    // Declared before `checked`, so it is destroyed after it and the pointers in the planned
    // operations hold through the whole run.
    LookupTables tables;
    const Checked checked = check_operations(request, files, tables, first ? &*first : nullptr);
    if (checked.filter) {
        run_filter(request, files, input, first, checked);
    } else {
        run_rebuild(request, files, input, first, checked);
    }
}

}  // namespace vorn::cli
