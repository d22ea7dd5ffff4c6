#include "reports/class_exports.h"
#include "reports/program_files.h"
#include "reports/receipt.h"
#include "submission/review_rules.h"

#include "paths/path_manager.h"
#include "pdf_probe.h"
#include "support/breakdown_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A student's marked submission; `path` is the submission's file.
MarkedSubmission member(const QString& student, int grade, const QString& course = QStringLiteral("CS101"),
                        const QString& path = QString())
{
    MarkedSubmission entry;
    entry.input = SubmissionInput::of_file(
        path.isEmpty() ? QStringLiteral("/submissions/") + student + QStringLiteral(".docx") : path);
    entry.input.student = student;
    entry.input.display = student;
    entry.result.course_code = course;
    entry.result.grade = grade;
    entry.result.breakdown = {
        ::entry(QStringLiteral("Content"), QString::number(grade), QStringLiteral("Rubric match"))};
    return entry;
}

QString run_text(const PdfProbe& pdf, const QString& prefix)
{
    const PdfProbe::Run* run = pdf.find(prefix);
    return run ? run->text : QString();
}

QStringList pdf_files(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

}  // namespace

Q_DECLARE_METATYPE(MarkedBatch)

class TestClassExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PathManager::set_asset_dir(no_assets_.path()); }
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }

    // Each receipt stands over the whole batch: equal grades share the better position.
    void receipts_rank_over_the_batch_data()
    {
        QTest::addColumn<MarkedBatch>("batch");
        QTest::addColumn<QString>("student");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("level");
        const MarkedBatch batch = {member(QStringLiteral("S1"), 90), member(QStringLiteral("S2"), 85),
                                   member(QStringLiteral("S3"), 85), member(QStringLiteral("S4"), 70),
                                   member(QStringLiteral("S5"), 49)};
        QTest::addRow("top") << batch << "S1"
                             << "1 of 5"
                             << "Level 1 (Distinction)";
        QTest::addRow("tie, first") << batch << "S2"
                                    << "2 of 5"
                                    << "Level 1 (Distinction)";
        QTest::addRow("tie, second") << batch << "S3"
                                     << "2 of 5"
                                     << "Level 1 (Distinction)";
        QTest::addRow("70 is a pass") << batch << "S4"
                                      << "4 of 5"
                                      << "Level 2 (Credit/Pass)";
        QTest::addRow("below 50") << batch << "S5"
                                  << "5 of 5"
                                  << "Level 3 (Below Standard)";
        QTest::addRow("class of one") << MarkedBatch{member(QStringLiteral("S9"), 50)} << "S9"
                                      << "1 of 1"
                                      << "Level 2 (Credit/Pass)";
    }
    void receipts_rank_over_the_batch()
    {
        QFETCH(MarkedBatch, batch);
        QFETCH(QString, student);
        QFETCH(QString, position);
        QFETCH(QString, level);
        QTemporaryDir out;
        QCOMPARE(write_class_receipts(out.path(), QStringLiteral("Dr. Ada"), batch).size(), 0);
        QCOMPARE(pdf_files(out.path()).size(), batch.size());
        const PdfProbe pdf(QDir(out.path()).filePath(student + QLatin1String(".pdf")));
        QVERIFY(pdf.loaded());
        QCOMPARE(run_text(pdf, QStringLiteral("Student Number: ")), QStringLiteral("Student Number: ") + student);
        QCOMPARE(run_text(pdf, QStringLiteral("Class Position: ")), QStringLiteral("Class Position: ") + position);
        QCOMPARE(run_text(pdf, QStringLiteral("Achievement: ")), QStringLiteral("Achievement: ") + level);
        QCOMPARE(run_text(pdf, QStringLiteral("Lecturer: ")), QStringLiteral("Lecturer: Dr. Ada"));
    }

    void each_receipt_keeps_its_course()
    {
        QTemporaryDir out;
        const MarkedBatch batch = {member(QStringLiteral("S1"), 60, QStringLiteral("CS101")),
                                   member(QStringLiteral("S2"), 60, QStringLiteral("MA202"))};
        QVERIFY(write_class_receipts(out.path(), QString(), batch).isEmpty());
        const PdfProbe second(QDir(out.path()).filePath(QStringLiteral("S2.pdf")));
        QCOMPARE(run_text(second, QStringLiteral("Course Code: ")), QStringLiteral("Course Code: MA202"));
    }

    void missing_folder_is_created()
    {
        QTemporaryDir out;
        const QString folder = QDir(out.path()).filePath(QStringLiteral("receipts/2026"));
        QVERIFY(write_class_receipts(folder, QString(), {member(QStringLiteral("S1"), 80)}).isEmpty());
        QCOMPARE(pdf_files(folder), QStringList{QStringLiteral("S1.pdf")});
    }

    void folder_in_the_way_is_refused()
    {
        QTemporaryDir out;
        const QString folder = QDir(out.path()).filePath(QStringLiteral("receipts"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        try {
            write_class_receipts(folder, QString(), {member(QStringLiteral("S1"), 80)});
        } catch (const ReceiptFolderError& failure) {
            error = failure.text;
        }
        QCOMPARE(error, QStringLiteral("cannot create the folder '%1'").arg(folder));
        QVERIFY(QFileInfo(folder).isFile());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("receipts")});
    }

    // A receipt that cannot be written is reported with its student; the rest are still written.
    void failures_are_collected_with_their_reasons()
    {
        QTemporaryDir out;
        const MarkedBatch batch = {member(QStringLiteral("S1"), 80), member(QStringLiteral("no/such"), 70),
                                   member(QStringLiteral("S3"), 60)};
        const QVector<ReceiptFailure> failures = write_class_receipts(out.path(), QString(), batch);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().student, QStringLiteral("no/such"));
        const QString path = QDir(out.path()).filePath(QStringLiteral("no/such.pdf"));
        QVERIFY2(failures.first().reason.startsWith(QStringLiteral("Could not write '%1': ").arg(path)),
                 qPrintable(failures.first().reason));
        QCOMPARE(pdf_files(out.path()), QStringList({QStringLiteral("S1.pdf"), QStringLiteral("S3.pdf")}));
        // The failed one still counts in the class.
        const PdfProbe third(QDir(out.path()).filePath(QStringLiteral("S3.pdf")));
        QCOMPARE(run_text(third, QStringLiteral("Class Position: ")), QStringLiteral("Class Position: 3 of 3"));
    }

    // A receipt never replaces a file it is told to keep, however that file is reached.
    void kept_files_are_never_replaced_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("same path") << "same";
        QTest::addRow("path with a dot segment") << "dotted";
        QTest::addRow("symbolic link to the submission") << "symlink";
        QTest::addRow("hard link to the submission") << "hardlink";
    }
    void kept_files_are_never_replaced()
    {
        QFETCH(QString, how);
        QTemporaryDir out;
        QTemporaryDir elsewhere;
        const QString receipt = QDir(out.path()).filePath(QStringLiteral("S2.pdf"));
        QString submission = receipt;
        QString kept = receipt;
        if (how == QLatin1String("dotted")) {
            kept = out.path() + QStringLiteral("/./S2.pdf");
        } else if (how == QLatin1String("symlink") || how == QLatin1String("hardlink")) {
            // The submission lives elsewhere; the folder holds another name for it.
            submission = QDir(elsewhere.path()).filePath(QStringLiteral("work.pdf"));
            kept = submission;
        }
        {
            QFile file(submission);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("submitted");
        }
        if (how == QLatin1String("symlink"))
            QVERIFY(QFile::link(submission, receipt));
        if (how == QLatin1String("hardlink"))
            QCOMPARE(::link(QFile::encodeName(submission).constData(), QFile::encodeName(receipt).constData()), 0);

        const QVector<ReceiptFailure> failures = write_class_receipts(
            out.path(), QString(),
            {member(QStringLiteral("S1"), 80), member(QStringLiteral("S2"), 70, QStringLiteral("CS101"), kept)});
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().student, QStringLiteral("S2"));
        QCOMPARE(failures.first().file, receipt);
        QCOMPARE(failures.first().reason,
                 QStringLiteral("it would replace the submission '") + receipt + QStringLiteral("'"));
        QFile file(submission);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("submitted"));
        QVERIFY(QFileInfo(QDir(out.path()).filePath(QStringLiteral("S1.pdf"))).size() > 0);
    }

    // One receipt per student, the counting file's (the last), placed among the marked students
    // only; a file that could not be marked gets a receipt saying so, with no grade or position.
    void one_receipt_per_student()
    {
        MarkedSubmission broken = member(QStringLiteral("S9"), 0);
        broken.result.outcome = GradingResult::Outcome::NotMarked;
        broken.result.breakdown = {BreakdownEntry::failure(QStringLiteral("Not a zip archive"))};
        const MarkedBatch batch = {member(QStringLiteral("S7"), 80), member(QStringLiteral("S1"), 70),
                                   member(QStringLiteral("S7"), 60), broken, member(QStringLiteral("S7"), 30)};
        QCOMPARE(class_grades(batch), (QVector<int>{30, 70}));
        QTemporaryDir out;
        QVERIFY(write_class_receipts(out.path(), QString(), batch).isEmpty());
        QCOMPARE(pdf_files(out.path()),
                 (QStringList{QStringLiteral("S1.pdf"), QStringLiteral("S7.pdf"), QStringLiteral("S9.pdf")}));
        const PdfProbe s7(QDir(out.path()).filePath(QStringLiteral("S7.pdf")));
        QCOMPARE(run_text(s7, QStringLiteral("Overall Grade: ")), QStringLiteral("Overall Grade: 30 / 100"));
        QCOMPARE(run_text(s7, QStringLiteral("Class Position: ")), QStringLiteral("Class Position: 2 of 2"));
        const PdfProbe s1(QDir(out.path()).filePath(QStringLiteral("S1.pdf")));
        QCOMPARE(run_text(s1, QStringLiteral("Class Position: ")), QStringLiteral("Class Position: 1 of 2"));
        const PdfProbe s9(QDir(out.path()).filePath(QStringLiteral("S9.pdf")));
        QCOMPARE(run_text(s9, QStringLiteral("Not marked: ")), QStringLiteral("Not marked: Not a zip archive"));
        QCOMPARE(run_text(s9, QStringLiteral("Overall Grade: ")), QString());
        QCOMPARE(run_text(s9, QStringLiteral("Class Position: ")), QString());
        QCOMPARE(run_text(s9, QStringLiteral("Achievement: ")), QString());
        // Its row has no mark either: no 0 anywhere on the page.
        QVERIFY(s9.texts().contains(QStringLiteral("Not marked")));
        QVERIFY(!s9.texts().contains(QStringLiteral("0")));
        QVERIFY(is_receipt_file(QDir(out.path()).filePath(QStringLiteral("S9.pdf"))));
    }

    // A document at a receipt's name that this program did not write is never replaced, whether
    // or not it is one of the batch's submissions; an earlier receipt is.
    void receipts_never_replace_documents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("a PDF of someone else's") << QStringLiteral("S1.pdf") << QByteArray("%PDF-1.4 work") << false;
        QTest::addRow("an earlier receipt") << QStringLiteral("S1.pdf") << QByteArray() << true;
        QTest::addRow("no file there") << QString() << QByteArray() << true;
    }
    void receipts_never_replace_documents()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, replaced);
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("S1.pdf"));
        if (!name.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.isEmpty()
                           ? render_receipt(QStringLiteral("S1"), 10, {}, QString(), QString(), QString(), QString())
                           : content);
        }
        const QVector<ReceiptFailure> failures =
            write_class_receipts(out.path(), QString(), {member(QStringLiteral("S1"), 80)});
        QCOMPARE(failures.isEmpty(), replaced);
        const PdfProbe pdf(path);
        QCOMPARE(run_text(pdf, QStringLiteral("Overall Grade: ")),
                 replaced ? QStringLiteral("Overall Grade: 80 / 100") : QString());
        if (!replaced) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    // One row per student, the counting file's, in order of first files; no mark for a file that
    // could not be marked.
    void grade_sheet_rows_one_per_student()
    {
        MarkedSubmission broken = member(QStringLiteral("S3"), 0);
        broken.result.outcome = GradingResult::Outcome::Unsupported;
        const MarkedBatch batch = {member(QStringLiteral("S2"), 85), member(QStringLiteral("S1"), 90),
                                   member(QStringLiteral("S2"), 40), broken};
        const QVector<GradeSheetRow> rows = class_grade_sheet_rows(batch);
        QCOMPARE(rows.size(), 3);
        const QStringList students = {rows[0].student, rows[1].student, rows[2].student};
        QCOMPARE(students, QStringList({QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("S3")}));
        QCOMPARE(rows[0].grade, std::optional<int>(40));
        QCOMPARE(rows[1].grade, std::optional<int>(90));
        QCOMPARE(rows[2].grade, std::optional<int>());
        QCOMPARE(grade_sheet(rows), QByteArray("Student,Marks\r\nS2,40\r\nS1,90\r\nS3,\r\n"));
        QCOMPARE(class_grade_sheet_rows({}).size(), 0);
    }

    void grade_sheet_is_saved()
    {
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("grades.csv"));
        save_class_grade_sheet(path, {member(QStringLiteral("Smith, J"), 85), member(QStringLiteral("S1"), 90)});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Student,Marks\r\n\"Smith, J\",85\r\nS1,90\r\n"));

        const QString missing = QDir(out.path()).filePath(QStringLiteral("no/grades.csv"));
        QString error;
        try {
            save_class_grade_sheet(missing, {member(QStringLiteral("S1"), 90)});
        } catch (const GradeSheetError& failure) {
            error = failure.text;
        }
        QVERIFY2(error.startsWith(QStringLiteral("Could not write '%1': ").arg(missing)), qPrintable(error));
    }

    // The lecturer's final marks are what every export gives: the grade sheet's mark, the receipt's
    // grade, position and level, with the adjustment as its own row.
    void exports_take_the_final_marks()
    {
        MarkedSubmission adjusted = member(QStringLiteral("S2"), 60);
        adjusted.review.final_mark = 95;
        adjusted.review.reason = QStringLiteral("Oral defence");
        adjusted.review.state = Review::State::Reviewed;
        const MarkedBatch batch = {member(QStringLiteral("S1"), 90), adjusted, member(QStringLiteral("S3"), 70)};
        QCOMPARE(grade_sheet(class_grade_sheet_rows(batch)),
                 QByteArray("Student,Marks\r\nS1,90\r\nS2,95\r\nS3,70\r\n"));
        QCOMPARE(class_grades(batch), (QVector<int>{90, 95, 70}));

        QTemporaryDir out;
        QCOMPARE(write_class_receipts(out.path(), QStringLiteral("Dr. A"), batch).size(), 0);
        const PdfProbe s2(QDir(out.path()).filePath(QStringLiteral("S2.pdf")));
        QCOMPARE(run_text(s2, QStringLiteral("Overall Grade")), QStringLiteral("Overall Grade: 95 / 100"));
        QCOMPARE(run_text(s2, QStringLiteral("Class Position")), QStringLiteral("Class Position: 1 of 3"));
        QCOMPARE(run_text(s2, QStringLiteral("Achievement")), QStringLiteral("Achievement: Level 1 (Distinction)"));
        QVERIFY(s2.find(QStringLiteral("Lecturer adjustment")));
        QVERIFY(s2.find(QStringLiteral("+35")));
        QVERIFY(s2.find(QStringLiteral("Oral defence")));
        const PdfProbe s1(QDir(out.path()).filePath(QStringLiteral("S1.pdf")));
        QCOMPARE(run_text(s1, QStringLiteral("Class Position")), QStringLiteral("Class Position: 2 of 3"));
        QVERIFY(!s1.find(QStringLiteral("Lecturer adjustment")));
    }

    void workflow_leaves_out_what_is_not_released_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("include_unreleased");
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QStringList>("receipts");
        QTest::addColumn<QStringList>("provisional");
        QTest::addRow("off: everything, nothing provisional")
            << false << false << QByteArray("Student,Marks\r\nS1,90\r\nS2,60\r\nS3,\r\n")
            << QStringList{QStringLiteral("S1.pdf"), QStringLiteral("S2.pdf"), QStringLiteral("S3.pdf")}
            << QStringList();
        QTest::addRow("on: the released only") << true << false << QByteArray("Student,Marks\r\nS1,90\r\n")
                                               << QStringList{QStringLiteral("S1.pdf")} << QStringList();
        QTest::addRow("on, unreleased too: provisional")
            << true << true << QByteArray("Student,Marks\r\nS1,90\r\nS2,60\r\nS3,\r\n")
            << QStringList{QStringLiteral("S1.pdf"), QStringLiteral("S2.pdf"), QStringLiteral("S3.pdf")}
            << QStringList{QStringLiteral("S2.pdf"), QStringLiteral("S3.pdf")};
    }
    // With the workflow on, a result leaves only released, or as provisional when asked for; the
    // positions stay those over the whole class.
    void workflow_leaves_out_what_is_not_released()
    {
        QFETCH(bool, on);
        QFETCH(bool, include_unreleased);
        QFETCH(QByteArray, sheet);
        QFETCH(QStringList, receipts);
        QFETCH(QStringList, provisional);
        MarkedSubmission released = member(QStringLiteral("S1"), 90);
        released.review.state = Review::State::Released;
        MarkedSubmission reviewed = member(QStringLiteral("S2"), 60);
        reviewed.review.state = Review::State::Reviewed;
        MarkedSubmission broken = member(QStringLiteral("S3"), 0);
        broken.result.outcome = GradingResult::Outcome::NotMarked;
        broken.result.breakdown = {BreakdownEntry::failure(QStringLiteral("damaged"))};
        const MarkedBatch batch = {released, reviewed, broken, member(QStringLiteral("S4"), 95)};
        const MarkedBatch marked_three = batch.mid(0, 3);
        const ExportWorkflow workflow{on, include_unreleased};

        QCOMPARE(grade_sheet(class_grade_sheet_rows(marked_three, workflow)), sheet);
        QTemporaryDir out;
        QCOMPARE(write_class_receipts(out.path(), QStringLiteral("Dr. A"), batch, workflow).size(), 0);
        QStringList written = pdf_files(out.path());
        written.removeAll(QStringLiteral("S4.pdf"));  // Marked: as S2
        QCOMPARE(written, receipts);
        for (const QString& name : written) {
            const PdfProbe pdf(QDir(out.path()).filePath(name));
            QCOMPARE(bool(pdf.find(QStringLiteral("Provisional Assessment & Grading Receipt"))),
                     provisional.contains(name));
        }
        const PdfProbe s1(QDir(out.path()).filePath(QStringLiteral("S1.pdf")));
        QCOMPARE(run_text(s1, QStringLiteral("Class Position")), QStringLiteral("Class Position: 2 of 3"));
    }

private:
    QTemporaryDir no_assets_;
};

QTEST_GUILESS_MAIN(TestClassExports)
#include "test_class_exports.moc"
