// Milliseconds a program takes from being started to having ended, averaged over COUNT runs one
// after another, its output discarded: what a shell's fork and exec would add is left out, so the
// start-up of small programs can be compared.
//   spawn_times COUNT PROGRAM [ARGS...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: spawn_times COUNT PROGRAM [ARGS...]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
            std::fprintf(stderr, "spawn_times: cannot start %s\n", argv[2]);
            return 1;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "spawn_times: %s failed\n", argv[2]);
            return 1;
        }
    }
    const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    std::printf("%.4f\n", taken.count() / count);
    return 0;
}
