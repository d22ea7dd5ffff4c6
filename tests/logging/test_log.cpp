/*
 * Checks that log_line writes a line's text as UTF-8 with one line feed after it, to whichever
 * stream set_log_stream was last given. Each test points the log at a temporary file, logs, points
 * it back at stdout and compares the file's bytes. The log's stream is shared state, so it has to
 * leave a file before that file closes.
 */
#include "logging/log.h"

#include <QTest>

#include <cstdio>
#include <memory>

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

QByteArray contents(std::FILE* file)
{
    // The log has just written to this stream, and C wants a flush or a reposition before the same
    // stream is read.
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, static_cast<int>(n));
    return bytes;
}

}  // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed check too, when the test returned before its own reset.
    void cleanup() { set_log_stream(stdout); }
    void line_data();
    void line();
    void lines_follow_each_other();
};

void TestLog::line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("plain") << QStringLiteral("Database initialized at: /tmp/x.db")
                           << QByteArray("Database initialized at: /tmp/x.db\n");
    QTest::addRow("empty line") << QString() << QByteArray("\n");
    QTest::addRow("UTF-8") << QStringLiteral("Logo error: Zo\u00eb \u0141ukasz \U0001F600")
                           << QByteArray("Logo error: Zo\xc3\xab \xc5\x81ukasz \xf0\x9f\x98\x80\n");
    QTest::addRow("line feed inside kept") << QStringLiteral("a\nb") << QByteArray("a\nb\n");
}

void TestLog::line()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    const File file(std::tmpfile());
    QVERIFY(file);
    set_log_stream(file.get());
    log_line(line);
    set_log_stream(stdout);
    QCOMPARE(contents(file.get()), bytes);
}

void TestLog::lines_follow_each_other()
{
    const File file(std::tmpfile());
    QVERIFY(file);
    set_log_stream(file.get());
    log_line(QStringLiteral("one"));
    log_line(QStringLiteral("two"));
    set_log_stream(stdout);
    log_line(QStringLiteral("not in the file"));
    QCOMPARE(contents(file.get()), QByteArray("one\ntwo\n"));
}

QTEST_APPLESS_MAIN(TestLog)
#include "test_log.moc"
