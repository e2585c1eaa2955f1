#pragma once
// The three console prompts: a number, a word or a whole line, typed with the typing keys
// and accepted only when ENTER is pressed on an answer they accept.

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
