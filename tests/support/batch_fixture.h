#pragma once
// The real program run as a batch tool: a fresh scratch folder, a command line, standard input
// from a file, standard output and error caught, no terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

// The batch console ends its lines where an 80-column console starts a new row: the first
// text fills its row to "but", and the location, which no longer fits after "(Error line:",
// starts the third row.
inline const std::string report_head =
    "Error happened.  VORN-SDF is not a polished application (to say the least!), but\n"
    "rather than just exit, the ERR (in BASIC LANGUAGE) was";

// The general report for a failure code (one or two digits) at a location (three or four),
// as a batch run prints it.
inline std::string report(int code, int location) {
    return report_head + " " + std::to_string(code) + "         (Error line:\n " +
           std::to_string(location) +
           " .  This ERL is for the Author.)\n"
           "so you can look it up in any BASIC ERROR code listing.\n"
           "Press [ENTER] to go to DOS when you're ready...\n";
}

struct Outcome {
    std::string out, err;
    int status = -1;  // the exit status, or 128 plus the signal that ended the program
};

class BatchFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write_file(const std::string& name, std::string_view bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the folder, leaving out the test's own files (they begin with a dot).
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name[0] != '.') names.insert(name);
        }
        return names;
    }

    // Starts the program in the folder (or one of its folders); standard input holds `input`.
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::string& folder = "") {
        write_file(".stdin", input);
        const std::filesystem::path out = dir_ / ".stdout", err = dir_ / ".stderr",
                                    in = dir_ / ".stdin";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir_ / folder).c_str()) != 0) _exit(126);
            const int i = open(in.c_str(), O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            std::string program = VORN_BINARY;
            argv.push_back(program.data());
            std::vector<std::string> args = arguments;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VORN_BINARY, argv.data());
            _exit(127);
        }
        return pid;
    }
    Outcome finish(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = read_file(".stdout");
        outcome.err = read_file(".stderr");
        return outcome;
    }
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::string& folder = "") {
        return finish(spawn(arguments, input, folder));
    }

    std::filesystem::path dir_;
};

}  // namespace vorn::testing
