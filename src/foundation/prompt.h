#pragma once
// The three console prompts: a number, a word or a whole line, typed with the typing keys
// and accepted only when ENTER is pressed on an answer they accept.
//
// The answer is typed where the prompt text ends, with the cursor shown, and may run on over
// the rows below (rows 1 to 24 scroll up when it reaches row 25, as the console's writing
// does; an answer begun on row 25, which never scrolls, ends with that row). Keys move over
// the answer as over one line, across the row boundaries. Keys of no use in a prompt
// (function keys, other extended keys, other control characters) sound the warning beep.
// After ENTER the cursor stands at the end of the answer, so that output without a line end
// follows it.
//
// On a console that reads whole lines (a batch run), the prompt text is written and one line
// of input is taken as the typed answer: its printable characters and tabs, at most 255
// characters, nothing echoed.

#include <string>
#include <string_view>

#include "foundation/console.h"
#include "foundation/number.h"

namespace vorn {

struct PromptOptions {
    bool question_mark = true;  // "? " after the prompt text
    bool end_line = true;       // a line end after ENTER
};

Number prompt_number(Console& console, std::string_view prompt, PromptOptions options = {});
std::string prompt_word(Console& console, std::string_view prompt, PromptOptions options = {});
std::string prompt_line(Console& console, std::string_view prompt);

}  // namespace vorn
