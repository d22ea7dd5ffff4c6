#include "batch/intake.h"
#include "batch/result_store.h"
#include "lms/zip_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the lecturer's paths hold, as both front ends take them; and what of a batch is stored.
class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void paths_data()
    {
        QTest::addColumn<QStringList>("files");   // made under the folder; a trailing "/" makes a folder
        QTest::addColumn<QString>("given");       // relative to the folder
        QTest::addColumn<QStringList>("inputs");  // their paths, relative to the folder
        QTest::addColumn<int>("problem");
        const QStringList klass{
            QStringLiteral("S10.docx"),      QStringLiteral("s2.PDF"),          QStringLiteral("late/S1.docx"),
            QStringLiteral("late/.S5.docx"), QStringLiteral(".hidden/S3.docx"), QStringLiteral("~$S10.docx"),
            QStringLiteral("notes.txt"),     QStringLiteral("a/b/S007.pdf"),    QStringLiteral("a/S8.docx")};
        QTest::addRow("a file as it is") << QStringList{QStringLiteral("notes.txt")} << QStringLiteral("notes.txt")
                                         << QStringList{QStringLiteral("notes.txt")}
                                         << int(IntakeResult::Problem::None);
        QTest::addRow("a folder: files before sub-folders, natural order, hidden and owner files left out")
            << klass << QString()
            << QStringList{QStringLiteral("s2.PDF"), QStringLiteral("S10.docx"), QStringLiteral("a/S8.docx"),
                           QStringLiteral("a/b/S007.pdf"), QStringLiteral("late/S1.docx")}
            << int(IntakeResult::Problem::None);
        QTest::addRow("a sub-folder") << klass << QStringLiteral("a")
                                      << QStringList{QStringLiteral("a/S8.docx"), QStringLiteral("a/b/S007.pdf")}
                                      << int(IntakeResult::Problem::None);
        QTest::addRow("a folder without documents")
            << QStringList{QStringLiteral("empty/notes.txt")} << QStringLiteral("empty") << QStringList()
            << int(IntakeResult::Problem::Empty);
        QTest::addRow("nothing there") << QStringList() << QStringLiteral("S9.docx") << QStringList()
                                       << int(IntakeResult::Problem::NotFound);
        QTest::addRow("a missing zip") << QStringList() << QStringLiteral("class.zip") << QStringList()
                                       << int(IntakeResult::Problem::NotFound);
    }
    void paths()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, given);
        QFETCH(QStringList, inputs);
        QFETCH(int, problem);
        const QDir root(dir_->path());
        for (const QString& file : files) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(file)).path()));
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SubmissionIntake intake;
        const QString path = given.isEmpty() ? dir_->path() : root.filePath(given);
        const IntakeResult taken = intake.expand_inputs(path);
        QCOMPARE(int(taken.problem), problem);
        QCOMPARE(taken.error.isEmpty(), problem == int(IntakeResult::Problem::None));
        if (!taken.error.isEmpty())
            QVERIFY2(taken.error.contains(path), qPrintable(taken.error));
        QStringList got;
        for (const SubmissionInput& input : taken.inputs) {
            got.append(root.relativeFilePath(input.path));
            QCOMPARE(input.given, input.path);
            QCOMPARE(input.student, QFileInfo(input.path).completeBaseName());
            QCOMPARE(input.display, input.student);
            QCOMPARE(input.file_name, QFileInfo(input.path).fileName());
            QCOMPARE(input.origin.kind, LmsKind::None);
            QVERIFY(!input.from_zip());
        }
        QCOMPARE(got, inputs);
        QVERIFY(!taken.zip);
    }

    // A Moodle download: each file under the participant's id, named as handed in, its place in the
    // zip given; the zip's extracted files live as long as the intake.
    void moodle_zip()
    {
        const QString zip = QDir(dir_->path()).filePath(QStringLiteral("CS101 %1.zip"));
        QVERIFY(ZipFixture()
                    .add(QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/essay.docx"), "a")
                    .add(QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/notes.txt"), "n")
                    .add(QStringLiteral("Ben Okafor_1234568_assignsubmission_file/report.pdf"), "b")
                    .write(zip));
        QString extracted;
        {
            SubmissionIntake intake;
            const IntakeResult taken = intake.expand_inputs(zip);
            QCOMPARE(int(taken.problem), int(IntakeResult::Problem::None));
            QVERIFY(taken.zip);
            QCOMPARE(taken.zip_description, QStringLiteral("a Moodle submissions download (a folder per participant)"));
            QCOMPARE(taken.inputs.size(), 2);
            const SubmissionInput& anna = taken.inputs.at(0);
            QCOMPARE(anna.student, QStringLiteral("1234567"));
            QCOMPARE(anna.display, QStringLiteral("1234567 \u00B7 Anna M\u00fcller"));
            QCOMPARE(anna.file_name, QStringLiteral("essay.docx"));
            QCOMPARE(anna.file_type(), QStringLiteral(".docx"));
            QCOMPARE(anna.zip, zip);
            QCOMPARE(anna.given, zip + QStringLiteral("/Anna M\u00fcller_1234567_assignsubmission_file/essay.docx"));
            QCOMPARE(anna.origin.kind, LmsKind::Moodle);
            QCOMPARE(taken.inputs.at(1).student, QStringLiteral("1234568"));
            QStringList skipped;
            for (const SkippedEntry& entry : taken.skipped)
                skipped.append(entry.entry_name);
            QVERIFY(skipped.contains(QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/notes.txt")));
            extracted = anna.path;
            QVERIFY(QFile::exists(extracted));
            QCOMPARE(intake.zips().size(), size_t(1));
        }
        QVERIFY(!QFile::exists(extracted));
    }

    void zip_problems_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // empty: a zip with only a text file
        QTest::addColumn<int>("problem");
        QTest::addRow("not a zip") << QByteArray("not a zip at all") << int(IntakeResult::Problem::Unreadable);
        QTest::addRow("nothing to mark") << QByteArray() << int(IntakeResult::Problem::Empty);
    }
    void zip_problems()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, problem);
        const QString zip = QDir(dir_->path()).filePath(QStringLiteral("class.zip"));
        if (bytes.isEmpty()) {
            QVERIFY(ZipFixture().add(QStringLiteral("readme.txt"), "r").write(zip));
        } else {
            QFile f(zip);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        SubmissionIntake intake;
        const IntakeResult taken = intake.expand_inputs(zip);
        QVERIFY(taken.zip);
        QCOMPARE(int(taken.problem), problem);
        QVERIFY(!taken.error.isEmpty());
        QVERIFY(taken.inputs.isEmpty());
    }

    // A result the program could not produce for want of a part of itself says nothing of the
    // student's file: it is not stored, and that is no failure to store.
    void installation_failures_are_not_stored()
    {
        const TempDatabase db;
        MarkedSubmission marked{SubmissionInput::of_file(QStringLiteral("/c/S1.pdf")), GradingResult()};
        marked.result.course_code = QStringLiteral("CS101");
        marked.result.grade = 70;
        QCOMPARE(store_result(marked), QString());
        marked.result.outcome = GradingResult::Outcome::NotInstalled;
        marked.result.grade = 0;
        QVERIFY(!is_stored(marked.result));
        QCOMPARE(store_result(marked), QString());
        const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().grade, 70);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestIntake)
#include "test_intake.moc"
