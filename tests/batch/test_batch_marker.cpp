#include "docx_builder.h"

#include "batch/batch_marker.h"
#include "grading/assignment_grader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

QTEST_GUILESS_MAIN(TestBatchMarker)
#include "test_batch_marker.moc"
