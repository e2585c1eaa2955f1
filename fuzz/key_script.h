#pragma once
// The keys a fuzz target types into the editor, read from its input.

#include <cstddef>
#include <cstdint>

#include "support/scripted_device.h"

namespace vorn::fuzzing {

// Bytes `from` to `size` of `data` as keys: 0 and the next byte an extended key, 255 and the
// next byte a pause of that many tenths of a second, any other byte typed. Directory
// separators are left out: every name typed stays inside the folder of samples, so a script
// can neither make nor delete a file anywhere else.
inline void type_keys(ScriptedDevice& device, const std::uint8_t* data, std::size_t from,
                      std::size_t size) {
    for (std::size_t i = from; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            device.press_ext(data[++i]);
        } else if (data[i] == 255 && i + 1 < size) {
            device.idle(data[++i] / 10.0);
        } else if (data[i] != '/' && data[i] != '\\') {
            device.press(KeyCode::character(data[i]));
        }
    }
}

}  // namespace vorn::fuzzing
