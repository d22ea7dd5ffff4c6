// brinmoor-grade itself: answers --help and --version on its own, and loads the engine
// (brinmoor-grade-engine.so: Qt, the readers, the PDF writer, some forty shared libraries in all)
// for every other command. Every library on an executable's link line is loaded before main, so
// the engine is a module opened here, and this program links the C library alone.
#include "cli/brinmoor_grade_usage.h"  // generated: the text --help prints, and the exit statuses

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char ENGINE[] = "brinmoor-grade-engine.so";

bool write_all(const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Standard output as the engine writes it: a reader gone away is an error reported, not a signal.
int print(const char* text, size_t size)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (write_all(text, size))
        return 0;
    const int error = errno;
    std::setlocale(LC_ALL, "");  // the engine's messages are in the user's language
    std::fprintf(stderr, "brinmoor-grade: cannot write the results: %s\n", std::strerror(error));
    return BRINMOOR_GRADE_EXIT_FAILED;
}

// Whether the arguments are --help and --version alone, as the engine reads them: --help wins.
bool only_help_or_version(int argc, char** argv, bool& help)
{
    help = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            help = true;
        else if (std::strcmp(argv[i], "--version") != 0)
            return false;
    }
    return argc > 1;
}

// `folder` + "/" + `name` into `path`; false when it does not fit.
bool join(char* path, size_t room, const char* folder, const char* name)
{
    const int length = std::snprintf(path, room, "%s/%s", folder, name);
    return length > 0 && size_t(length) < room;
}

}  // namespace

int main(int argc, char** argv)
{
    bool help = false;
    if (only_help_or_version(argc, argv, help)) {
        if (help)
            return print(BRINMOOR_GRADE_USAGE, sizeof BRINMOOR_GRADE_USAGE - 1);
        static const char version[] = "brinmoor-grade " BRINMOOR_VERSION "\n";
        return print(version, sizeof version - 1);
    }

    // The engine beside the program (the build tree), then where the installed program's prefix
    // keeps it, then where this build installs it.
    char beside[4096] = "";
    const ssize_t length = ::readlink("/proc/self/exe", beside, sizeof beside - 1);
    if (length > 0) {
        beside[length] = '\0';
        if (char* slash = std::strrchr(beside, '/'))
            *slash = '\0';
    }
    char installed[sizeof beside + 64] = "";
    if (beside[0] != '\0')
        join(installed, sizeof installed, beside, BRINMOOR_ENGINE_FROM_BINDIR);
    const char* const folders[] = {beside, installed, BRINMOOR_ENGINE_DIR};
    char path[sizeof installed + sizeof ENGINE] = "";
    const char* found = nullptr;
    for (const char* folder : folders) {
        if (folder[0] != '\0' && join(path, sizeof path, folder, ENGINE) && ::access(path, R_OK) == 0) {
            found = path;
            break;
        }
    }
    if (!found) {
        std::fprintf(stderr,
                     "brinmoor-grade: the program is not installed completely: %s is missing (reinstall the "
                     "brinmoor-grading package)\n",
                     ENGINE);
        return BRINMOOR_GRADE_EXIT_NOT_INSTALLED;
    }
    // Never closed: the engine's objects live until the process ends.
    void* engine = ::dlopen(found, RTLD_LAZY | RTLD_LOCAL);
    using Main = int (*)(int, char**);
    Main engine_main = engine ? reinterpret_cast<Main>(::dlsym(engine, "brinmoor_grade_main")) : nullptr;
    if (!engine_main) {
        const char* why = ::dlerror();
        std::fprintf(stderr,
                     "brinmoor-grade: the program is not installed completely: %s (reinstall the brinmoor-grading "
                     "package)\n",
                     why ? why : found);
        return BRINMOOR_GRADE_EXIT_NOT_INSTALLED;
    }
    return engine_main(argc, argv);
}
