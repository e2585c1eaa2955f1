#include "foundation/key_decoder.h"

#include <stdexcept>
namespace vorn {
void KeyDecoder::feed(std::uint8_t) {
    throw std::logic_error("not built yet");
}
void KeyDecoder::timeout() {
    throw std::logic_error("not built yet");
}
KeyCode KeyDecoder::next() {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
