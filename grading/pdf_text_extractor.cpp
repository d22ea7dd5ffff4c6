#include "grading/pdf_text_extractor.h"

#include "grading/pdf_helper_protocol.h"
#include "io/file_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#ifndef BRINMOOR_PDF_HELPER_DIR
#define BRINMOOR_PDF_HELPER_DIR "/usr/local/libexec/brinmoor-grading"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using pdf_helper::Frame;
using pdf_helper::Kind;

const QString TIME_LIMIT = QStringLiteral("The PDF could not be read within the time limit");
const QString STOPPED = QStringLiteral("Reading the PDF was stopped");

// How long a new helper may take to be ready: it loads poppler and one PDF, tens of milliseconds;
// far more means what was started is not the helper, or is stuck.
constexpr std::chrono::seconds START_TIME{10};
// How long a helper that has closed its end before it was ready may take to exit, so that its exit
// status says why.
constexpr std::chrono::seconds EXIT_TIME{1};
// The most of its reason a helper that cannot start may give.
constexpr std::uint32_t MAX_REASON = 4096;

struct SpawnActions {
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t actions;
};

// Which helper set_helper_path() chose; bumped by each call, so running helpers are replaced.
std::mutex choice_mutex;
QString chosen_helper;
std::atomic<unsigned> choice_generation{0};

// Helpers alive now, for abort_all. A pid leaves the set before it is reaped, so a kill can only
// reach our own child (at worst a zombie), never a process that has reused the number.
//
// Never destroyed: a thread's helper is stopped by its thread_local owner as the thread ends,
// which is after QThread::wait() has returned, so possibly while main() returns and static
// objects are destroyed.
struct LiveHelpers {
    std::mutex mutex;
    std::set<pid_t> pids;
};
LiveHelpers& live_helpers()
{
    static LiveHelpers* const live = new LiveHelpers;
    return *live;
}
std::atomic<unsigned> abort_generation{0};

// Readers that did not get ready in time, with why: each later file would wait as long again, so
// they are not started again while the program runs.
std::mutex unresponsive_mutex;
QHash<QString, QString> unresponsive_helpers;

// Opens the submission without blocking (a FIFO would block an ordinary open for ever) and accepts
// only a regular file, links followed.
FileDescriptor open_submission(const QString& path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        throw PdfError(QStringLiteral("Cannot open the file: ") + qt_error_string(errno));
    struct stat st {
    };
    if (::fstat(file.get(), &st) != 0)
        throw PdfError(QStringLiteral("Cannot open the file: ") + qt_error_string(errno));
    if (S_ISDIR(st.st_mode))
        throw PdfError(QStringLiteral("Cannot open the file: file to open is a directory"));
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISFIFO(st.st_mode)                         ? "a named pipe"
                           : S_ISSOCK(st.st_mode)                       ? "a socket"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                        : "a special file";
        throw PdfError(QStringLiteral("Cannot open the file: it is not a regular file but ") + QLatin1String(kind));
    }
    if (st.st_size == 0)
        throw PdfError(QStringLiteral("Damaged PDF file: the file is empty"));
    return file;
}

enum class Got { ALL, CLOSED, LATE };

// Reads exactly `size` bytes before `deadline`; `received` counts those that came.
Got read_exact(int fd, void* into, size_t size, Clock::time_point deadline, size_t* received = nullptr)
{
    char* p = static_cast<char*>(into);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Got::LATE;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return Got::CLOSED;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Got::CLOSED;
        p += n;
        size -= size_t(n);
        if (received)
            *received += size_t(n);
    }
    return Got::ALL;
}

// Errors of starting a program that lie with the program file: a missing, unreadable, non-executable
// or foreign file. The others (out of processes, memory, descriptors) are the system's, for now.
bool is_installation_error(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case ELIBBAD:
    case ELOOP:
    case EISDIR:
    case ETXTBSY:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

QString missing_helper()
{
    return QStringLiteral("the PDF reader ") + QLatin1String(pdf_helper::EXECUTABLE) + QStringLiteral(" is missing");
}

// Waits until `pid` has exited, or until `until`.
void await_exit(pid_t pid, Clock::time_point until)
{
    const FileDescriptor process(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0)
        return;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd exited{process.get(), POLLIN, 0};
        const int ready = ::poll(&exited, 1, int(std::min<long long>(left, 1000)));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

// One running brinmoor-pdf-text, owned by the thread that started it.
class Helper
{
public:
    Helper(const QString& executable, int memory_mb, unsigned choice)
        : memory_mb(memory_mb)
        , generation(abort_generation.load())
        , choice(choice)
        , executable_(executable)
    {
        {
            const std::lock_guard<std::mutex> lock(unresponsive_mutex);
            const QString problem = unresponsive_helpers.value(executable);
            if (!problem.isEmpty())
                throw PdfReaderNotInstalled(problem);
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw PdfError(QStringLiteral("The PDF text reader could not be started: ") + qt_error_string(errno));
        channel_ = FileDescriptor(pair[0]);
        const FileDescriptor theirs(pair[1]);

        SpawnActions spawn;
        // The helper gets the socket as standard input and output, and no other descriptor of ours.
        posix_spawn_file_actions_adddup2(&spawn.actions, theirs.get(), 0);
        posix_spawn_file_actions_adddup2(&spawn.actions, theirs.get(), 1);
        posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

        const QByteArray program = QFile::encodeName(executable);
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        const QByteArray memory = QByteArray::number(memory_mb);
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--parent"),
                        const_cast<char*>(parent.constData()),  const_cast<char*>("--memory-mb"),
                        const_cast<char*>(memory.constData()),  nullptr};
        LiveHelpers& live = live_helpers();
        const std::lock_guard<std::mutex> lock(live.mutex);
        const int error = ::posix_spawn(&pid_, program.constData(), &spawn.actions, nullptr, argv, environ);
        if (error == ENOENT)
            throw PdfReaderNotInstalled(missing_helper());
        if (is_installation_error(error))
            throw PdfReaderNotInstalled(QStringLiteral("the PDF reader ") + executable +
                                        QStringLiteral(" cannot be run (") + qt_error_string(error) + QLatin1Char(')'));
        if (error != 0)
            throw PdfError(QStringLiteral("The PDF text reader could not be started: ") + qt_error_string(error));
        live.pids.insert(pid_);
    }

    // Waits for the helper to say it is ready. Anything else is the installation's fault, not a
    // file's: no file has been handed over yet.
    void wait_until_ready()
    {
        const Clock::time_point deadline = Clock::now() + START_TIME;
        Frame frame{};
        size_t received = 0;
        Got got = read_exact(channel_.get(), &frame, sizeof frame, deadline, &received);
        if (got == Got::ALL && frame.kind == Kind::READY && frame.length == pdf_helper::PROTOCOL)
            return;
        QString problem = QStringLiteral("the PDF reader ") + executable_;
        if (got == Got::ALL && frame.kind == Kind::READY) {
            problem += QStringLiteral(" is from another version of the program (its protocol is ") +
                       QString::number(frame.length) + QStringLiteral(", this program's ") +
                       QString::number(pdf_helper::PROTOCOL) + QLatin1Char(')');
        } else if (got == Got::ALL && frame.kind == Kind::LAST_WORDS && frame.length <= MAX_REASON) {
            QByteArray reason(int(frame.length), Qt::Uninitialized);
            got = read_exact(channel_.get(), reason.data(), frame.length, deadline);
            problem += got == Got::ALL ? QStringLiteral(" does not work: ") + QString::fromUtf8(reason)
                                       : QStringLiteral(" stopped before it was ready");
        } else if (got == Got::ALL || received > 0) {
            problem += QStringLiteral(" is not the one this program needs: it does not answer as the reader does");
        } else if (got == Got::LATE) {
            problem += QStringLiteral(" was not ready within ") + QString::number(START_TIME.count()) +
                       QStringLiteral(" seconds");
            const std::lock_guard<std::mutex> lock(unresponsive_mutex);
            unresponsive_helpers.insert(executable_, problem);
        } else {
            // It closed its end without a word: once it has exited, its status says why.
            const int status = stop(Clock::now() + EXIT_TIME);
            if (abort_generation.load() != generation)
                throw PdfError(STOPPED);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)  // the dynamic loader's status
                problem += QStringLiteral(" cannot start: a library it needs is missing or broken (exit status 127)");
            else if (WIFEXITED(status))
                problem += QStringLiteral(" stopped before it was ready (exit status ") +
                           QString::number(WEXITSTATUS(status)) + QLatin1Char(')');
            else if (WIFSIGNALED(status))
                problem += QStringLiteral(" stopped before it was ready (signal ") + QString::number(WTERMSIG(status)) +
                           QLatin1Char(')');
            else
                problem += QStringLiteral(" stopped before it was ready");
        }
        stop();
        if (abort_generation.load() != generation)
            throw PdfError(STOPPED);
        throw PdfReaderNotInstalled(problem);
    }

    ~Helper() { stop(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Hands the file over; false when the helper has died since its last file.
    bool send(int file, const pdf_helper::Request& request)
    {
        iovec io{const_cast<pdf_helper::Request*>(&request), sizeof request};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &file, sizeof file);
        ssize_t n;
        do
            n = ::sendmsg(channel_.get(), &message, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n == ssize_t(sizeof request);
    }

    int channel() const { return channel_.get(); }
    bool ours() const { return owner_ == ::getpid(); }

    // Kills and reaps the helper, after letting it exit by itself until `exit_by`; its wait
    // status, or -1 when it was already gone.
    int stop(Clock::time_point exit_by = Clock::time_point::min())
    {
        // In a child forked from the owner the helper is the owner's: leave it be.
        if (pid_ <= 0 || owner_ != ::getpid())
            return -1;
        {
            LiveHelpers& live = live_helpers();
            const std::lock_guard<std::mutex> lock(live.mutex);
            live.pids.erase(pid_);
        }
        if (exit_by > Clock::now())
            await_exit(pid_, exit_by);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

    const int memory_mb;
    const unsigned generation;  // abort_all calls before this helper started
    const unsigned choice;      // set_helper_path calls before this helper started

private:
    const QString executable_;
    FileDescriptor channel_;
    pid_t pid_ = -1;
    const pid_t owner_ = ::getpid();
};

thread_local std::unique_ptr<Helper> thread_helper;

Helper& running_helper(int memory_mb)
{
    // A helper started before abort_all is dead or about to be: a new one, rather than a file lost to it.
    if (thread_helper &&
        (thread_helper->memory_mb != memory_mb || thread_helper->generation != abort_generation.load() ||
         thread_helper->choice != choice_generation.load() || !thread_helper->ours()))
        thread_helper.reset();
    if (!thread_helper) {
        const unsigned choice = choice_generation.load();
        const QString executable = PdfTextExtractor::helper_path();
        if (executable.isEmpty())
            throw PdfReaderNotInstalled(missing_helper());
        // Owned before it is waited for: a helper that fails its start is reaped on the way out.
        auto helper = std::make_unique<Helper>(executable, memory_mb, choice);
        helper->wait_until_ready();
        thread_helper = std::move(helper);
    }
    return *thread_helper;
}

// Why a helper that stopped answering did so; it is killed first, so its status says little
// unless it had died on its own already.
QString failure_of_stopped_helper(Got got, unsigned generation)
{
    const int status = thread_helper->stop();
    thread_helper.reset();
    if (abort_generation.load() != generation)
        return STOPPED;
    if (got == Got::LATE)
        return TIME_LIMIT;
    if (status == -1)
        return QStringLiteral("The PDF could not be read: the PDF text reader stopped");
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return TIME_LIMIT;
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        return QStringLiteral("The PDF could not be read: the PDF text reader crashed on it (signal %1)")
            .arg(WTERMSIG(status));
    if (WIFEXITED(status))
        return QStringLiteral("The PDF could not be read: the PDF text reader stopped (exit status %1)")
            .arg(WEXITSTATUS(status));
    return QStringLiteral("The PDF could not be read: the PDF text reader was killed");
}

}  // namespace

PdfTextExtractor::PdfTextExtractor(const QString& path, const Limits& limits)
    : path_(path)
    , limits_(limits)
{
}

QString PdfTextExtractor::helper_path()
{
    {
        const std::lock_guard<std::mutex> lock(choice_mutex);
        if (!chosen_helper.isEmpty())
            return chosen_helper;
    }
    static const QString path = [] {
        const QString name = QLatin1String(pdf_helper::EXECUTABLE);
        const QFileInfo exe(QStringLiteral("/proc/self/exe"));
        const QString beside =
            exe.canonicalFilePath().isEmpty() ? QString() : QFileInfo(exe.canonicalFilePath()).path();
        // Beside the program (the build tree), then where an installed program's prefix keeps it
        // (bin/ and libexec/ under one prefix, wherever the package put them), then the build's own prefix.
        const QString installed =
            beside.isEmpty() ? QString() : beside + QStringLiteral("/../libexec/brinmoor-grading");
        for (const QString& folder : {beside, installed, QStringLiteral(BRINMOOR_PDF_HELPER_DIR)}) {
            const QFileInfo candidate(folder + QLatin1Char('/') + name);
            if (!folder.isEmpty() && candidate.isFile() && candidate.isExecutable())
                return QDir::cleanPath(candidate.filePath());
        }
        return QString();
    }();
    return path;
}

void PdfTextExtractor::set_helper_path(const QString& path)
{
    const std::lock_guard<std::mutex> lock(choice_mutex);
    chosen_helper = path;
    choice_generation.fetch_add(1);
}

void PdfTextExtractor::abort_all()
{
    abort_generation.fetch_add(1);
    LiveHelpers& live = live_helpers();
    const std::lock_guard<std::mutex> lock(live.mutex);
    for (const pid_t pid : live.pids)
        ::kill(pid, SIGKILL);
}

PdfTextExtractor::Pages PdfTextExtractor::read(const PageVisitor& visit)
{
    const FileDescriptor file = open_submission(path_);
    const pdf_helper::Request request{std::uint32_t(std::max(0, limits_.max_pages)),
                                      std::uint32_t(std::max(1, (limits_.time_ms + 999) / 1000 + 1))};
    const unsigned generation = abort_generation.load();
    Helper* helper = &running_helper(limits_.memory_mb);
    if (!helper->send(file.get(), request)) {
        // It died between files (killed, or the system took it): one new start.
        thread_helper.reset();
        helper = &running_helper(limits_.memory_mb);
        if (!helper->send(file.get(), request))
            throw PdfError(failure_of_stopped_helper(Got::CLOSED, generation));
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(1, limits_.time_ms));

    // Until DONE, the helper is mid-file: anything that leaves early (a failure, or the visitor
    // throwing) must not leave it half-read for the next file.
    struct Abandon {
        bool armed = true;
        ~Abandon()
        {
            if (armed)
                thread_helper.reset();
        }
    } abandon;

    Pages pages;
    QString text;
    for (;;) {
        Frame frame{};
        Got got = read_exact(helper->channel(), &frame, sizeof frame, deadline);
        if (got == Got::ALL && frame.kind == Kind::PAGE_COUNT) {
            pages.in_document = int(std::min<std::uint32_t>(frame.length, INT32_MAX));
            continue;
        }
        if (got == Got::ALL && frame.kind == Kind::DONE) {
            abandon.armed = false;
            return pages;
        }
        if (got == Got::ALL && frame.length > pdf_helper::MAX_PAYLOAD)
            got = Got::CLOSED;
        if (got == Got::ALL && frame.kind == Kind::PAGE && frame.length % sizeof(QChar) == 0) {
            text.resize(int(frame.length / sizeof(QChar)));
            got = read_exact(helper->channel(), text.data(), frame.length, deadline);
            if (got == Got::ALL) {
                ++pages.read;
                visit(text);
                continue;
            }
        } else if (got == Got::ALL && (frame.kind == Kind::FAILURE || frame.kind == Kind::LAST_WORDS)) {
            QByteArray message(int(frame.length), Qt::Uninitialized);
            got = read_exact(helper->channel(), message.data(), frame.length, deadline);
            if (got == Got::ALL) {
                abandon.armed = frame.kind == Kind::LAST_WORDS;  // that helper is on its way out
                throw PdfError(QString::fromUtf8(message));
            }
        } else if (got == Got::ALL) {
            got = Got::CLOSED;  // a frame this marker does not know: the helper is not ours
        }
        throw PdfError(failure_of_stopped_helper(got, generation));
    }
}
