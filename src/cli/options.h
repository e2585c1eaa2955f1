#pragma once
// The command line of the interface for scripts, GNU style: one option per operation followed
// by exactly the answers its questions take, each its own argument; names exactly as given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/number.h"

namespace vorn::cli {

// Whether a command line is for this interface: its first word begins with "--" or is -h or
// -V. No DOS-style command line does either.
bool is_cli_command_line(const std::vector<std::string>& arguments);

enum class OperationOption {
    Delete,        // START COUNT
    Insert,        // AFTER COUNT (spaces)
    InsertText,    // AFTER TEXT
    Move,          // START COUNT TARGET left|right
    PadLeft,       // COUNT (spaces)
    PadLeftText,   // TEXT
    PadRight,      // COUNT (spaces)
    PadRightText,  // TEXT
    Change,        // POSITION DATA NEW
    Lookup,        // POSITION FILE
    Filter,        // DATA POSITION, or DATA START-END
};

// One operation as typed: its numbers read as the editor's questions read them.
struct OperationRequest {
    OperationOption option = OperationOption::Delete;
    std::string spelling;  // the option as given, for messages
    Number start = 0;      // START, AFTER, POSITION; the Filter's start
    Number count = 0;      // COUNT
    Number target = 0;     // the Move's TARGET
    bool left = false;     // the Move's side
    std::string text;      // TEXT; the Change's and the Filter's DATA
    std::string new_data;  // the Change's NEW
    std::string file;      // the LOOKUP file
    bool specific = true;  // the Filter at a position (else within START-END)
    Number end = 0;        // the Filter's END
};

enum class Action { Help, Version, Pass, SizeTest, Fix, Split, Glue };

struct CliRequest {
    Action action = Action::Pass;
    std::vector<OperationRequest> operations;  // in the order given
    std::vector<std::string> inputs;           // one; two for the glue
    std::optional<std::string> output;         // -o / --output
    std::optional<std::string> met, fal;       // --met / --fal
    bool append = false;
    bool quiet = false;
    Number dim = 1000;        // --dim: the LOOKUP table's capacity
    Number fix_size = 0;      // --fix N
    Number pad_code = 32;     // --pad CODE
    Number split_column = 0;  // --split COLUMN
};

// A command line this interface cannot take: wrong options, missing or extra arguments, an
// answer that is not a number. Ends the run with status 2.
struct UsageError {
    std::string message;
};

// Throws UsageError. The values are not checked against their limits here (see run).
CliRequest parse_options(const std::vector<std::string>& arguments);

// A number as a number question takes it: the whole answer must be a number (blanks around
// it allowed; empty counts as 0). UsageError naming `what` otherwise.
Number read_number_answer(std::string_view answer, std::string_view what);

}  // namespace vorn::cli
