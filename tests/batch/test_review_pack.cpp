#include "batch/return_pack.h"
#include "grading/student_feedback.h"
#include "importer_checker.h"
#include "lms/moodle_pack.h"
#include "lms/submission_name.h"
#include "paths/path_manager.h"
#include "reports/pdf_probe.h"
#include "support/breakdown_entries.h"
#include "zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A marked file of a Moodle download, lost 15 points on its typeface.
MarkedSubmission from_moodle(const QString& name, const QString& id, int grade)
{
    MarkedSubmission m;
    m.input.origin =
        *parse_moodle_entry(name + QLatin1Char('_') + id + QStringLiteral("_assignsubmission_file/essay.docx"));
    m.input.path = QStringLiteral("/extracted/") + id + QStringLiteral("/essay.docx");
    m.input.zip = QStringLiteral("download.zip");
    m.input.given = QStringLiteral("download.zip/") + m.input.origin.entry_name;
    m.input.student = student_key(m.input.origin);
    m.input.display = display_text(m.input.origin);
    m.input.file_name = QStringLiteral("essay.docx");
    m.result.course_code = QStringLiteral("CS101");
    m.result.grade = grade;
    m.result.breakdown = {entry(QStringLiteral("Font Name"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts.")),
                          entry(QStringLiteral("Content"), QString::number(grade) + QStringLiteral("/85"),
                                QStringLiteral("Rubric match"))};
    return m;
}

// Anna: adjusted to 88 and commented, released. Jean: commented, reviewed. Zoë: released as marked.
MarkedBatch the_class()
{
    MarkedSubmission anna = from_moodle(QStringLiteral("Anna Müller"), QStringLiteral("1234567"), 70);
    anna.review.final_mark = 88;
    anna.review.reason = QStringLiteral("Oral defence");
    anna.review.comment = QStringLiteral("A thoughtful essay.\n\nWatch the typeface.");
    anna.review.state = Review::State::Released;
    MarkedSubmission jean = from_moodle(QStringLiteral("Jean Luc ONeil"), QStringLiteral("1234568"), 62);
    jean.review.comment = QStringLiteral("Come and see me.");
    jean.review.state = Review::State::Reviewed;
    MarkedSubmission zoe = from_moodle(QStringLiteral("Zoë Ünal"), QStringLiteral("1234570"), 55);
    zoe.review.state = Review::State::Released;
    return {anna, jean, zoe};
}

// The receipt the zip holds for a participant, read back.
QString receipt_text(const ZipContent& zip, const QString& id, const QString& folder)
{
    for (int i = 0; i < zip.names.size(); ++i) {
        if (!zip.names.at(i).contains(QLatin1Char('_') + id + QLatin1Char('_')))
            continue;
        const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".pdf");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(zip.contents.at(i));
        file.close();
        return PdfProbe(path).texts().join(QLatin1Char(' '));
    }
    return QString();
}

}  // namespace

// A Moodle return pack of reviewed results: the final mark and the lecturer's comment before what
// lost marks, through Moodle's importer; with the workflow on, the released results only, or the
// others as provisional when asked for.
class TestReviewPack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PathManager::set_asset_dir(no_assets_.path()); }
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }

    void pack_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("include_unreleased");
        QTest::addColumn<QStringList>("graded");
        QTest::addColumn<QStringList>("not_released");
        QTest::addRow("workflow off") << false << false
                                      << QStringList{QStringLiteral("1234567"), QStringLiteral("1234568"),
                                                     QStringLiteral("1234570")}
                                      << QStringList();
        QTest::addRow("released only") << true << false
                                       << QStringList{QStringLiteral("1234567"), QStringLiteral("1234570")}
                                       << QStringList{QStringLiteral("1234568")};
        QTest::addRow("unreleased too") << true << true
                                        << QStringList{QStringLiteral("1234567"), QStringLiteral("1234568"),
                                                       QStringLiteral("1234570")}
                                        << QStringList();
    }
    void pack()
    {
        QFETCH(bool, on);
        QFETCH(bool, include_unreleased);
        QFETCH(QStringList, graded);
        QFETCH(QStringList, not_released);
        const MarkedBatch batch = the_class();
        QTemporaryDir out;
        ReturnPackRequest request;
        request.kind = LmsKind::Moodle;
        request.folder = out.filePath(QStringLiteral("pack"));
        request.lecturer = QStringLiteral("Dr. A");
        request.moodle.include_feedback = true;
        request.workflow = {on, include_unreleased};
        const ReturnPackReport report = write_return_pack(request, batch);
        QCOMPARE(report.error, QString());
        QCOMPARE(report.not_released, not_released);

        QFile sheet(request.folder + QLatin1Char('/') + moodle::WORKSHEET_FILE);
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const MoodleImport read = moodle_import(sheet.readAll());
        QCOMPARE(read.error, QString());
        QStringList ids = read.rows.keys();
        ids.sort();
        QCOMPARE(ids, graded);
        // The final mark, and the comment first in the feedback, then what lost marks.
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("88.00"));
        const QString lost = student_feedback(batch.at(0).result);
        QVERIFY(!lost.isEmpty());
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.feedback),
                 moodle::feedback_html(QStringLiteral("A thoughtful essay.\n\nWatch the typeface.\n\n") + lost));
        QCOMPARE(read.cell(QStringLiteral("1234570"), read.grade), QStringLiteral("55.00"));
        QCOMPARE(read.cell(QStringLiteral("1234570"), read.feedback),
                 moodle::feedback_html(student_feedback(batch.at(2).result)));
        if (graded.contains(QStringLiteral("1234568")))
            QVERIFY(read.cell(QStringLiteral("1234568"), read.feedback).startsWith(QStringLiteral("Come and see me.")));

        // One receipt per student that goes back; provisional only for one not released.
        const ZipContent zip = read_zip(request.folder + QLatin1Char('/') + moodle::FEEDBACK_ZIP_FILE);
        QCOMPARE(zip.names.size(), graded.size());
        const QString anna = receipt_text(zip, QStringLiteral("1234567"), out.path());
        QVERIFY(anna.contains(QStringLiteral("Overall Grade: 88 / 100")));
        QVERIFY(anna.contains(QStringLiteral("Lecturer adjustment")));
        QVERIFY(anna.contains(QStringLiteral("Comment from your lecturer:")));
        QVERIFY(anna.contains(QStringLiteral("Official Assessment & Grading Receipt")));
        // Positions among the whole class of the download, whatever goes back.
        QVERIFY(anna.contains(QStringLiteral("Class Position: 1 of 3")));
        const QString zoe = receipt_text(zip, QStringLiteral("1234570"), out.path());
        QVERIFY(zoe.contains(QStringLiteral("Class Position: 3 of 3")));
        if (graded.contains(QStringLiteral("1234568")))
            QCOMPARE(receipt_text(zip, QStringLiteral("1234568"), out.path())
                         .contains(QStringLiteral("Provisional Assessment & Grading Receipt")),
                     on);
    }

    // With none released, nothing is written, and the lecturer is told why.
    void nothing_released()
    {
        MarkedBatch batch = the_class();
        for (MarkedSubmission& m : batch)
            m.review.state = Review::State::Reviewed;
        QTemporaryDir out;
        ReturnPackRequest request;
        request.kind = LmsKind::Moodle;
        request.folder = out.filePath(QStringLiteral("pack"));
        request.lecturer = QStringLiteral("Dr. A");
        request.workflow = {true, false};
        const ReturnPackReport report = write_return_pack(request, batch);
        QCOMPARE(report.error, QStringLiteral("None of the results from the Moodle download is released: release "
                                              "them first, or include those not released"));
        QVERIFY(!QFile::exists(request.folder));
    }

private:
    QTemporaryDir no_assets_;
};

QTEST_GUILESS_MAIN(TestReviewPack)
#include "test_review_pack.moc"
