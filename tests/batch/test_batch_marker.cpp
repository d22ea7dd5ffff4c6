#include "docx_builder.h"

#include "batch/batch_marker.h"
#include "grading/assignment_grader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sched.h>

#include <atomic>
#include <mutex>
#include <numeric>

using B = DocxBuilder;

class TestBatchMarker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void input_order_data();
    void input_order();
    void digests_of_the_files_marked_data();
    void digests_of_the_files_marked();
    void no_files();
    void stop_data();
    void stop();
    void usable_cpus_follow_the_affinity_data();
    void usable_cpus_follow_the_affinity();

private:
    QTemporaryDir dir_;
    QStringList files_;
    QVector<SubmissionInput> inputs_;
    QVector<GradingResult> expected_;
};

// Files of different kinds and sizes, so later files often finish before earlier ones.
void TestBatchMarker::initTestCase()
{
    for (int i = 0; i < 24; ++i) {
        const QString path = dir_.filePath(
            QStringLiteral("S%1.%2").arg(i).arg(i % 4 == 3 ? QStringLiteral("pdf") : QStringLiteral("docx")));
        if (i % 4 == 3) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(build_pdf({B::words(10 * i, QStringLiteral("word"))}));
        } else if (i % 4 == 2) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("broken");
        } else {
            const QString body = B::paragraph(B::run(B::words((24 - i) * 400), QStringLiteral("Times New Roman"), 24));
            QVERIFY(DocxBuilder().set_document(B::document(body)).write(path));
        }
        files_.append(path);
    }
    files_.append(dir_.filePath(QStringLiteral("missing.docx")));
    files_.append(dir_.filePath(QStringLiteral("notes.txt")));
    for (const QString& file : files_) {
        inputs_.append(SubmissionInput::of_file(file));
        expected_.append(AssignmentGrader(file, QStringLiteral("word")).analyze());
    }
}

void TestBatchMarker::input_order_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("one job") << 1;
    QTest::addRow("two jobs") << 2;
    QTest::addRow("eight jobs") << 8;
    QTest::addRow("more jobs than files") << 64;
}

void TestBatchMarker::input_order()
{
    QFETCH(int, jobs);
    QVector<int> indexes;
    QVector<GradingResult> results;
    mark_submissions(inputs_, default_scheme_with_rubric(QStringLiteral("word")), jobs,
                     [&](int index, const GradingResult& result) {
                         indexes.append(index);
                         results.append(result);
                     });
    QVector<int> in_order(files_.size());
    std::iota(in_order.begin(), in_order.end(), 0);
    QCOMPARE(indexes, in_order);
    for (int i = 0; i < files_.size(); ++i) {
        QCOMPARE(results.at(i).grade, expected_.at(i).grade);
        QCOMPARE(results.at(i).feedback, expected_.at(i).feedback);
        QCOMPARE(results.at(i).breakdown, expected_.at(i).breakdown);
    }
}

void TestBatchMarker::digests_of_the_files_marked_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("one job") << 1;
    QTest::addRow("eight jobs") << 8;
}

// mark_batch gives what mark_submissions gives, in order, each with its input and the digest of
// the file marked; a file that is not there has none.
void TestBatchMarker::digests_of_the_files_marked()
{
    QFETCH(int, jobs);
    QVector<int> indexes;
    MarkedBatch batch;
    mark_batch(inputs_, default_scheme_with_rubric(QStringLiteral("word")), jobs,
               [&](int index, const MarkedSubmission& marked) {
                   indexes.append(index);
                   batch.append(marked);
               });
    QCOMPARE(batch.size(), files_.size());
    for (int i = 0; i < files_.size(); ++i) {
        QCOMPARE(indexes.at(i), i);
        QCOMPARE(batch.at(i).input.path, files_.at(i));
        QCOMPARE(batch.at(i).result.grade, expected_.at(i).grade);
        QCOMPARE(batch.at(i).result.breakdown, expected_.at(i).breakdown);
        QFile file(files_.at(i));
        if (!file.open(QIODevice::ReadOnly)) {
            QVERIFY(!batch.at(i).file.known());
            continue;
        }
        const QByteArray bytes = file.readAll();
        QCOMPARE(batch.at(i).file.size, qint64(bytes.size()));
        QCOMPARE(batch.at(i).file.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
}

void TestBatchMarker::no_files()
{
    int calls = 0;
    mark_submissions({}, default_scheme(), 4, [&calls](int, const GradingResult&) { ++calls; });
    QCOMPARE(calls, 0);
}

void TestBatchMarker::stop_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("stop_after");  // deliveries before the stop; -1: stopped before the batch
    QTest::addRow("one job, stopped at once") << 1 << -1;
    QTest::addRow("one job, after three") << 1 << 3;
    QTest::addRow("eight jobs, stopped at once") << 8 << -1;
    QTest::addRow("eight jobs, after the first") << 8 << 1;
    QTest::addRow("eight jobs, after five") << 8 << 5;
    QTest::addRow("eight jobs, at the last") << 8 << 26;
}

// Once stopped, nothing more is delivered and no file is begun: each thread finishes at most the
// file it was reading. What was delivered is the batch's first files, in order and whole.
void TestBatchMarker::stop()
{
    QFETCH(int, jobs);
    QFETCH(int, stop_after);
    std::atomic<bool> stopped{stop_after < 0};
    QVector<int> indexes;
    std::mutex read_mutex;
    QVector<int> read;
    int read_when_stopped = -1;
    mark_batch(
        inputs_, default_scheme_with_rubric(QStringLiteral("word")), jobs,
        [&](int index, const MarkedSubmission& marked) {
            indexes.append(index);
            QCOMPARE(marked.result.grade, expected_.at(index).grade);
            if (indexes.size() == stop_after) {
                const std::lock_guard<std::mutex> lock(read_mutex);
                read_when_stopped = read.size();
                stopped = true;
            }
        },
        [&](int index, const QString&) {
            const std::lock_guard<std::mutex> lock(read_mutex);
            read.append(index);
        },
        [&] { return stopped.load(); });
    const int delivered = std::max(stop_after, 0);
    QVector<int> first(std::min(delivered, int(inputs_.size())));
    std::iota(first.begin(), first.end(), 0);
    QCOMPARE(indexes, first);
    if (stop_after < 0)
        QVERIFY(read.isEmpty());
    else if (stop_after < inputs_.size())
        QVERIFY2(read.size() <= read_when_stopped + jobs, qPrintable(QString::number(read.size())));
}

void TestBatchMarker::usable_cpus_follow_the_affinity_data()
{
    QTest::addColumn<int>("cpus");  // how many of the CPUs now allowed to keep, 0 for all
    QTest::addRow("one") << 1;
    QTest::addRow("two") << 2;
    QTest::addRow("all allowed") << 0;
}

// As under `taskset -c 0,1`: the mask of the calling thread, which the process's threads inherit.
// The command line's default --jobs and the window's threads.
void TestBatchMarker::usable_cpus_follow_the_affinity()
{
    QFETCH(int, cpus);
    cpu_set_t original;
    QCOMPARE(sched_getaffinity(0, sizeof original, &original), 0);
    const int allowed = CPU_COUNT(&original);
    if (cpus > allowed)
        QSKIP("fewer CPUs allowed than the case needs");
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < (cpus ? cpus : allowed); ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &narrowed);
            ++kept;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    const int counted = usable_cpu_count();
    QCOMPARE(sched_setaffinity(0, sizeof original, &original), 0);
    QCOMPARE(counted, cpus ? cpus : allowed);
    if (cpus == 1 && QThread::idealThreadCount() > 1)
        QVERIFY(counted < QThread::idealThreadCount());  // what the default used to be
}

QTEST_GUILESS_MAIN(TestBatchMarker)
#include "test_batch_marker.moc"
