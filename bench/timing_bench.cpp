// Times shell commands side by side: round after round, each command once per round (a
// command may take part in fewer rounds), with a clean-up command before every run that is not
// timed. So the program, its limit and its peer meet the same load on a busy machine, and the
// best of each is compared.
//
//   timing_bench ROUNDS CLEAN -- LABEL[@ROUNDS] COMMAND [LABEL[@ROUNDS] COMMAND ...]
//
// Prints one line per command (what the commands print goes to /dev/null): its label, the best wall
// time in seconds, the processor time (user and system) of that best run, and the largest peak
// memory of any run in KiB. A command that fails ends the measurement with its status. Write `exec`
// in front of a command whose peak memory is wanted, so that the shell becomes the program.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Job {
    std::string label;
    std::string command;
    int rounds = 0;
    double best = -1, best_cpu = 0;
    long peak_kib = 0;
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs the command through the shell; its status, wall seconds and usage.
int run(const std::string& command, double& seconds, rusage& usage) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    // What the command prints is not wanted: only its files and its time.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = now();
    const int spawned =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 127;
    int status = 0;
    if (wait4(pid, &status, 0, &usage) < 0) return 127;
    seconds = now() - start;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[3], "--") != 0 || (argc - 4) % 2 != 0) {
        std::fprintf(stderr, "usage: timing_bench ROUNDS CLEAN -- LABEL[@ROUNDS] COMMAND ...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string clean = argv[2];
    std::vector<Job> jobs;
    for (int i = 4; i + 1 < argc; i += 2) {
        Job job;
        job.label = argv[i];
        job.command = argv[i + 1];
        job.rounds = rounds;
        if (const auto at = job.label.find('@'); at != std::string::npos) {
            job.rounds = std::atoi(job.label.c_str() + at + 1);
            job.label.resize(at);
        }
        jobs.push_back(job);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Job& job : jobs) {
            if (round >= job.rounds) continue;
            double seconds = 0;
            rusage usage{};
            if (!clean.empty() && run(clean, seconds, usage) != 0) {
                std::fprintf(stderr, "the clean-up failed: %s\n", clean.c_str());
                return 1;
            }
            if (const int status = run(job.command, seconds, usage); status != 0) {
                std::fprintf(stderr, "%s failed with status %d: %s\n", job.label.c_str(), status,
                             job.command.c_str());
                return status;
            }
            if (job.best < 0 || seconds < job.best) {
                job.best = seconds;
                job.best_cpu = cpu_seconds(usage);
            }
            if (usage.ru_maxrss > job.peak_kib) job.peak_kib = usage.ru_maxrss;
        }
    }
    for (const Job& job : jobs)
        std::printf("%s %.6f %.6f %ld\n", job.label.c_str(), job.best, job.best_cpu, job.peak_kib);
    return 0;
}
