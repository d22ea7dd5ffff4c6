#include "io/file_descriptor.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Both ends of a new pipe, as plain numbers.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe new_pipe()
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        qFatal("no pipe");
    return {fds[0], fds[1]};
}

}  // namespace

// The one owner of a descriptor: each closed once, by whoever holds it last.
class TestFileDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void closed_with_its_owner();
    void moves_hand_it_on();
    void released_stays_open();
    void close_says_whether_it_worked();
};

void TestFileDescriptor::closed_with_its_owner()
{
    const Pipe p = new_pipe();
    {
        const FileDescriptor r(p.read);
        const FileDescriptor w(p.write);
        QVERIFY(r);
        QCOMPARE(r.get(), p.read);
    }
    QVERIFY(!is_open(p.read));
    QVERIFY(!is_open(p.write));
    QVERIFY(!FileDescriptor());
}

void TestFileDescriptor::moves_hand_it_on()
{
    const Pipe p = new_pipe();
    FileDescriptor first(p.read);
    FileDescriptor second(p.write);
    {
        FileDescriptor moved(std::move(first));
        QVERIFY(!first);
        QCOMPARE(moved.get(), p.read);
        // Taking another closes the one held.
        moved = std::move(second);
        QVERIFY(!second);
        QVERIFY(!is_open(p.read));
        QVERIFY(is_open(p.write));
    }
    QVERIFY(!is_open(p.write));
}

void TestFileDescriptor::released_stays_open()
{
    const Pipe p = new_pipe();
    const FileDescriptor w(p.write);
    int fd = -1;
    {
        FileDescriptor r(p.read);
        fd = r.release();
        QVERIFY(!r);
    }
    QCOMPARE(fd, p.read);
    QVERIFY(is_open(fd));
    ::close(fd);
}

void TestFileDescriptor::close_says_whether_it_worked()
{
    const Pipe p = new_pipe();
    const FileDescriptor w(p.write);
    FileDescriptor r(p.read);
    QVERIFY(r.close());
    QVERIFY(!r);
    QVERIFY(!is_open(p.read));
    QVERIFY(r.close());  // nothing left to close
    // A number closed behind the owner's back: the failure is reported, not hidden.
    FileDescriptor stale(::dup(p.write));
    QVERIFY(stale);
    ::close(stale.get());
    QVERIFY(!stale.close());
    QCOMPARE(errno, EBADF);
}

QTEST_GUILESS_MAIN(TestFileDescriptor)
#include "test_file_descriptor.moc"
