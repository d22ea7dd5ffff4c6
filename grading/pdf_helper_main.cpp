// brinmoor-pdf-text: extracts the text of the PDF files the marker sends, one at a time, in a
// process of its own. poppler's text extraction cannot be interrupted and some small files make it
// run for minutes or take gigabytes; out here the marker can limit it and kill it.

#include "grading/pdf_helper_protocol.h"
#include "grading/tiny_pdf.h"
#include "io/file_descriptor.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <poppler-qt5.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define BRINMOOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINMOOR_ASAN 1
#endif
#endif

namespace {

using pdf_helper::Frame;
using pdf_helper::Kind;
using pdf_helper::Request;

constexpr int CHANNEL = 0;  // the socket is both standard input and standard output

QString first_poppler_message;

void collect_poppler_message(const QString& message, const QVariant&)
{
    if (!first_poppler_message.isEmpty())
        return;
    // Poppler starts its messages with their kind ("Error: ", "Syntax Error (120): "); ours say it.
    const int colon = message.indexOf(QLatin1String(": "));
    first_poppler_message =
        colon > 0 && message.left(colon).contains(QLatin1String("Error")) ? message.mid(colon + 2) : message;
}

bool write_all(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(1, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

void send_frame(Kind kind, std::uint32_t length, const void* payload = nullptr, size_t payload_size = 0)
{
    const Frame frame{kind, length};
    // The marker is gone when a write fails: nothing is left to do.
    if (!write_all(&frame, sizeof frame) || (payload_size > 0 && !write_all(payload, payload_size)))
        std::_Exit(0);
}

void send_failure(const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    send_frame(Kind::FAILURE, std::uint32_t(utf8.size()), utf8.constData(), size_t(utf8.size()));
}

// The next request and the file that came with it; false once the marker has closed the socket.
bool receive(Request& request, FileDescriptor& file)
{
    file = FileDescriptor();
    char* into = reinterpret_cast<char*>(&request);
    size_t got = 0;
    while (got < sizeof request) {
        iovec io{into + got, sizeof request - got};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(CHANNEL, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            FileDescriptor received(fd);  // the first is the file; any other is closed
            if (!file)
                file = std::move(received);
        }
        got += size_t(n);
    }
    return true;
}

// Lets the address space grow by `megabytes` over what the loaded libraries already take, so the
// limit means the same whatever poppler's and Qt's own mappings weigh.
void limit_memory(unsigned long megabytes)
{
#ifdef BRINMOOR_ASAN
    // AddressSanitizer reserves terabytes of address space up front; only the clock limits it.
    (void)megabytes;
#else
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(megabytes) << 20);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
#endif
}

// CPU time is counted over the whole life of the process, so each file gets its allowance on top
// of what the earlier files used.
void limit_cpu(std::uint32_t seconds)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rlimit r{};
    getrlimit(RLIMIT_CPU, &r);
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? used + seconds : std::min<rlim_t>(r.rlim_max, used + seconds);
    setrlimit(RLIMIT_CPU, &r);
}

// poppler aborts when an allocation fails, which under the address-space limit is how a runaway file
// ends. Say so before dying; the frame is made in advance, as a signal handler cannot allocate.
QByteArray out_of_memory_frame;

void on_abort(int)
{
    if (errno == ENOMEM) {
        const ssize_t written = ::write(1, out_of_memory_frame.constData(), size_t(out_of_memory_frame.size()));
        (void)written;
    }
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
}

void prepare_out_of_memory_frame()
{
    const QByteArray message = QByteArrayLiteral("The PDF could not be read within the memory limit");
    const Frame frame{Kind::LAST_WORDS, std::uint32_t(message.size())};
    out_of_memory_frame = QByteArray(reinterpret_cast<const char*>(&frame), sizeof frame) + message;
    ::signal(SIGABRT, on_abort);
}

void read_pdf(FileDescriptor file, const Request& request)
{
    // poppler reads a file it opens itself through its own buffer; through a QIODevice it seeks and
    // reads in small pieces, at twice the cost.
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(file.get());
    first_poppler_message.clear();
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    file.close();  // poppler holds its own
    if (!document) {
        send_failure(first_poppler_message.isEmpty()
                         ? QStringLiteral("Damaged PDF file: not a PDF, or a truncated one")
                         : QStringLiteral("Damaged PDF file: not a PDF, or a truncated one (") + first_poppler_message +
                               QLatin1Char(')'));
        return;
    }
    // Asking a locked document for its pages crashes poppler.
    if (document->isLocked()) {
        send_failure(QStringLiteral("The PDF file is password-protected"));
        return;
    }
    const int pages = std::max(0, document->numPages());
    send_frame(Kind::PAGE_COUNT, std::uint32_t(pages));
    const int wanted = std::min<long long>(pages, request.max_pages);
    for (int i = 0; i < wanted; ++i) {
        const std::unique_ptr<Poppler::Page> page(document->page(i));
        const QString text = page ? page->text(QRectF()) : QString();
        const size_t bytes = size_t(text.size()) * sizeof(QChar);
        send_frame(Kind::PAGE, std::uint32_t(bytes), text.constData(), bytes);
    }
    send_frame(Kind::DONE, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    pid_t parent = 0;
    unsigned long memory_mb = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--parent") == 0)
            parent = pid_t(std::strtol(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--memory-mb") == 0)
            memory_mb = std::strtoul(argv[i + 1], nullptr, 10);
    }
    // Die with the marker thread that started us; if it is already gone, the signal never comes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent == 0 || getppid() != parent)
        return 1;

    Poppler::setDebugErrorFunction(collect_poppler_message, QVariant());
    // poppler-qt5 drops its global state (fonts found, encodings) whenever its last document closes,
    // and sets it up again for the next: one document open for good keeps it for every file.
    const std::unique_ptr<Poppler::Document> keeps_poppler_ready(Poppler::Document::loadFromData(tiny_pdf()));
    if (!keeps_poppler_ready) {
        // Then no file can be read: the marker hears it once, as a fault of the installation.
        const QByteArray message = QByteArrayLiteral("poppler cannot load a PDF");
        send_frame(Kind::LAST_WORDS, std::uint32_t(message.size()), message.constData(), size_t(message.size()));
        return 1;
    }
    prepare_out_of_memory_frame();
    limit_memory(memory_mb);
    send_frame(Kind::READY, pdf_helper::PROTOCOL);

    Request request{};
    FileDescriptor file;
    while (receive(request, file)) {
        if (!file) {
            send_failure(QStringLiteral("Cannot open the file: the marker sent no file"));
            continue;
        }
        limit_cpu(request.cpu_seconds);
        try {
            read_pdf(std::move(file), request);
        } catch (const std::bad_alloc&) {
            send_failure(QStringLiteral("The PDF could not be read within the memory limit"));
        } catch (const std::exception& e) {
            send_failure(QStringLiteral("The PDF could not be read: ") + QString::fromLocal8Bit(e.what()));
        }
    }
    return 0;
}
