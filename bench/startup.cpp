// Start-up of the editor against a bare Qt window: time from starting the process to its first
// frame, and peak resident memory, over interleaved runs; medians and ratios.
//
//   bench-startup EDITOR_PROBE BARE_PROBE RUNS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so that each probe runs with this process's environment.
extern char **environ;

namespace {

struct Sample
{
    double milliseconds;
    long peakKiB;
};

// Starts `program` with its standard output on a pipe and times how long it takes to write. A
// sample counts only if the output begins with "ready" and the program exits with 0; on any other
// outcome it returns false and leaves `sample` as it was.
bool runOnce(const char *program, Sample *sample)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the probe's output goes into the pipe and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char *argv[] = {const_cast<char *>(program), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so that read returns 0 if the probe exits without writing,
    // rather than blocking forever.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char line[16] = {};
    // Blocks until the probe's first output; at most 15 bytes are read, so `line` stays
    // terminated.
    const ssize_t got = read(pipeFds[0], line, sizeof line - 1);
    const auto ready = std::chrono::steady_clock::now();
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    // The rusage filled in here is the reaped child's own; on Linux ru_maxrss is given in KiB.
    wait4(pid, &status, 0, &usage);
    if (got <= 0 || std::strncmp(line, "ready", 5) != 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    sample->milliseconds = std::chrono::duration<double, std::milli>(ready - start).count();
    sample->peakKiB = usage.ru_maxrss;
    return true;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: {3, 5, 8, 10} gives (5 + 8) / 2 = 6. For long
    // values the division truncates.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-startup EDITOR_PROBE BARE_PROBE RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[3]);
    std::vector<double> editorMs, bareMs;
    std::vector<long> editorKiB, bareKiB;
    // One warm-up each, so that both start from a warm file cache.
    Sample sample{};
    // Warm-up samples are thrown away.
    if (!runOnce(argv[1], &sample) || !runOnce(argv[2], &sample)) {
        std::fprintf(stderr, "bench-startup: a probe did not start\n");
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        // Interleaved, alternating which goes first, so that drift hits both alike.
        const bool editorFirst = i % 2 == 0;
        for (int j = 0; j < 2; ++j) {
            // With an even i the editor goes first: i = 0 runs editor then bare, i = 1 runs bare
            // then editor.
            const bool editor = (j == 0) == editorFirst;
            if (!runOnce(editor ? argv[1] : argv[2], &sample))
                return 1;
            (editor ? editorMs : bareMs).push_back(sample.milliseconds);
            (editor ? editorKiB : bareKiB).push_back(sample.peakKiB);
        }
    }
    const double eMs = median(editorMs), bMs = median(bareMs);
    const long eKiB = median(editorKiB), bKiB = median(bareKiB);
    std::printf("| start-up to first frame (median of %d) | %.1f ms | %.1f ms | %.3f |\n", runs,
                eMs, bMs, eMs / bMs);
    // The ratio is taken in double so that the division of two longs does not truncate.
    std::printf("| peak resident memory (median of %d) | %ld KiB | %ld KiB | %.3f |\n", runs, eKiB,
                bKiB, double(eKiB) / double(bKiB));
    return 0;
}
