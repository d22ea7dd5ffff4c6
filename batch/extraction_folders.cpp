#include "batch/extraction_folders.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr mode_t PRIVATE = 0700;
const QByteArray RUN_PREFIX = QByteArrayLiteral("run-");
const QByteArray LOCK_NAME = QByteArrayLiteral("/lock");

struct DirectoryClose {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Directory = std::unique_ptr<DIR, DirectoryClose>;

QString reason(int error)
{
    return qt_error_string(error);
}

// A folder of ours, not a link, that only we can enter.
bool is_private_folder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == PRIVATE;
}

// `root`, made when it is missing; a folder of ours made private again when it is not (a umask
// can take bits off what mkdir is given), and refused when it is a link or someone else's.
bool ensure_root(const QByteArray& root, QString& error)
{
    if (::mkdir(root.constData(), PRIVATE) != 0 && errno != EEXIST) {
        error = reason(errno);
        return false;
    }
    struct stat st;
    if (::lstat(root.constData(), &st) != 0) {
        error = reason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        error = QStringLiteral("it is a link, not a folder");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = QStringLiteral("it is not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = QStringLiteral("it belongs to another user");
        return false;
    }
    if ((st.st_mode & 0777) != PRIVATE && ::chmod(root.constData(), PRIVATE) != 0) {
        error = reason(errno);
        return false;
    }
    return true;
}

// The names of the run folders in `root`, with the pid each was made by; none when `root` is not
// a private folder of ours.
std::vector<std::pair<QByteArray, pid_t>> run_folders(const QByteArray& root)
{
    std::vector<std::pair<QByteArray, pid_t>> runs;
    struct stat st;
    if (::lstat(root.constData(), &st) != 0 || !is_private_folder(st))
        return runs;
    const Directory directory(::opendir(root.constData()));
    if (!directory)
        return runs;
    while (const dirent* entry = ::readdir(directory.get())) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(RUN_PREFIX))
            continue;
        const int dash = name.indexOf('-', RUN_PREFIX.size());
        bool ok = false;
        const qlonglong pid = name.mid(RUN_PREFIX.size(), dash - RUN_PREFIX.size()).toLongLong(&ok);
        if (dash < 0 || !ok || pid <= 0)
            continue;
        runs.emplace_back(name, pid_t(pid));
    }
    return runs;
}

bool is_run_folder(const QByteArray& folder)
{
    struct stat st;
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool process_alive(pid_t pid)
{
    // EPERM: it exists, under another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool remove_folder(const QByteArray& folder)
{
    // QDir removes a link, never what it points to.
    return QDir(QFile::decodeName(folder)).removeRecursively();
}

// This process's run folders, for its last moments when a signal ends it.
void remove_own_extractions(const QByteArray& root)
{
    for (const auto& run : run_folders(root)) {
        if (run.second == ::getpid())
            remove_folder(root + '/' + run.first);
    }
}

}  // namespace

QString extraction_root()
{
    return QDir::tempPath() + QStringLiteral("/brinmoor-grading-") + QString::number(::geteuid());
}

std::optional<ExtractionRun> ExtractionRun::create(const QString& root, QString& error)
{
    const QByteArray root_name = QFile::encodeName(root);
    const auto fail = [&](const QString& why) {
        error = QStringLiteral("Cannot make a folder for the submissions in ") + root + QStringLiteral(" (") + why +
                QLatin1Char(')');
        return std::nullopt;
    };
    QString why;
    if (!ensure_root(root_name, why))
        return fail(why);
    const QByteArray stem = root_name + '/' + RUN_PREFIX + QByteArray::number(::getpid()) + '-';
    QByteArray folder;
    for (int attempt = 0; attempt < 16 && folder.isEmpty(); ++attempt) {
        const QByteArray candidate = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdir(candidate.constData(), PRIVATE) == 0)
            folder = candidate;
        else if (errno != EEXIST)
            return fail(reason(errno));
    }
    if (folder.isEmpty())
        return fail(QStringLiteral("no free name for it"));
    ExtractionRun run;
    run.path_ = QFile::decodeName(folder);  // from here on removed with `run`, whatever fails
    if (::chmod(folder.constData(), PRIVATE) != 0)
        return fail(reason(errno));
    run.lock_ = FileDescriptor(
        ::open((folder + LOCK_NAME).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!run.lock_ || ::flock(run.lock_.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(reason(errno));
    return run;
}

ExtractionRun::ExtractionRun(ExtractionRun&& other) noexcept
    : path_(std::exchange(other.path_, QString()))
    , lock_(std::move(other.lock_))
{
}

ExtractionRun& ExtractionRun::operator=(ExtractionRun&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, QString());
        lock_ = std::move(other.lock_);
    }
    return *this;
}

ExtractionRun::~ExtractionRun()
{
    remove();
}

void ExtractionRun::remove()
{
    // Removed while still locked: a start-up elsewhere never sees it free and half gone.
    if (!path_.isEmpty())
        remove_folder(QFile::encodeName(path_));
    path_.clear();
    lock_.close();
}

int remove_abandoned_extractions(const QString& root)
{
    const QByteArray root_name = QFile::encodeName(root);
    int removed = 0;
    for (const auto& run : run_folders(root_name)) {
        const QByteArray folder = root_name + '/' + run.first;
        if (!is_run_folder(folder))
            continue;
        const FileDescriptor lock(::open((folder + LOCK_NAME).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        bool abandoned = false;
        if (lock)
            abandoned = ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;  // held until the folder is gone
        else if (errno == ENOENT)
            abandoned = !process_alive(run.second);  // made, but its lock not yet or never
        if (abandoned && remove_folder(folder))
            ++removed;
    }
    return removed;
}

namespace {

// The write end of the watching thread's pipe; -1 when nothing watches. A signal handler may only
// write to it.
std::atomic<int> signal_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void forward_signal(int signal_number)
{
    const int saved = errno;
    const int fd = signal_pipe.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct RemoveExtractionsOnSignal::Watch {
    struct Installed {
        int signal_number;
        struct sigaction previous;
    };
    FileDescriptor read_end;
    FileDescriptor write_end;
    std::vector<Installed> installed;
    std::thread thread;

    // On the thread: waits for a signal (a byte with its number) or for the end (a 0).
    void run(const QByteArray& root)
    {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(read_end.get(), &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || byte == 0)
                return;
            remove_own_extractions(root);
            // Ended as the signal would have ended it: the shell sees the signal, not an exit status.
            for (const Installed& i : installed) {
                if (i.signal_number == byte)
                    ::sigaction(byte, &i.previous, nullptr);
            }
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, byte);
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            ::raise(byte);
            return;  // what was there before does not end the process
        }
    }
};

RemoveExtractionsOnSignal::RemoveExtractionsOnSignal(const QString& root)
{
    int fds[2];
    if (signal_pipe.load() >= 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    watch_ = std::make_unique<Watch>();
    watch_->read_end = FileDescriptor(fds[0]);
    watch_->write_end = FileDescriptor(fds[1]);
    signal_pipe.store(fds[1]);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;  // run under nohup, or in the background of a script: left as it is
        struct sigaction action {
        };
        action.sa_handler = forward_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal_number, &action, nullptr) == 0)
            watch_->installed.push_back({signal_number, previous});
    }
    watch_->thread = std::thread([watch = watch_.get(), root = QFile::encodeName(root)] { watch->run(root); });
}

RemoveExtractionsOnSignal::~RemoveExtractionsOnSignal()
{
    if (!watch_)
        return;
    // Handlers first: a signal already in the pipe is still seen to before the end.
    for (const Watch::Installed& i : watch_->installed)
        ::sigaction(i.signal_number, &i.previous, nullptr);
    const unsigned char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(watch_->write_end.get(), &stop, 1);
    watch_->thread.join();
    signal_pipe.store(-1);
}
