#pragma once
// What the program learns of the terminal it runs on: whether there is one, whether it shows
// colours (from its compiled terminfo description), its size.

#include <string>

namespace vorn {

// True when standard input and output are both terminals.
bool terminal_available();

// Whether the terminal named by TERM cannot show colours: none named, "dumb", or a
// description that says fewer than 8.
bool terminal_is_monochrome();

// Why the terminal named by TERM cannot show the editor (none named, "dumb", or a
// description without cursor addressing), in words for its user; empty when it can.
std::string terminal_unusable();

// The size of the terminal on `fd`; 0 for a side that cannot be told.
void terminal_size(int fd, int& rows, int& cols);

}  // namespace vorn
