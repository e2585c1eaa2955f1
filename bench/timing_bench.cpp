// Times shell commands side by side: round after round, each command once per round (a
// command may take part in fewer rounds), with a clean-up command before every run that is not
// timed. So the program, its limit and its peer meet the same load on a busy machine, and the
// best of each is compared.
//
//   timing_bench [--load N] [--at-least S] ROUNDS CLEAN -- LABEL[@ROUNDS] COMMAND ...
//
// With --at-least S, rounds go on past ROUNDS (to four times as many at most) until the commands
// that take part in every round have run for S seconds together: a short command is timed as
// many times as a longer one needs, for a best that holds from one run to the next.
//
// With --load N, N processes spin on the processors from before the first run to after the last,
// so that every command is timed on a busy machine. They run at normal priority in this
// program's session, so the scheduler gives each of their threads and each thread of a command
// the same share. They are children of this program and die with it however it ends: stopped
// after the last round, on SIGINT, SIGTERM or SIGHUP, and by the kernel if it is killed.
//
// Prints one line per command (what the commands print goes to /dev/null): its label, the best wall
// time in seconds, the processor time (user and system) of that best run, and the largest peak
// memory of any run in KiB. A command that fails ends the measurement with its status. Write `exec`
// in front of a command whose peak memory is wanted, so that the shell becomes the program.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// What a signal handler must end: the spinning load and the command being timed.
constexpr int kMaxLoad = 1024;
pid_t load_pids[kMaxLoad];
volatile sig_atomic_t load_count = 0;
volatile pid_t running = 0;

void stop_load() {
    const int count = load_count;
    for (int i = 0; i < count; ++i) kill(load_pids[i], SIGKILL);
    for (int i = 0; i < count; ++i) waitpid(load_pids[i], nullptr, 0);
    load_count = 0;
}

extern "C" void on_stop(int sig) {
    if (running > 0) kill(running, SIGTERM);
    stop_load();
    signal(sig, SIG_DFL);
    raise(sig);
}

[[noreturn]] void spin() {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}

// Starts COUNT spinning processes and returns once each of them runs.
bool start_load(int count) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
            // The load must not outlive the measurement, even when this program is killed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            close(ready[0]);
            if (write(ready[1], "+", 1) != 1) _exit(0);
            close(ready[1]);
            spin();
        }
        load_pids[i] = pid;
        load_count = i + 1;
    }
    close(ready[1]);
    int started = 0;
    char mark;
    while (started < load_count && read(ready[0], &mark, 1) == 1) ++started;
    close(ready[0]);
    return started == count;
}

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
    running = pid;
    int status = 0;
    const pid_t waited = wait4(pid, &status, 0, &usage);
    seconds = now() - start;
    running = 0;
    if (waited < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    int load = 0;
    double at_least = 0;
    for (bool more = true; more && argc > 2;) {
        more = false;
        if (std::strcmp(argv[1], "--load") == 0) {
            load = std::atoi(argv[2]);
            more = true;
        } else if (std::strcmp(argv[1], "--at-least") == 0) {
            at_least = std::atof(argv[2]);
            more = true;
        }
        if (more) {
            argv += 2;
            argc -= 2;
        }
    }
    if (argc < 6 || std::strcmp(argv[3], "--") != 0 || (argc - 4) % 2 != 0 || load < 0 ||
        load > kMaxLoad) {
        std::fprintf(stderr,
                     "usage: timing_bench [--load N] [--at-least S] ROUNDS CLEAN -- LABEL[@ROUNDS] "
                     "COMMAND ...\n");
        return 2;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, on_stop);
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
    if (load > 0 && !start_load(load)) {
        stop_load();
        std::fprintf(stderr, "the load of %d processes did not start\n", load);
        return 1;
    }
    double every_round = 0;  // the seconds of the commands in every round, so far
    for (int round = 0; round < rounds || (every_round < at_least && round < 4 * rounds); ++round) {
        for (Job& job : jobs) {
            if (job.rounds < rounds && round >= job.rounds) continue;
            double seconds = 0;
            rusage usage{};
            if (!clean.empty() && run(clean, seconds, usage) != 0) {
                std::fprintf(stderr, "the clean-up failed: %s\n", clean.c_str());
                stop_load();
                return 1;
            }
            if (const int status = run(job.command, seconds, usage); status != 0) {
                std::fprintf(stderr, "%s failed with status %d: %s\n", job.label.c_str(), status,
                             job.command.c_str());
                stop_load();
                return status;
            }
            if (job.best < 0 || seconds < job.best) {
                job.best = seconds;
                job.best_cpu = cpu_seconds(usage);
            }
            if (usage.ru_maxrss > job.peak_kib) job.peak_kib = usage.ru_maxrss;
            if (job.rounds >= rounds) every_round += seconds;
        }
    }
    stop_load();
    for (const Job& job : jobs)
        std::printf("%s %.6f %.6f %ld\n", job.label.c_str(), job.best, job.best_cpu, job.peak_kib);
    return 0;
}
