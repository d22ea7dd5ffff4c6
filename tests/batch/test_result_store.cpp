#include "docx_builder.h"

#include "batch/batch_marker.h"
#include "batch/result_store.h"
#include "support/temp_database.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using B = DocxBuilder;

namespace {

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 1");

// An essay of `words` words in Times New Roman 12: the more words, the higher its mark.
bool write_essay(const QString& path, int words)
{
    return DocxBuilder()
        .set_document(B::document(B::paragraph(B::run(B::words(words), QStringLiteral("Times New Roman"), 24))))
        .write(path);
}

MarkedSubmission stored_of(const QString& student)
{
    for (const StoredResult& stored : DatabaseManager::get_results(COURSE, ESSAY)) {
        if (stored.marked.input.student == student)
            return stored.marked;
    }
    return {};
}

}  // namespace

// Marking a stored class again: an identical file keeps what the lecturer decided, a changed one
// gets its new mark and goes back to be looked at, and nothing the lecturer wrote is lost.
class TestResultStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void marking_again_data();
    void marking_again();
    void results_without_a_digest_get_one();
    void only_the_file_that_counts_passes_through();

private:
    // Marks `files` of the folder and stores each as a run does; the outcome of each.
    QVector<StoreOutcome> mark_and_store(const QStringList& names);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TempDatabase> db_;
};

void TestResultStore::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TempDatabase>();
}

void TestResultStore::cleanup()
{
    db_.reset();
    dir_.reset();
}

QVector<StoreOutcome> TestResultStore::mark_and_store(const QStringList& names)
{
    QVector<SubmissionInput> inputs;
    for (const QString& name : names)
        inputs.append(SubmissionInput::of_file(dir_->filePath(name)));
    CountingStore counting(inputs);
    QVector<StoreOutcome> outcomes;
    mark_batch(inputs, default_scheme(), 2, [&](int, const MarkedSubmission& delivered) {
        MarkedSubmission marked = delivered;
        marked.result.course_code = COURSE;
        marked.result.assessment = ESSAY;
        if (counting.takes(marked))
            outcomes.append(store_marked(marked, ESSAY, default_scheme()));
    });
    return outcomes;
}

void TestResultStore::marking_again_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("kinds");  // of S1, S2 (and S3 when marked again)
    QTest::addRow("identical files") << "none"
                                     << QStringList{QStringLiteral("unchanged"), QStringLiteral("unchanged"),
                                                    QStringLiteral("unchanged")};
    QTest::addRow("S1 changed its file") << "S1"
                                         << QStringList{QStringLiteral("changed and reset"),
                                                        QStringLiteral("unchanged"), QStringLiteral("unchanged")};
    QTest::addRow("S2's file is gone") << "S2 gone"
                                       << QStringList{QStringLiteral("unchanged"), QStringLiteral("changed and reset"),
                                                      QStringLiteral("unchanged")};
    QTest::addRow("S3 not in the run") << "S3 left out"
                                       << QStringList{QStringLiteral("unchanged"), QStringLiteral("unchanged")};
}

void TestResultStore::marking_again()
{
    QFETCH(QString, change);
    QFETCH(QStringList, kinds);
    const QStringList names{QStringLiteral("S1.docx"), QStringLiteral("S2.docx"), QStringLiteral("S3.docx")};
    QVERIFY(write_essay(dir_->filePath(names.at(0)), 300));
    QVERIFY(write_essay(dir_->filePath(names.at(1)), 600));
    QVERIFY(write_essay(dir_->filePath(names.at(2)), 450));
    for (const StoreOutcome& outcome : mark_and_store(names)) {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.remark.kind, Remark::Kind::New);
    }
    // S1 adjusted and released, S2 commented, S3 commented and released.
    const int s1_machine = stored_of(QStringLiteral("S1")).result.grade;
    QVERIFY(
        DatabaseManager::adjust(COURSE, ESSAY, QStringLiteral("S1"), s1_machine + 10, QStringLiteral("oral")).done());
    QVERIFY(DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S2"), QStringLiteral("Cite more.")).done());
    QVERIFY(DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S3"), QStringLiteral("Fine.")).done());
    QVERIFY(DatabaseManager::release(COURSE, ESSAY, {QStringLiteral("S1"), QStringLiteral("S3")}).done());
    const QVector<StoredResult> before = DatabaseManager::get_results(COURSE, ESSAY);

    QStringList run = names;
    if (change == QLatin1String("S1"))
        QVERIFY(write_essay(dir_->filePath(names.at(0)), 650));
    else if (change == QLatin1String("S2 gone"))
        QVERIFY(QFile::remove(dir_->filePath(names.at(1))));
    else if (change == QLatin1String("S3 left out"))
        run.removeLast();
    const QVector<StoreOutcome> outcomes = mark_and_store(run);
    QStringList found;
    for (const StoreOutcome& outcome : outcomes) {
        QCOMPARE(outcome.error, QString());
        found.append(remark_name(outcome.remark.kind));
        // The run's exports take what is stored now.
        QCOMPARE(outcome.marked.review, stored_of(outcome.marked.input.student).review);
    }
    QCOMPARE(found, kinds);

    for (int i = 0; i < before.size(); ++i) {
        const MarkedSubmission& was = before.at(i).marked;
        const MarkedSubmission now = stored_of(was.input.student);
        const bool changed =
            (change == QLatin1String("S1") && i == 0) || (change == QLatin1String("S2 gone") && i == 1);
        // What the lecturer wrote is always kept.
        QCOMPARE(now.review.comment, was.review.comment);
        if (!changed) {
            QCOMPARE(now.review, was.review);
            QCOMPARE(now.result.grade, was.result.grade);
            QCOMPARE(now.file, was.file);
            continue;
        }
        QCOMPARE(now.review.state, Review::State::Marked);
        QVERIFY(!now.review.final_mark);
        QVERIFY(now.file != was.file);
    }
    if (change == QLatin1String("S1")) {
        const MarkedSubmission s1 = stored_of(QStringLiteral("S1"));
        QVERIFY(s1.result.grade > s1_machine);  // the new file's mark, more words
        QCOMPARE(final_grade(s1), s1.result.grade);
        // The adjustment is in the history, not lost.
        const QVector<HistoryEntry> history = DatabaseManager::history(COURSE, ESSAY, QStringLiteral("S1"));
        QCOMPARE(history.at(history.size() - 2).change.previous, QString::number(s1_machine + 10) +
                                                                     QStringLiteral(" (marked ") +
                                                                     QString::number(s1_machine) + QLatin1Char(')'));
        QVERIFY(history.at(history.size() - 2).change.reason.contains(QLatin1String("oral")));
        QCOMPARE(history.last().change.previous, QStringLiteral("Released"));
        QCOMPARE(history.last().change.next, QStringLiteral("Marked"));
    }
    if (change == QLatin1String("S2 gone")) {
        const MarkedSubmission s2 = stored_of(QStringLiteral("S2"));
        QVERIFY(!s2.result.marked());
        QCOMPARE(DatabaseManager::history(COURSE, ESSAY, QStringLiteral("S2")).last().change.next,
                 QStringLiteral("Marked"));
    }
}

// A result that comes without the digest of its file (as the window's worker gives them) is
// digested as it is stored, so the next identical file is still "unchanged".
void TestResultStore::results_without_a_digest_get_one()
{
    const QString path = dir_->filePath(QStringLiteral("S1.docx"));
    QVERIFY(write_essay(path, 500));
    MarkedSubmission marked = mark_one(SubmissionInput::of_file(path), default_scheme());
    marked.result.course_code = COURSE;
    const FileDigest digest = marked.file;
    QVERIFY(digest.known());
    marked.file = FileDigest();
    const StoreOutcome first = store_marked(marked, ESSAY, default_scheme());
    QCOMPARE(first.remark.kind, Remark::Kind::New);
    QCOMPARE(first.marked.file, digest);
    QCOMPARE(stored_of(QStringLiteral("S1")).file, digest);
    QCOMPARE(store_marked(marked, ESSAY, default_scheme()).remark.kind, Remark::Kind::Unchanged);
    // A result the program could not produce is never stored, and says so.
    marked.result.outcome = GradingResult::Outcome::NotInstalled;
    const StoreOutcome not_installed = store_marked(marked, ESSAY, default_scheme());
    QVERIFY(!not_installed.stored);
    QCOMPARE(not_installed.error, QString());
}

// Of a student's two files, only the one that counts reaches the database, so marking the same two
// again finds it unchanged instead of passing the other through and resetting the review.
void TestResultStore::only_the_file_that_counts_passes_through()
{
    const QString draft = dir_->filePath(QStringLiteral("S1.docx"));
    const QString later = dir_->filePath(QStringLiteral("S1.pdf"));
    QVERIFY(write_essay(draft, 200));
    QFile pdf(later);
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write(build_pdf({B::words(600)}));
    pdf.close();
    // The PDF was handed in last.
    QFile earlier(draft);
    QVERIFY(earlier.open(QIODevice::ReadWrite));
    QVERIFY(earlier.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    earlier.close();

    QVector<StoreOutcome> first = mark_and_store({QStringLiteral("S1.docx"), QStringLiteral("S1.pdf")});
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).marked.input.path, later);
    QCOMPARE(DatabaseManager::history(COURSE, ESSAY).size(), 1);
    QVERIFY(DatabaseManager::comment(COURSE, ESSAY, QStringLiteral("S1"), QStringLiteral("Good.")).done());

    const QVector<StoreOutcome> again = mark_and_store({QStringLiteral("S1.docx"), QStringLiteral("S1.pdf")});
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.at(0).remark.kind, Remark::Kind::Unchanged);
    QCOMPARE(stored_of(QStringLiteral("S1")).review.state, Review::State::Reviewed);
    QCOMPARE(reset_students_text({}), QString());
    QCOMPARE(reset_students_text({QStringLiteral("S1"), QStringLiteral("S4"), QStringLiteral("S9")}),
             QStringLiteral("3 students handed in a changed file; their adjusted or released marks need a new look: "
                            "S1, S4, S9"));
}

QTEST_GUILESS_MAIN(TestResultStore)
#include "test_result_store.moc"
