#include "foundation/record_file.h"

#include <stdexcept>
namespace vorn {
RecordFile::~RecordFile() = default;
void RecordFile::read_record(std::string&, int) {
    throw std::logic_error("not built yet");
}
bool RecordFile::at_end() {
    throw std::logic_error("not built yet");
}
std::optional<std::uint8_t> RecordFile::peek_byte() {
    throw std::logic_error("not built yet");
}
std::optional<std::uint8_t> RecordFile::next_byte() {
    throw std::logic_error("not built yet");
}
void RecordFile::write_line(std::string_view, int) {
    throw std::logic_error("not built yet");
}
std::uint64_t RecordFile::length() {
    throw std::logic_error("not built yet");
}
RecordFiles::RecordFiles() = default;
RecordFiles::~RecordFiles() = default;
RecordFile& RecordFiles::open_read(std::string_view, int) {
    throw std::logic_error("not built yet");
}
RecordFile& RecordFiles::open_append(std::string_view, int) {
    throw std::logic_error("not built yet");
}
void RecordFiles::close(RecordFile&, int) {
    throw std::logic_error("not built yet");
}
void RecordFiles::close_all(int) {}
void RecordFiles::delete_file(std::string_view, int) {
    throw std::logic_error("not built yet");
}
bool RecordFiles::exists(std::string_view) {
    throw std::logic_error("not built yet");
}
std::string resolve_name(std::string_view) {
    throw std::logic_error("not built yet");
}
bool is_bad_name(std::string_view, bool) {
    throw std::logic_error("not built yet");
}
DerivedName derive_prefix(std::string_view) {
    throw std::logic_error("not built yet");
}
}  // namespace vorn
