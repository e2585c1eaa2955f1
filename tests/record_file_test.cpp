#include "foundation/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/file_names.h"
#include "support/open_files.h"
#include "support/record_buffers.h"
#include "support/reference_records.h"
#include "support/simd_levels.h"

namespace vorn {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class RecordFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        set_record_buffer_size(std::size_t{1} << 20);
        fs::current_path(old_dir_);
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::all, ignored);
        fs::remove_all(dir_, ignored);
    }
    static void write_file(const std::string& name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The records of a file, read as copies or as views.
    std::vector<std::string> records_of(const std::string& name, bool views = false) {
        RecordFile& file = files.open_read(name, 1);
        std::vector<std::string> records;
        std::string record;
        while (!file.at_end()) {
            if (views) {
                records.emplace_back(file.read_view(2));
            } else {
                file.read_record(record, 2);
                records.push_back(record);
            }
        }
        files.close(file, 3);
        return records;
    }
    // The same, as runs of views of at most `limit` records where the buffer shows them whole,
    // one view at a time where it does not.
    std::vector<std::string> records_in_runs(const std::string& name, std::size_t limit) {
        RecordFile& file = files.open_read(name, 1);
        std::vector<std::string> records;
        const auto keep = [&](std::string_view record) { records.emplace_back(record); };
        while (!file.at_end()) {
            if (file.take_views(limit, keep, 2) == 0) records.emplace_back(file.read_view(2));
        }
        files.close(file, 3);
        return records;
    }
    // The failure code and location that `f` raises, or {0, 0}.
    template <class F>
    static std::pair<int, int> failure_of(F&& f) {
        try {
            f();
        } catch (const RunFailure& failure) {
            return {failure.code, failure.location};
        }
        return {0, 0};
    }

    OpenFiles open_files;
    RecordFiles files;
    fs::path dir_, old_dir_;
};

struct ReadCase {
    std::string bytes;
    std::vector<std::string> records;
};

const std::vector<ReadCase> read_cases = {
    {"", {}},
    {"ABC", {"ABC"}},
    {"ABC\r\n", {"ABC"}},
    {"ABC\r\nDEF", {"ABC", "DEF"}},
    {"ABC\r\n\r\n", {"ABC", ""}},
    {"\r\n", {""}},
    {"\r", {""}},
    {"A\nB\nC\n", {"A\nB\nC\n"}},
    {"\n", {"\n"}},
    {"A\rB\rC", {"A", "B", "C"}},
    {"A\r\rB", {"A", "", "B"}},
    {"A\n\rB\r\n", {"A\n\rB"}},
    {"A\n\r\rB", {"A\n\r", "B"}},
    {"A\n\0\rB"s, {"A\n\rB"}},
    {"A\0B\r\n"s, {"AB"}},
    {"\0"s, {""}},
    {"\0\0\r\n\0"s, {"", ""}},
    {"A\r\0\nB"s, {"A", "\nB"}},
    {"\r\n\n", {"", "\n"}},
    {"A\r\nB\x1a"
     "C\r\n",
     {"A", "B"}},
    {"A\r\n\x1a\r\n", {"A"}},
    {"A\r\x1a", {"A"}},
    {"\x1a"
     "ABC\r\n",
     {}},
    {"  A, \"B\" \r\n", {"  A, \"B\" "}},
    {"\xff\x80\x7f\r\n", {"\xff\x80\x7f"}},
};

TEST_F(RecordFileTest, ReadingRuleAtEveryBufferSize) {
    SimdLevelRestored restored;
    for (const SimdLevel level : simd_levels()) {
        set_simd_level(level);
        for (const std::size_t buffer :
             {std::size_t{1} << 20, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
            set_record_buffer_size(buffer);
            for (const auto& c : read_cases) {
                write_file("in.sdf", c.bytes);
                EXPECT_EQ(records_of("in.sdf"), c.records)
                    << "bytes " << ::testing::PrintToString(c.bytes) << " buffer " << buffer
                    << " level " << int(level);
                EXPECT_EQ(records_of("in.sdf", true), c.records)
                    << "views of " << ::testing::PrintToString(c.bytes) << " buffer " << buffer
                    << " level " << int(level);
                for (const std::size_t limit : {std::size_t{1}, std::size_t{1000}}) {
                    EXPECT_EQ(records_in_runs("in.sdf", limit), c.records)
                        << "runs of " << ::testing::PrintToString(c.bytes) << " buffer " << buffer
                        << " level " << int(level) << " limit " << limit;
                }
                EXPECT_EQ(reference_records(c.bytes).records, c.records);
            }
        }
    }
}

TEST_F(RecordFileTest, RandomFilesMatchTheRuleAcrossBufferBoundaries) {
    SimdLevelRestored restored;
    std::mt19937 random(7);
    // Dense line ends and sparse ones, so that records both fit and cross the buffers.
    const std::string dense = "ab\r\r\r\n\n\0\x1a"s,
                      sparse = "abcdefghijklmnopqrstuv\r\n\r\n\0\x1a"s;
    for (int round = 0; round < 60; ++round) {
        const std::string& alphabet = round % 2 == 0 ? dense : sparse;
        std::string bytes;
        const int size = static_cast<int>(random() % 400);
        for (int i = 0; i < size; ++i) {
            // End-of-file marks are rare, so that most files are read to the end.
            char c = alphabet[random() % alphabet.size()];
            if (c == '\x1a' && random() % 8 != 0) c = 'z';
            bytes.push_back(c);
        }
        write_file("in.sdf", bytes);
        for (const SimdLevel level : simd_levels()) {
            set_simd_level(level);
            for (const std::size_t buffer :
                 {std::size_t{2}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
                set_record_buffer_size(buffer);
                EXPECT_EQ(records_of("in.sdf"), reference_records(bytes).records)
                    << round << " " << buffer << " level " << int(level);
                EXPECT_EQ(records_of("in.sdf", true), reference_records(bytes).records)
                    << round << " " << buffer << " level " << int(level);
                EXPECT_EQ(records_in_runs("in.sdf", 3), reference_records(bytes).records)
                    << round << " " << buffer << " level " << int(level);
            }
        }
    }
}

// Another program cuts the file while it is read, after a buffer that ended inside a record:
// the records that follow are whole ones, never the piece of a record read before the cut.
// A line the file still ends with, unended, is its last record as ever.
TEST_F(RecordFileTest, AFileCutWhileItIsReadEndsWithWholeRecords) {
    const std::string line = "ABCDEFGH\r\n";  // 10 bytes; a buffer of 16 ends inside the 2nd
    struct Case {
        off_t cut;
        std::vector<std::string> after_first;
    };
    const Case cases[] = {
        {10, {}},                     // at the end of the first record, inside the buffer
        {5, {}},                      // inside the first record, read whole before the cut
        {0, {}},                      // nothing left
        {20, {"ABCDEFGH"}},           // at a record's end past what was read
        {25, {"ABCDEFGH", "ABCDE"}},  // inside a record past what was read: an unended line
    };
    set_record_buffer_size(16);
    for (const bool views : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "cut at " << c.cut << (views ? ", views" : ""));
            write_file("in.sdf", line + line + line + line + line);
            RecordFile& file = files.open_read("in.sdf", 1);
            std::string record;
            ASSERT_FALSE(file.at_end());
            file.read_record(record, 2);
            ASSERT_EQ(record, "ABCDEFGH");
            ASSERT_EQ(::truncate("in.sdf", c.cut), 0);
            std::vector<std::string> rest;
            while (!file.at_end()) {
                if (views) {
                    rest.emplace_back(file.read_view(2));
                } else {
                    file.read_record(record, 2);
                    rest.push_back(record);
                }
            }
            EXPECT_EQ(rest, c.after_first);
            files.close(file, 3);
        }
    }
}

TEST_F(RecordFileTest, ReadingPastTheEndIsCode62AtTheCallersPlace) {
    for (const std::string& bytes : {""s,
                                     "\x1a"
                                     "A"s,
                                     "A\r\n"s}) {
        write_file("in.sdf", bytes);
        RecordFile& file = files.open_read("in.sdf", 1);
        std::string record;
        if (!bytes.empty() && bytes[0] == 'A') file.read_record(record, 2);
        EXPECT_TRUE(file.at_end());
        EXPECT_EQ(failure_of([&] { file.read_record(record, 630); }), std::make_pair(62, 630));
        files.close_all(3);
    }
}

// A block takes the read buffer and gives the file its own to read on into: never one that the
// bytes waiting for their record's end would fill, or the file would seem to end there.
TEST_F(RecordFileTest, ATakenBlockLeavesTheFileRoomToReadOn) {
    write_file("in.sdf", "AB\r\nCDEFGH\r\nIJ\r\n");
    set_record_buffer_size(8);  // the first buffer ends at AB, with 5 bytes waiting behind it
    for (const std::size_t capacity : {4, 5, 6, 16}) {
        RecordFile& file = files.open_read("in.sdf", 1);
        ASSERT_FALSE(file.at_end());
        RecordBlock block;
        block.make(capacity);
        std::vector<std::string> records;
        if (file.take_block(block, 2)) {
            EXPECT_GT(capacity, 5u);
            records.emplace_back(reinterpret_cast<const char*>(block.bytes.get()) + block.begin,
                                 block.end - block.begin - 1);
        }
        while (!file.at_end()) records.emplace_back(file.read_view(2));
        EXPECT_EQ(records, (std::vector<std::string>{"AB", "CDEFGH", "IJ"})) << capacity;
        files.close_all(3);
    }
}

// A buffer counts as paired only when its records all end in a carriage return and a line
// feed and it holds no byte 0 or 26 (the glue then finds its records from the marks alone),
// and only when the file was asked to look for that, at every level of the scanner.
TEST_F(RecordFileTest, OnlyRecordsEndedTheUsualWayArePaired) {
    struct Case {
        std::string bytes;
        bool paired;
    };
    const Case cases[] = {{"ab\r\ncd\r\n", true},    {"\r\n\r\nab\r\n", true},
                          {"ab\rcd\r\n", false},     {"a\nb\r\n", false},
                          {"ab\r\ncd\r", true},      {"a\0b\r\n"s, false},
                          {"ab\r\n\x1a\r\n", false}, {"\nab\r\n", false}};
    SimdLevelRestored restored;
    for (const SimdLevel level : {SimdLevel::avx2, SimdLevel::sse2, SimdLevel::portable}) {
        set_simd_level(level);
        for (const Case& c : cases) {
            for (const bool asked : {true, false}) {
                write_file("in.sdf", c.bytes);
                RecordFile& file = files.open_read("in.sdf", 1);
                if (asked) file.look_for_pairs();
                ASSERT_FALSE(file.at_end());
                EXPECT_EQ(file.lines_paired(), asked && c.paired)
                    << ::testing::PrintToString(c.bytes) << " level " << static_cast<int>(level);
                files.close_all(3);
            }
        }
    }
}

TEST_F(RecordFileTest, RecordsUpTo32766BytesAndNoLonger) {
    for (const std::size_t buffer : {std::size_t{1} << 20, std::size_t{1000}}) {
        set_record_buffer_size(buffer);
        const std::string longest(32766, 'x');
        write_file("in.sdf", longest + "\r\n" + longest + "\0\r\n"s + longest);
        EXPECT_EQ(records_of("in.sdf"), (std::vector<std::string>{longest, longest, longest}));
        EXPECT_EQ(records_of("in.sdf", true),
                  (std::vector<std::string>{longest, longest, longest}));

        for (const std::string& too_long :
             {std::string(32767, 'x'), std::string(32767, 'x') + "\r\n",
              std::string(32765, 'x') + "\n\r", std::string(40000, '\n')}) {
            write_file("in.sdf", "ok\r\n" + too_long);
            RecordFile& file = files.open_read("in.sdf", 1);
            std::string record;
            file.read_record(record, 2);
            EXPECT_EQ(failure_of([&] { file.read_record(record, 630); }), std::make_pair(5, 630));
            EXPECT_LE(record.size(), max_record_length);
            files.close_all(3);
            RecordFile& again = files.open_read("in.sdf", 1);
            again.read_view(2);
            EXPECT_EQ(failure_of([&] { again.read_view(630); }), std::make_pair(5, 630));
            files.close_all(3);
        }
    }
}

TEST_F(RecordFileTest, ByteAccessStopsAtTheEndMark) {
    write_file("in.up",
               "A\0\r\x1a"
               "B"s);
    RecordFile& file = files.open_read("in.up", 1);
    std::string seen;
    EXPECT_EQ(file.peek_byte(), std::optional<std::uint8_t>('A'));
    while (auto byte = file.next_byte()) seen.push_back(static_cast<char>(*byte));
    EXPECT_EQ(seen, "A\0\r"s);
    EXPECT_EQ(file.peek_byte(), std::nullopt);
    EXPECT_TRUE(file.at_end());
}

TEST_F(RecordFileTest, AppendingCreatesAndAddsCrLf) {
    RecordFile& out = files.open_append("OUT.SDF", 1);
    EXPECT_TRUE(fs::exists("OUT.SDF"));
    out.write_line("AB", 2);
    out.write_line("", 2);
    out.write_line("\r\n\0"s, 2);
    EXPECT_EQ(out.length(), 4u + 2u + 5u);  // counted before it reaches the file
    files.close(out, 3);
    EXPECT_EQ(read_file("OUT.SDF"), "AB\r\n\r\n\r\n\0\r\n"s);

    RecordFile& again = files.open_append("OUT.SDF", 1);
    again.write_line("CD", 2);
    files.close_all(3);
    EXPECT_EQ(read_file("OUT.SDF"), "AB\r\n\r\n\r\n\0\r\nCD\r\n"s);
    EXPECT_EQ(open_files.count(), 0u);
}

TEST_F(RecordFileTest, AppendingStartsAtAnEndMarkInTheLast128Bytes) {
    struct Case {
        std::string before, written, after;
    };
    const std::string far(200, 'y');
    const std::vector<Case> cases = {
        // the mark is replaced and a later reading sees the new records
        {"A\r\n\x1a", "B", "A\r\nB\r\n"},
        // only the first mark of the tail counts; what lies beyond the new data stays
        {"A\r\n\x1a"
         "0123456789\x1a",
         "B", "A\r\nB\r\n23456789\x1a"},
        // a mark further back than 128 bytes is left alone
        {"\x1a" + far, "B", "\x1a" + far + "B\r\n"},
        {"A\r\n", "B", "A\r\nB\r\n"},
    };
    for (const auto& c : cases) {
        write_file("OUT.SDF", c.before);
        RecordFile& out = files.open_append("OUT.SDF", 1);
        out.write_line(c.written, 2);
        EXPECT_EQ(out.length(), c.after.size());
        files.close(out, 3);
        EXPECT_EQ(read_file("OUT.SDF"), c.after);
    }
    write_file("OUT.SDF", "A\r\n\x1a");
    files.close(files.open_append("OUT.SDF", 1), 2);
    EXPECT_EQ(read_file("OUT.SDF"), "A\r\n\x1a");  // an open alone changes nothing
}

TEST_F(RecordFileTest, EveryByteIsWrittenInOrderWhateverTheBuffer) {
    set_record_buffer_size(16);
    RecordFile& out = files.open_append("OUT.SDF", 1);
    std::string expected;
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        // Lines that fit, that fill the buffer exactly, and that are longer than it.
        const std::size_t n = random() % 4 == 0 ? random() % 60 : random() % 15;
        const std::string text(n, static_cast<char>('a' + i % 26));
        if (i % 3 == 0) {
            const std::size_t width = random() % 40;
            out.write_line(text, width, '.', 2);
            expected += text.substr(0, width) + std::string(width - std::min(width, n), '.');
            expected += "\r\n";
        } else if (i % 3 == 1) {
            out.write_line_built(
                n, [&](char* place) { std::memcpy(place, text.data(), n); }, 2);
            expected += text + "\r\n";
        } else {
            out.write_line(text, 2);
            expected += text + "\r\n";
        }
        ASSERT_EQ(out.length(), expected.size());
    }
    files.close_all(3);
    EXPECT_EQ(read_file("OUT.SDF"), expected);
}

// Space the writer reserves ahead of its writing goes back when the file is closed, by a close
// or by the end of the program, and the bytes already in the file stay as they were.
TEST_F(RecordFileTest, AClosedOutputKeepsNoSpaceBeyondItsEnd) {
    set_record_buffer_size(std::size_t{64} << 10);
    const std::string line(98, 'x');
    for (const bool by_close : {true, false}) {
        const std::string name = by_close ? "CLOSED.SDF" : "ENDED.SDF";
        write_file(name, "OLD\r\n");
        {
            RecordFiles own;
            RecordFile& out = own.open_append(name, 1);
            for (int i = 0; i < 30000; ++i) out.write_line(line, 2);
            if (by_close) own.close_all(3);
        }
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 5 + 30000 * 100) << name;
        EXPECT_LE(static_cast<long long>(st.st_blocks) * 512, st.st_size + (256 << 10)) << name;
        EXPECT_EQ(read_file(name).substr(0, 7), "OLD\r\nxx") << name;
    }
}

TEST_F(RecordFileTest, TheSameFileUnderAnotherSpellingIsAlreadyOpen) {
    write_file("data.sdf", "A\r\n");
    fs::create_directory("sub");
    fs::create_symlink("../data.sdf", "sub/link.sdf");
    RecordFile& in = files.open_read("DATA.SDF", 1);
    for (const char* other : {"data.sdf", "./DATA.SDF", "sub/../data.sdf", "SUB/LINK.SDF"}) {
        EXPECT_EQ(failure_of([&] { files.open_append(other, 560); }), std::make_pair(55, 560))
            << other;
        // A link is never deleted, open or not: only a regular file itself.
        const int refused = std::string_view(other) == "SUB/LINK.SDF" ? 75 : 55;
        EXPECT_EQ(failure_of([&] { files.delete_file(other, 77); }), std::make_pair(refused, 77))
            << other;
    }
    EXPECT_EQ(open_files.count(), 1u);
    files.close(in, 2);
    RecordFile& out = files.open_append("data.sdf", 1);
    EXPECT_EQ(failure_of([&] { files.open_append("Data.Sdf", 570); }), std::make_pair(55, 570));
    files.close(out, 2);
    EXPECT_EQ(read_file("data.sdf"), "A\r\n");
}

// Exact names are this system's paths: no case matching, no bad-name rule, any byte.
TEST_F(RecordFileTest, ExactNamesAreTakenByteForByte) {
    write_file("DATA.SDF", "upper\r\n");
    write_file("a+b,c.v2.sdf", "odd\r\n");
    RecordFiles exact;
    exact.set_name_rule(NameRule::Exact);
    EXPECT_EQ(failure_of([&] { exact.open_read("data.sdf", 550); }), std::make_pair(53, 550));
    std::string record;
    exact.open_read("a+b,c.v2.sdf", 550).read_record(record, 630);
    EXPECT_EQ(record, "odd");
    EXPECT_FALSE(exact.exists("data.sdf"));
    EXPECT_TRUE(exact.exists("DATA.SDF"));
    exact.close_all(1);
    // A new output is created only where nothing stands, not even a dangling link.
    exact.close(exact.open_new("new\x7f.sdf", 1), 2);
    EXPECT_TRUE(fs::exists("new\x7f.sdf"));
    EXPECT_EQ(failure_of([&] { exact.open_new("DATA.SDF", 600); }), std::make_pair(58, 600));
    fs::create_symlink("nowhere.sdf", "dangling.sdf");
    EXPECT_TRUE(exact.exists("dangling.sdf"));
    EXPECT_EQ(failure_of([&] { exact.open_new("dangling.sdf", 600); }), std::make_pair(58, 600));
    EXPECT_FALSE(fs::exists("nowhere.sdf"));
    EXPECT_EQ(read_file("DATA.SDF"), "upper\r\n");
}

TEST_F(RecordFileTest, TheStandardStreamsAsRecordFiles) {
    write_file("in.sdf", "A\r\nB");
    const int in = ::open("in.sdf", O_RDONLY);
    const int out = ::open("out.sdf", O_WRONLY | O_CREAT | O_APPEND, 0644);
    {
        RecordFiles streams;
        RecordFile& input = streams.open_read_stream(in, "-", 550);
        RecordFile& output = streams.open_append_stream(out, "-", 600);
        while (!input.at_end()) output.write_line(input.read_view(630), 710);
        streams.close_all(720);
    }
    // Closing the record files leaves the descriptors they were made from.
    EXPECT_EQ(::write(out, "C\r\n", 3), 3);
    ::close(in);
    ::close(out);
    EXPECT_EQ(read_file("out.sdf"), "A\r\nB\r\nC\r\n");
}

TEST_F(RecordFileTest, DiskFullIsCode61WhereTheBytesFailed) {
    RecordFile& full = files.open_append("/dev/full", 1);
    full.write_line("A", 710);  // still in the buffer
    EXPECT_EQ(failure_of([&] { files.close(full, 720); }), std::make_pair(61, 720));
    EXPECT_EQ(open_files.count(), 0u);

    // A file larger than its buffer is written while the next lines gather, so the failure
    // shows at a later line or at the close, once, with that place's number.
    set_record_buffer_size(8);
    RecordFile& small = files.open_append("/dev/full", 1);
    std::pair<int, int> failure{0, 0};
    for (int i = 0; i < 100 && failure.first == 0; ++i) {
        failure = failure_of([&] { small.write_line("DEFGHI", 710); });
    }
    if (failure.first == 0) failure = failure_of([&] { files.close(small, 710); });
    EXPECT_EQ(failure, std::make_pair(61, 710));
    EXPECT_EQ(failure_of([&] { files.close_all(720); }), std::make_pair(0, 0));
}

TEST_F(RecordFileTest, RefusedFilesAndMissingPaths) {
    write_file("ro.sdf", "A\r\n");
    fs::permissions("ro.sdf", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory("dir");
    write_file("plain", "x");
    struct Case {
        const char* name;
        int read, append, remove;
    };
    const std::vector<Case> cases = {
        {"ro.sdf", 0, 75, 75},
        {"dir", 75, 75, 75},
        {"missing.sdf", 53, 0, 53},
        {"nodir/x.sdf", 76, 76, 76},
        {"plain/x.sdf", 76, 76, 76},
        {"C:X.SDF", 76, 76, 76},
        {"", 64, 64, 64},
        {"a<b", 64, 64, 64},
        {"x*.sdf", 64, 64, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of([&] { files.close(files.open_read(c.name, 9), 9); }).first, c.read)
            << c.name;
        if (c.append != 0) {
            EXPECT_EQ(failure_of([&] { files.open_append(c.name, 9); }).first, c.append) << c.name;
        }
        if (std::string(c.name) != "missing.sdf") {
            EXPECT_EQ(failure_of([&] { files.delete_file(c.name, 9); }).first, c.remove) << c.name;
        }
    }
    EXPECT_EQ(open_files.count(), 0u);
    EXPECT_EQ(read_file("ro.sdf"), "A\r\n");
    // A running program may not be written.
    EXPECT_EQ(failure_of([&] { files.open_append("/proc/self/exe", 9); }).first, 70);
}

TEST_F(RecordFileTest, DeleteRemovesAClosedFile) {
    write_file("gone.sdf", "A");
    EXPECT_TRUE(files.exists("GONE.SDF"));
    files.delete_file("GONE.SDF", 1);
    EXPECT_FALSE(fs::exists("gone.sdf"));
    EXPECT_FALSE(files.exists("GONE.SDF"));
    EXPECT_FALSE(files.exists("a|b"));
}

TEST_F(RecordFileTest, NamesAreFoundWhateverTheCase) {
    fs::create_directories("Sub/Deep");
    write_file("Sub/Deep/Data.sdf", "A\r\n");
    write_file("data.sdf", "B\r\n");
    write_file("\u00c7a.sdf", "C\r\n");  // a name with a letter of the code page's upper half
    struct Case {
        const char* name;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"DATA.SDF", "data.sdf"},
        {"data.sdf", "data.sdf"},
        {"SUB/DEEP/DATA.SDF", "Sub/Deep/Data.sdf"},
        {"SUB\\DEEP\\DATA.SDF", "Sub/Deep/Data.sdf"},
        {"./SUB/../DATA.SDF", "./Sub/../data.sdf"},
        {"SUB/NEW.SDF", "Sub/NEW.SDF"},
        {"NODIR/NEW.SDF", "NODIR/NEW.SDF"},
        {"NEW.SDF", "NEW.SDF"},
        {"\x80"
         "A.SDF",
         "\u00c7a.sdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_name(c.name), c.path) << c.name;
    const std::string absolute = (dir_ / "SUB" / "DEEP" / "DATA.SDF").string();
    EXPECT_EQ(resolve_name(absolute), (dir_ / "Sub/Deep/Data.sdf").string());

    EXPECT_EQ(records_of("SUB/DEEP/DATA.SDF"), std::vector<std::string>{"A"});
    // A new file is made under the name as the program shows it.
    files.close(files.open_append("SUB/DEEP/NEW.LEF", 1), 2);
    EXPECT_TRUE(fs::exists("Sub/Deep/NEW.LEF"));
}

TEST_F(RecordFileTest, ATypedSpellingComesFirstWhileItIsRemembered) {
    write_file("data.sdf", "typed\r\n");
    write_file("DATA.SDF", "capitals\r\n");
    write_file("Del\x7f.sdf", "127\r\n");
    EXPECT_EQ(records_of("Del\x7f.sdf"), std::vector<std::string>{"127"});
    files.prefer_typed("DATA.SDF", "data.sdf");
    files.prefer_typed("DEL\x7f.SDF", "Del\x7f.sdf");
    EXPECT_EQ(records_of("DATA.SDF"), std::vector<std::string>{"typed"});
    EXPECT_EQ(records_of("DEL\x7f.SDF"), std::vector<std::string>{"127"});
    EXPECT_EQ(records_of("data.sdf"), std::vector<std::string>{"typed"});
    files.forget_typed();
    EXPECT_EQ(records_of("DATA.SDF"), std::vector<std::string>{"capitals"});
    // A typed spelling that names no file leaves the name to the usual matching.
    files.prefer_typed("DATA.SDF", "Data.Sdf");
    EXPECT_EQ(records_of("DATA.SDF"), std::vector<std::string>{"capitals"});
}

// Whatever stands under a name counts, links that point nowhere included; nothing that was
// there before the run is ever made, followed to a new file, or deleted.
TEST_F(RecordFileTest, ANameThatIsTakenIsNeverWrittenThroughOrDeleted) {
    fs::create_symlink("TARGET.SDF", "dangling.sdf");
    fs::create_symlink("/nonexistent-dir/x.sdf", "far.sdf");
    ASSERT_EQ(::mkfifo("pipe.sdf", 0644), 0);
    fs::create_directory("dir.sdf");
    write_file("old.sdf", "");
    for (const char* name : {"dangling.sdf", "far.sdf", "pipe.sdf", "dir.sdf", "old.sdf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files.exists(name));
        EXPECT_EQ(failure_of([&] { files.probe(name, 1470); }), std::make_pair(0, 0));
        EXPECT_EQ(failure_of([&] { files.open_new(name, 1505); }), std::make_pair(58, 1505));
        EXPECT_FALSE(files.delete_created(name, 1));
    }
    EXPECT_EQ(failure_of([&] { files.probe("none.sdf", 1470); }), std::make_pair(53, 1470));
    EXPECT_EQ(failure_of([&] { files.probe("nodir/x.sdf", 1470); }), std::make_pair(76, 1470));
    // A batch output is appended to when it exists, but a link to nowhere makes nothing.
    EXPECT_EQ(failure_of([&] { files.open_append("dangling.sdf", 560); }), std::make_pair(75, 560));
    EXPECT_FALSE(fs::exists(fs::symlink_status("TARGET.SDF")));
    for (const char* name : {"dangling.sdf", "pipe.sdf", "dir.sdf"}) {
        EXPECT_EQ(failure_of([&] { files.delete_file(name, 77); }), std::make_pair(75, 77)) << name;
    }
    files.delete_empty_created();
    EXPECT_TRUE(fs::is_symlink("dangling.sdf"));
    EXPECT_TRUE(fs::is_fifo("pipe.sdf"));
    EXPECT_TRUE(fs::is_directory("dir.sdf"));
    EXPECT_TRUE(fs::exists("old.sdf"));
    EXPECT_EQ(open_files.count(), 0u);
}

TEST_F(RecordFileTest, AppendingThroughALinkToAFileStillWorks) {
    write_file("real.sdf", "A\r\n");
    fs::create_symlink("real.sdf", "link.sdf");
    RecordFile& out = files.open_append("link.sdf", 1);
    out.write_line("B", 2);
    files.close(out, 3);
    EXPECT_EQ(read_file("real.sdf"), "A\r\nB\r\n");
    EXPECT_TRUE(fs::is_symlink("link.sdf"));
    // Neither the link nor its file was made by this run: neither goes.
    EXPECT_FALSE(files.delete_created("link.sdf", 1));
    EXPECT_FALSE(files.delete_created("real.sdf", 1));
    files.delete_empty_created();
    EXPECT_EQ(read_file("real.sdf"), "A\r\nB\r\n");
}

TEST_F(RecordFileTest, OnlyTheFilesThisRunMadeGoAndOnlyWhileTheyAreThoseFiles) {
    files.close(files.open_new("mine.1", 1), 2);
    files.close(files.open_append("mine.2", 1), 2);
    RecordFile& full = files.open_new("full.3", 1);
    full.write_line("kept", 2);
    files.close(full, 3);
    files.close(files.open_new("replaced.4", 1), 2);
    write_file("other.4", "");
    fs::rename("other.4", "replaced.4");  // another program's file under the same name
    files.close(files.open_new("linked.5", 1), 2);
    fs::rename("linked.5", "moved.5");
    fs::create_symlink("moved.5", "linked.5");

    EXPECT_FALSE(files.delete_created("replaced.4", 1));
    EXPECT_FALSE(files.delete_created("linked.5", 1));
    RecordFile& open = files.open_append("mine.2", 1);
    EXPECT_EQ(failure_of([&] { files.delete_created("mine.2", 9); }), std::make_pair(55, 9));
    files.close(open, 2);
    EXPECT_TRUE(files.delete_created("MINE.1", 1));  // matched as any name is
    EXPECT_FALSE(fs::exists("mine.1"));

    // At a stop: the empty ones this run made go, the rest stays.
    files.delete_empty_created();
    EXPECT_FALSE(fs::exists("mine.2"));
    EXPECT_EQ(read_file("full.3"), "kept\r\n");
    EXPECT_TRUE(fs::exists("replaced.4"));
    EXPECT_TRUE(fs::is_symlink("linked.5"));
    EXPECT_TRUE(fs::exists("moved.5"));
}

}  // namespace
}  // namespace vorn
