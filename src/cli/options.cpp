/*
 * Turns the argument list into one CliRequest, or throws UsageError with a message naming the
 * option at fault. parse_options walks the words from left to right: a word is an input, an
 * operation with its answers, or a setting, tried in that order. The helpers share the loop's
 * index by reference and move it past the words they use up. Checks that need the whole line wait
 * until the walk is over, so options may come in any order, while operations keep the order given.
 * No file is opened here.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>

#include "foundation/failure.h"

namespace vorn::cli {

namespace {

// True for an empty text as well, which is how a number with nothing behind it passes. Tabs do not
// count as blanks.
bool only_blanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::string lower(std::string_view text) {
    std::string word(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// The operation options and how many answers each takes.
struct OperationSpelling {
    std::string_view name;
    OperationOption option;
    // Must cover the highest index read_operation uses for this option: the answers vector is
    // built with exactly this many elements and is indexed without a check.
    std::size_t answers;
};
// Names are compared whole, so --insert and --insert-text cannot be confused and the order of the
// rows does not matter. A new operation needs a row here and a case in read_operation.
constexpr OperationSpelling operation_spellings[] = {
    {"--delete", OperationOption::Delete, 2},
    {"--insert", OperationOption::Insert, 2},
    {"--insert-text", OperationOption::InsertText, 2},
    {"--move", OperationOption::Move, 4},
    {"--pad-left", OperationOption::PadLeft, 1},
    {"--pad-left-text", OperationOption::PadLeftText, 1},
    {"--pad-right", OperationOption::PadRight, 1},
    {"--pad-right-text", OperationOption::PadRightText, 1},
    {"--change", OperationOption::Change, 3},
    {"--lookup", OperationOption::Lookup, 2},
    {"--filter", OperationOption::Filter, 2},
};

// The Filter's place: a position, or START-END (the dash after the start's number).
void read_filter_place(std::string_view answer, OperationRequest& op) {
    const std::string what = op.spelling + " POSITION or START-END";
    try {
        const ScanResult start = scan_number(answer);
        // Nothing but blanks after the first number means a single position; otherwise a dash has
        // to follow.
        if (only_blanks(answer.substr(start.next))) {
            op.specific = true;
            op.start = start.value;
            return;
        }
        std::size_t dash = start.next;
        while (dash < answer.size() && answer[dash] == ' ') ++dash;
        // With "10-20" the scan ends at the dash, so start is 10 and the end is read from "20";
        // spaces before the dash were skipped above. The test on start.next refuses a dash with no
        // number before it.
        if (dash < answer.size() && answer[dash] == '-' && start.next > 0) {
            op.specific = false;
            op.start = start.value;
            op.end = read_number_answer(answer.substr(dash + 1), what);
            return;
        }
    } catch (const RunFailure& failure) {
        // A start too large to hold drops through to the usage message below; any other failure
        // goes on to the caller.
        if (failure.code != code::overflow) throw;
    }
    throw UsageError{what + ": \"" + std::string(answer) + "\" is not a position or a range"};
}

// Fills only the fields its option uses. The same field serves several options: start holds START,
// AFTER or POSITION, and text holds the inserted, padded, searched or filtered data. Positions and
// counts are not compared with a record here.
OperationRequest read_operation(const OperationSpelling& spelling,
                                const std::vector<std::string>& answers) {
    OperationRequest op;
    op.option = spelling.option;
    op.spelling = std::string(spelling.name);
    const std::string& name = op.spelling;
    switch (spelling.option) {
        case OperationOption::Delete:
            op.start = read_number_answer(answers[0], name + " START");
            // The count is read as the editor reads its line: the number at the start of it.
            try {
                // Unlike START, text after the number is not refused here; only an overflow
                // becomes a usage error.
                op.count = number_value(answers[1]);
            } catch (const RunFailure& failure) {
                if (failure.code != code::overflow) throw;
                throw UsageError{name + " COUNT: \"" + answers[1] + "\" is too large a number"};
            }
            break;
        case OperationOption::Insert:
            op.start = read_number_answer(answers[0], name + " AFTER");
            op.count = read_number_answer(answers[1], name + " COUNT");
            break;
        case OperationOption::InsertText:
            op.start = read_number_answer(answers[0], name + " AFTER");
            op.text = answers[1];
            break;
        case OperationOption::Move: {
            op.start = read_number_answer(answers[0], name + " START");
            op.count = read_number_answer(answers[1], name + " COUNT");
            op.target = read_number_answer(answers[2], name + " TARGET");
            // Lowered for the comparison only, so LEFT and L are accepted too; the error message
            // quotes the answer as typed.
            const std::string side = lower(answers[3]);
            if (side == "left" || side == "l") {
                op.left = true;
            } else if (side == "right" || side == "r") {
                op.left = false;
            } else {
                throw UsageError{name + ": the side must be left or right, not \"" + answers[3] +
                                 "\""};
            }
            break;
        }
        case OperationOption::PadLeft:
        case OperationOption::PadRight:
            op.count = read_number_answer(answers[0], name + " COUNT");
            break;
        case OperationOption::PadLeftText:
        case OperationOption::PadRightText:
            op.text = answers[0];
            break;
        case OperationOption::Change:
            op.start = read_number_answer(answers[0], name + " POSITION");
            op.text = answers[1];
            op.new_data = answers[2];
            break;
        case OperationOption::Lookup:
            op.start = read_number_answer(answers[0], name + " POSITION");
            op.file = answers[1];
            break;
        case OperationOption::Filter:
            op.text = answers[0];
            read_filter_place(answers[1], op);
            break;
    }
    return op;
}

// An operation option at arguments[i] with the answers after it, read into the request;
// false when `name` is no operation. Moves i on to the last answer.
bool take_operation(const std::vector<std::string>& arguments, std::size_t& i,
                    const std::string& name, bool glued, CliRequest& request) {
    // An unlisted name is no error here: it gives false, and the caller then tries it as a
    // setting.
    const auto spelling =
        std::find_if(std::begin(operation_spellings), std::end(operation_spellings),
                     [&](const OperationSpelling& s) { return s.name == name; });
    if (spelling == std::end(operation_spellings)) return false;
    // Refuses the "=" form, as in --delete=3, for every operation, even those with a single
    // answer.
    if (glued) throw UsageError{name + " takes its answers as separate arguments"};
    // The last answer sits at i plus the count. For --delete at index 0 that is index 2, so three
    // arguments are enough and two are refused.
    if (i + spelling->answers >= arguments.size()) {
        throw UsageError{name + " needs " + std::to_string(spelling->answers) +
                         (spelling->answers == 1 ? " answer" : " answers")};
    }
    // Answers are taken as they stand, even with a leading dash: after --insert-text 5, the word
    // --append is the text to insert and not an option.
    const std::vector<std::string> answers(
        arguments.begin() + static_cast<std::ptrdiff_t>(i + 1),
        arguments.begin() + static_cast<std::ptrdiff_t>(i + 1 + spelling->answers));
    request.operations.push_back(read_operation(*spelling, answers));
    // Leaves i on the last answer; the loop in parse_options then steps to the next word.
    i += spelling->answers;
    return true;
}

// The options that only make sense together, and the files each action takes.
void check_combination(const CliRequest& request, const std::string& tool_spelling,
                       bool pad_given) {
    // Help and version never get here, so whatever is not Pass is one of the tools.
    const bool tool = request.action != Action::Pass;
    if (tool && !request.operations.empty())
        throw UsageError{tool_spelling + " cannot be given with " + request.operations[0].spelling};
    if (pad_given && request.action != Action::Fix) throw UsageError{"--pad belongs to --fix"};

    // This must come before the filter test below, which calls back() and so needs at least one
    // operation.
    if (request.action == Action::Pass) {
        if (request.operations.empty()) throw UsageError{"no operation given"};
        // Leaves out the last operation, the one place a Filter may stand: of three operations,
        // the first two are checked.
        for (std::size_t k = 0; k + 1 < request.operations.size(); ++k) {
            if (request.operations[k].option == OperationOption::Filter)
                throw UsageError{"--filter writes two files, so it can only come last"};
        }
    }
    const bool filter = request.action == Action::Pass &&
                        request.operations.back().option == OperationOption::Filter;
    if ((request.met || request.fal) && !filter)
        throw UsageError{"--met and --fal belong to --filter"};
    // These write two files or none, so a single output name has no meaning for them. The
    // operations without a Filter, --fix and --glue accept one.
    if (request.output &&
        (filter || request.action == Action::Split || request.action == Action::SizeTest)) {
        throw UsageError{std::string(filter ? "--filter" : tool_spelling) + " takes no -o" +
                         (filter ? " (name its files with --met and --fal)" : "")};
    }
    if (request.append && request.action == Action::SizeTest)
        throw UsageError{"--size-test writes no file, so it takes no --append"};

    // A "-" was stored among the inputs and counts as one of them.
    const std::size_t wanted = request.action == Action::Glue ? 2 : 1;
    if (request.inputs.size() != wanted) {
        throw UsageError{std::string(request.inputs.size() < wanted ? "missing" : "too many") +
                         (wanted == 2 ? " input files: --glue takes FILE FILE2"
                                      : " input files: give one (- for standard input)")};
    }
}

}  // namespace

bool is_cli_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& first = arguments.front();
    // Only the first word decides, and rfind with position 0 is a prefix test. A line that starts
    // with a file name, -o or -q gives false, whatever follows.
    return first.rfind("--", 0) == 0 || first == "-h" || first == "-V";
}

Number read_number_answer(std::string_view answer, std::string_view what) {
    try {
        const ScanResult scanned = scan_number(answer);
        // Trailing spaces are allowed, so "12 " gives 12, while "12x" leaves a rest and ends in
        // the error at the bottom.
        if (only_blanks(answer.substr(scanned.next))) return scanned.value;
    } catch (const RunFailure& failure) {
        if (failure.code != code::overflow) throw;
        throw UsageError{std::string(what) + ": \"" + std::string(answer) +
                         "\" is too large a number"};
    }
    throw UsageError{std::string(what) + ": \"" + std::string(answer) + "\" is not a number"};
}

namespace {

// What the options read so far have asked for beside the request itself.
struct OptionsSeen {
    // pad_given lets check_combination refuse --pad without --fix, wherever the two stand on the
    // line.
    bool help = false, version = false, pad_given = false;
    std::optional<Action> tool;
    std::string tool_spelling;

    void set_tool(Action action, const std::string& spelling) {
        // One tool per run; naming the same tool twice is refused as well.
        if (tool) throw UsageError{spelling + " cannot be given with " + tool_spelling};
        tool = action;
        tool_spelling = spelling;
    }
};

// The value of an option that takes one: after "=" or glued to -o (from `glued_at`), else the
// next argument, which is then used up.
std::string value_of(const std::vector<std::string>& arguments, std::size_t& i,
                     std::string_view name, std::size_t glued_at) {
    const std::string& arg = arguments[i];
    // An empty value after "=" is accepted as an empty string, with no look at the next argument.
    if (glued_at != std::string::npos) return arg.substr(glued_at);
    if (i + 1 >= arguments.size()) throw UsageError{std::string(name) + " needs a value"};
    // Advances the caller's index, so the value is not read again as an input or option. A value
    // beginning with a dash is taken too.
    return arguments[++i];
}

// An option other than an operation: the output's names, the settings, a tool.
void take_setting(const std::vector<std::string>& arguments, std::size_t& i,
                  const std::string& name, std::size_t glued, CliRequest& request,
                  OptionsSeen& seen) {
    const std::string& arg = arguments[i];
    const auto value = [&](std::string_view option) {
        return value_of(arguments, i, option, glued);
    };
    if (name == "--help" || name == "-h") {
        // Only noted, so the remaining words are still read and an unknown option later on still
        // throws.
        seen.help = true;
    } else if (name == "--version" || name == "-V") {
        seen.version = true;
    } else if (name == "-o" || name == "--output" || arg.rfind("-o", 0) == 0) {
        // For -oout.sdf the value starts at index 2. A bare -o takes the next argument, and
        // --output=FILE uses the place after its "=".
        const bool short_glued = name != "--output" && arg.size() > 2;
        // Only the output is guarded like this; a repeated --met, --fal, --dim or --pad replaces
        // the earlier value.
        if (request.output) throw UsageError{"the output can be named only once"};
        request.output = value_of(arguments, i, "--output", short_glued ? 2 : glued);
    } else if (name == "--met") {
        request.met = value(name);
    } else if (name == "--fal") {
        request.fal = value(name);
    } else if (name == "--append") {
        request.append = true;
    } else if (name == "--quiet" || name == "-q") {
        request.quiet = true;
    } else if (name == "--dim") {
        request.dim = read_number_answer(value(name), "--dim");
    } else if (name == "--pad") {
        request.pad_code = read_number_answer(value(name), "--pad");
        seen.pad_given = true;
    } else if (name == "--size-test") {
        seen.set_tool(Action::SizeTest, name);
    } else if (name == "--fix") {
        // Set before the size is read, so a clash with another tool is reported ahead of a missing
        // or bad SIZE.
        seen.set_tool(Action::Fix, name);
        request.fix_size = read_number_answer(value(name), "--fix");
    } else if (name == "--split") {
        seen.set_tool(Action::Split, name);
        request.split_column = read_number_answer(value(name), "--split");
    } else if (name == "--glue") {
        seen.set_tool(Action::Glue, name);
    } else {
        throw UsageError{"unknown option " + arg};
    }
}

}  // namespace

CliRequest parse_options(const std::vector<std::string>& arguments) {
    CliRequest request;
    OptionsSeen seen;
    bool operands_only = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // The test for an empty word has to precede arg[0]. After a "--", every word is an input,
        // even one that looks like an option.
        if (operands_only || arg == "-" || arg.empty() || arg[0] != '-') {
            request.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operands_only = true;
            continue;
        }
        // Only words with two dashes are cut at "=": --fix=80 gives the name --fix and a value
        // from index 6, while -oa=b.sdf stays whole.
        const std::size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
        const std::size_t glued = eq == std::string::npos ? std::string::npos : eq + 1;
        if (take_operation(arguments, i, name, glued != std::string::npos, request)) continue;
        take_setting(arguments, i, name, glued, request, seen);
    }

    // Help wins over version, and both return before the combination check, so neither needs an
    // input file or an operation.
    if (seen.help) {
        request.action = Action::Help;
        return request;
    }
    if (seen.version) {
        request.action = Action::Version;
        return request;
    }
    request.action = seen.tool ? *seen.tool : Action::Pass;
    check_combination(request, seen.tool_spelling, seen.pad_given);
    return request;
}

}  // namespace vorn::cli
