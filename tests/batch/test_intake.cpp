#include "batch/intake.h"
#include "batch/result_store.h"
#include "io/file_name_codec.h"
#include "lms/zip_fixture.h"
#include "pdf_builder.h"
#include "reports/receipt.h"
#include "support/file_size_limit.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

// Names in the tables write a byte that is not UTF-8 as "{81}"; the intake sees it as the lone
// surrogate the lossless file names make of it.
QByteArray name_bytes(const QString& name)
{
    QByteArray out;
    const QRegularExpression byte(QStringLiteral("\\{([0-9A-F]{2})\\}"));
    int from = 0;
    for (QRegularExpressionMatchIterator it = byte.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += name.mid(from, m.capturedStart() - from).toUtf8();
        out += char(m.captured(1).toInt(nullptr, 16));
        from = m.capturedEnd();
    }
    return out + name.mid(from).toUtf8();
}

QString in_notation(const QString& decoded)
{
    QString out;
    for (const QChar c : decoded) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            out += QStringLiteral("{") + QString::number(c.unicode() - 0xDC00, 16).toUpper() + QStringLiteral("}");
        else
            out += c;
    }
    return out;
}

const QByteArray PLAIN_INFO = "<< /Producer (Haru Free PDF Library 2.3.0) >>";

}  // namespace

// What the lecturer's paths hold, as both front ends take them; and what of a batch is stored.
class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { use_lossless_file_names(); }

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

    // Who each file belongs to, over one call or several: files of one student are marked; files
    // of two students under one key are refused together, and what an earlier call gave of them
    // is withdrawn.
    void students_data()
    {
        QTest::addColumn<QStringList>("files");      // "{zip}.zip/{entry}" goes into a zip
        QTest::addColumn<QStringList>("given");      // one call each; "" is the whole folder
        QTest::addColumn<QStringList>("marked");     // "key <- file" left to mark, in order
        QTest::addColumn<QStringList>("refused");    // "key: held | refused"
        QTest::addColumn<QStringList>("withdrawn");  // what earlier calls gave and a later one refused
        const QString anna = QStringLiteral("moodle.zip/Anna M\u00fcller_1234567_assignsubmission_file/");
        const QStringList none;

        // Names that are not UTF-8: what unzip makes of Müller and Möller from the old DOS code page.
        QTest::addRow("bytes that are not UTF-8 stay apart")
            << QStringList{QStringLiteral("M{81}ller.docx"), QStringLiteral("M{94}ller.docx")} << QStringList{QString()}
            << QStringList{QStringLiteral("M%81ller <- M{81}ller.docx"), QStringLiteral("M%94ller <- M{94}ller.docx")}
            << none << none;
        QTest::addRow("a written-out byte meets a typed name")
            << QStringList{QStringLiteral("M{81}ller.docx"), QStringLiteral("M%81ller.docx"), QStringLiteral("S1.docx")}
            << QStringList{QString()} << QStringList{QStringLiteral("S1 <- S1.docx")}
            << QStringList{QStringLiteral("M%81ller: M%81ller.docx | M{81}ller.docx")} << none;
        QTest::addRow("two bytes and one")
            << QStringList{QStringLiteral("S{E4}{B8}.docx"), QStringLiteral("S{E4}.docx")} << QStringList{QString()}
            << QStringList{QStringLiteral("S%E4 <- S{E4}.docx"), QStringLiteral("S%E4%B8 <- S{E4}{B8}.docx")} << none
            << none;

        // Unicode's two ways of writing one name.
        QTest::addRow("composed and decomposed: one student")
            << QStringList{QStringLiteral("M\u00fcller.docx"), QStringLiteral("Mu\u0308ller.pdf")}
            << QStringList{QString()}
            << QStringList{QStringLiteral("M\u00fcller <- Mu\u0308ller.pdf"),
                           QStringLiteral("M\u00fcller <- M\u00fcller.docx")}
            << none << none;
        QTest::addRow("a Moodle name composed and decomposed")
            << QStringList{anna + QStringLiteral("a.docx"),
                           QStringLiteral("moodle.zip/Anna Mu\u0308ller_1234567_assignsubmission_file/b.docx")}
            << QStringList{QStringLiteral("moodle.zip")}
            << QStringList{QStringLiteral("1234567 <- ") + anna + QStringLiteral("a.docx"),
                           QStringLiteral(
                               "1234567 <- moodle.zip/Anna Mu\u0308ller_1234567_assignsubmission_file/b.docx")}
            << none << none;

        // One student with several files is not a conflict.
        QTest::addRow("a DOCX and a PDF")
            << QStringList{QStringLiteral("S7.docx"), QStringLiteral("S7.pdf")} << QStringList{QString()}
            << QStringList{QStringLiteral("S7 <- S7.docx"), QStringLiteral("S7 <- S7.pdf")} << none << none;
        QTest::addRow("one name in two folders, added one after the other")
            << QStringList{QStringLiteral("week1/S7.docx"), QStringLiteral("week2/S7.docx")}
            << QStringList{QStringLiteral("week1"), QStringLiteral("week2")}
            << QStringList{QStringLiteral("S7 <- week1/S7.docx"), QStringLiteral("S7 <- week2/S7.docx")} << none
            << none;
        QTest::addRow("a Moodle participant's folder with two files")
            << QStringList{anna + QStringLiteral("a.docx"), anna + QStringLiteral("drafts/b.pdf")}
            << QStringList{QStringLiteral("moodle.zip")}
            << QStringList{QStringLiteral("1234567 <- ") + anna + QStringLiteral("a.docx"),
                           QStringLiteral("1234567 <- ") + anna + QStringLiteral("drafts/b.pdf")}
            << none << none;
        QTest::addRow("a Canvas student's two attachments")
            << QStringList{QStringLiteral("canvas.zip/smithjohn_4321_98765_a.docx"),
                           QStringLiteral("canvas.zip/smithjohn_LATE_4321_98766_b.pdf")}
            << QStringList{QStringLiteral("canvas.zip")}
            << QStringList{QStringLiteral("4321 <- canvas.zip/smithjohn_4321_98765_a.docx"),
                           QStringLiteral("4321 <- canvas.zip/smithjohn_LATE_4321_98766_b.pdf")}
            << none << none;
        QTest::addRow("a plain zip's file and a loose file of one name")
            << QStringList{QStringLiteral("plain.zip/S1.docx"), QStringLiteral("S1.pdf")}
            << QStringList{QStringLiteral("plain.zip"), QStringLiteral("S1.pdf")}
            << QStringList{QStringLiteral("S1 <- plain.zip/S1.docx"), QStringLiteral("S1 <- S1.pdf")} << none << none;

        // One id, two people: the LMS's id is the key, and the names beside it disagree.
        QTest::addRow("two Moodle names under one participant id")
            << QStringList{anna + QStringLiteral("a.docx"),
                           QStringLiteral("moodle.zip/Ben Okafor_1234567_assignsubmission_file/b.docx"),
                           QStringLiteral("moodle.zip/Cara Lee_1234569_assignsubmission_file/c.docx")}
            << QStringList{QStringLiteral("moodle.zip")}
            << QStringList{QStringLiteral("1234569 <- moodle.zip/Cara Lee_1234569_assignsubmission_file/c.docx")}
            << QStringList{QStringLiteral("1234567: ") + anna +
                           QStringLiteral("a.docx | moodle.zip/Ben Okafor_1234567_assignsubmission_file/b.docx")}
            << none;
        QTest::addRow("two Canvas names under one user id")
            << QStringList{QStringLiteral("canvas.zip/smithjohn_4321_98765_a.docx"),
                           QStringLiteral("canvas.zip/smythjane_4321_98766_b.docx")}
            << QStringList{QStringLiteral("canvas.zip")} << none
            << QStringList{QStringLiteral("4321: canvas.zip/smithjohn_4321_98765_a.docx | "
                                          "canvas.zip/smythjane_4321_98766_b.docx")}
            << none;
        QTest::addRow("a Moodle id and a file of that name")
            << QStringList{anna + QStringLiteral("a.docx"), QStringLiteral("1234567.docx")}
            << QStringList{QStringLiteral("moodle.zip"), QStringLiteral("1234567.docx")} << none
            << QStringList{QStringLiteral("1234567: ") + anna + QStringLiteral("a.docx | 1234567.docx")}
            << QStringList{anna + QStringLiteral("a.docx")};

        // The intake remembers across calls, as the window adds one path after another.
        QTest::addRow("a later call withdraws what an earlier one gave")
            << QStringList{QStringLiteral("a/M{81}ller.docx"), QStringLiteral("a/S1.docx"),
                           QStringLiteral("b/M%81ller.docx")}
            << QStringList{QStringLiteral("a"), QStringLiteral("b/M%81ller.docx")}
            << QStringList{QStringLiteral("S1 <- a/S1.docx")}
            << QStringList{QStringLiteral("M%81ller: a/M{81}ller.docx | b/M%81ller.docx")}
            << QStringList{QStringLiteral("a/M{81}ller.docx")};
        QTest::addRow("a third file under a refused key")
            << QStringList{QStringLiteral("a/M{81}ller.docx"), QStringLiteral("b/M%81ller.docx"),
                           QStringLiteral("c/M{81}ller.pdf")}
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << none
            << QStringList{QStringLiteral("M%81ller: a/M{81}ller.docx | b/M%81ller.docx"),
                           QStringLiteral("M%81ller: a/M{81}ller.docx | c/M{81}ller.pdf")}
            << QStringList{QStringLiteral("a/M{81}ller.docx")};
    }
    void students()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, given);
        QFETCH(QStringList, marked);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, withdrawn);
        const QString root = dir_->filePath(QStringLiteral("class"));
        QMap<QString, ZipFixture> zips;
        for (const QString& file : files) {
            const int zip = file.indexOf(QLatin1String(".zip/"));
            const QByteArray content = file.endsWith(QLatin1String(".pdf")) ? receipt_pdf(PLAIN_INFO) : "essay";
            if (zip >= 0) {
                zips[file.left(zip + 4)].add(file.mid(zip + 5), content);
                continue;
            }
            const QByteArray path = QFile::encodeName(root) + '/' + name_bytes(file);
            QVERIFY(QDir().mkpath(QFileInfo(QFile::decodeName(path)).path()));
            QFile f(QFile::decodeName(path));
            QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
            QCOMPARE(f.write(content), qint64(content.size()));
        }
        QVERIFY(QDir().mkpath(root));
        for (auto zip = zips.cbegin(); zip != zips.cend(); ++zip)
            QVERIFY(zip.value().write(QDir(root).filePath(zip.key())));

        const auto shown = [&root](const QString& given) { return in_notation(given.mid(root.size() + 1)); };
        SubmissionIntake intake(dir_->filePath(QStringLiteral("extracted")));
        QVector<SubmissionInput> batch;
        QStringList got_refused;
        QStringList got_withdrawn;
        for (const QString& path : given) {
            const IntakeResult taken = intake.expand_inputs(
                path.isEmpty() ? root : QFile::decodeName(QFile::encodeName(root) + '/' + name_bytes(path)));
            QCOMPARE(int(taken.problem), int(IntakeResult::Problem::None));
            for (const SubmissionInput& gone : taken.withdrawn) {
                got_withdrawn.append(shown(gone.given));
                const auto same = [&gone](const SubmissionInput& input) { return input.path == gone.path; };
                QCOMPARE(int(std::count_if(batch.begin(), batch.end(), same)), 1);
                batch.erase(std::remove_if(batch.begin(), batch.end(), same), batch.end());
            }
            for (const KeyConflict& conflict : taken.conflicts) {
                got_refused.append(conflict.student + QStringLiteral(": ") + shown(conflict.held) +
                                   QStringLiteral(" | ") + shown(conflict.refused));
                QVERIFY2(conflict.message.contains(conflict.held) && conflict.message.contains(conflict.refused),
                         qPrintable(conflict.message));
                for (const SubmissionInput& input : taken.inputs)
                    QVERIFY(input.student != conflict.student);
            }
            batch += taken.inputs;
        }
        QStringList got_marked;
        for (const SubmissionInput& input : batch)
            got_marked.append(input.student + QStringLiteral(" <- ") + shown(input.given));
        QCOMPARE(got_marked, marked);
        QCOMPARE(got_refused, refused);
        QCOMPARE(got_withdrawn, withdrawn);
    }

    // The lecturer took a file off the list: its key is free for another student's file.
    void forgotten_input_frees_its_key()
    {
        const QDir root(dir_->path());
        for (const QString& name : {QStringLiteral("a/S1.docx"), QStringLiteral("b/S1.docx")}) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(name)).path()));
            QFile f(root.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString typed = root.filePath(QStringLiteral("M%81ller.docx"));
        const QByteArray raw = QFile::encodeName(dir_->path()) + "/M\x81ller.docx";
        for (const QString& path : {typed, QFile::decodeName(raw)}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SubmissionIntake intake(dir_->filePath(QStringLiteral("extracted")));
        QCOMPARE(intake.expand_inputs(typed).inputs.size(), 1);
        intake.forget(typed);
        const IntakeResult other = intake.expand_inputs(QFile::decodeName(raw));
        QCOMPARE(other.inputs.size(), 1);
        QVERIFY(other.conflicts.isEmpty());
        // One of a student's two files forgotten: the other still holds the key.
        SubmissionIntake second(dir_->filePath(QStringLiteral("extracted")));
        QCOMPARE(second.expand_inputs(root.filePath(QStringLiteral("a/S1.docx"))).inputs.size(), 1);
        QCOMPARE(second.expand_inputs(root.filePath(QStringLiteral("b/S1.docx"))).inputs.size(), 1);
        second.forget(root.filePath(QStringLiteral("a/S1.docx")));
        QCOMPARE(second.expand_inputs(QFile::decodeName(raw)).inputs.size(), 1);  // another key
        QCOMPARE(second.expand_inputs(typed).conflicts.size(), 1);
    }

    // A receipt this program wrote is no one's submission, wherever it turns up.
    void receipts_data()
    {
        QTest::addColumn<QString>("where");  // folder, file, zip, only
        QTest::addColumn<QStringList>("students");
        QTest::addColumn<int>("problem");
        QTest::addRow("in a folder") << "folder" << QStringList{QStringLiteral("S1002"), QStringLiteral("S1003")}
                                     << int(IntakeResult::Problem::None);
        QTest::addRow("given on its own") << "file" << QStringList() << int(IntakeResult::Problem::None);
        QTest::addRow("in a zip") << "zip" << QStringList{QStringLiteral("S1002"), QStringLiteral("S1003")}
                                  << int(IntakeResult::Problem::None);
        QTest::addRow("a folder of receipts only") << "only" << QStringList() << int(IntakeResult::Problem::Empty);
    }
    void receipts()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, students);
        QFETCH(int, problem);
        const QDir root(dir_->path());
        QVERIFY(root.mkpath(QStringLiteral("class")));
        // A receipt as the program writes it.
        QMap<QString, QByteArray> files{
            {QStringLiteral("S1001.pdf"),
             render_receipt(QStringLiteral("S1001"), 92, {}, QStringLiteral("CS101"), QString(),
                            QStringLiteral("1 of 1"), QStringLiteral("Level 1 (Distinction)"))}};
        if (where != QLatin1String("only")) {
            // A student's PDF that talks about receipts is still the student's.
            files.insert(QStringLiteral("S1002.pdf"), receipt_pdf(PLAIN_INFO, "/Keywords \\(BrinmoorReceipt\\)"));
            files.insert(QStringLiteral("S1003.docx"), "essay");
        }
        ZipFixture zip;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            zip.add(file.key(), file.value());
            QFile f(root.filePath(QStringLiteral("class/") + file.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(file.value()), qint64(file.value().size()));
        }
        QString path = root.filePath(QStringLiteral("class"));
        if (where == QLatin1String("file")) {
            path = root.filePath(QStringLiteral("class/S1001.pdf"));
        } else if (where == QLatin1String("zip")) {
            path = root.filePath(QStringLiteral("class.zip"));
            QVERIFY(zip.write(path));
        }
        SubmissionIntake intake(dir_->filePath(QStringLiteral("extracted")));
        const IntakeResult taken = intake.expand_inputs(path);
        QCOMPARE(int(taken.problem), problem);
        QCOMPARE(taken.notes,
                 QStringList{QStringLiteral("S1001.pdf is a receipt this program wrote, not a submission: skipped")});
        QStringList got;
        for (const SubmissionInput& input : taken.inputs)
            got.append(input.student);
        QCOMPARE(got, students);
        if (problem == int(IntakeResult::Problem::Empty))
            QCOMPARE(taken.error, path + QStringLiteral(" holds no DOCX or PDF file to mark, only receipts this "
                                                        "program wrote"));
    }

    // A zip the intake holds is not extracted again, by whatever name it comes back.
    void same_zip_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("refused");
        QTest::addRow("the same path") << "same" << true;
        QTest::addRow("a link to it") << "link" << true;
        QTest::addRow("a hard link") << "hard" << true;
        QTest::addRow("a copy of the download") << "copy" << true;
        QTest::addRow("another zip of the same size") << "other" << false;
        QTest::addRow("the same path, rewritten since") << "rewritten" << false;
    }
    void same_zip()
    {
        QFETCH(QString, how);
        QFETCH(bool, refused);
        const QDir root(dir_->path());
        const QString first = root.filePath(QStringLiteral("class.zip"));
        const auto write_zip = [](const QString& path, const QByteArray& one) {
            return ZipFixture()
                .add_stored(QStringLiteral("S1.docx"), one)
                .add_stored(QStringLiteral("S2.pdf"), "%PDF-1.4 two")
                .write(path);
        };
        QVERIFY(write_zip(first, "essay one"));
        QVERIFY(root.mkpath(QStringLiteral("Downloads")));
        QString second = root.filePath(QStringLiteral("Downloads/class (1).zip"));
        if (how == QLatin1String("same")) {
            second = first;
        } else if (how == QLatin1String("link")) {
            QVERIFY(QFile::link(first, second));
        } else if (how == QLatin1String("hard")) {
            QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
        } else if (how == QLatin1String("copy")) {
            QVERIFY(QFile::copy(first, second));
        } else if (how == QLatin1String("other")) {
            QVERIFY(write_zip(second, "essay two"));
            QCOMPARE(QFileInfo(second).size(), QFileInfo(first).size());
        }

        SubmissionIntake intake(dir_->filePath(QStringLiteral("extracted")));
        QCOMPARE(intake.expand_inputs(first).inputs.size(), 2);
        if (how == QLatin1String("rewritten")) {
            second = first;
            QVERIFY(write_zip(first, "essay two"));
            QFile file(first);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        const IntakeResult again = intake.expand_inputs(second);
        QVERIFY(again.zip);
        if (!refused) {
            QCOMPARE(int(again.problem), int(IntakeResult::Problem::None));
            QCOMPARE(again.inputs.size(), 2);
            QCOMPARE(intake.zips().size(), size_t(2));
            return;
        }
        QCOMPARE(int(again.problem), int(IntakeResult::Problem::AlreadyAdded));
        QVERIFY(again.inputs.isEmpty());
        QVERIFY(again.conflicts.isEmpty());
        QVERIFY2(again.error.contains(second), qPrintable(again.error));
        if (how != QLatin1String("same"))
            QVERIFY2(again.error.contains(QStringLiteral("the same download as \u201C") + first),
                     qPrintable(again.error));
        QCOMPARE(intake.zips().size(), size_t(1));
        // Not extracted again: the lock and the one zip's folder.
        QCOMPARE(QDir(intake.extraction_folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    }

    // A disk that fills while a zip is extracted: the zip fails, naming why, and leaves nothing.
    void full_disk()
    {
        const QString zip = QDir(dir_->path()).filePath(QStringLiteral("class.zip"));
        QVERIFY(ZipFixture()
                    .add(QStringLiteral("S1.docx"), QByteArray(4000, 'a'))
                    .add(QStringLiteral("S2.docx"), QByteArray(4000, 'b'))
                    .write(zip));
        SubmissionIntake intake(dir_->filePath(QStringLiteral("extracted")));
        IntakeResult taken;
        {
            const FileSizeLimit full_disk(1000);
            taken = intake.expand_inputs(zip);
        }
        QCOMPARE(int(taken.problem), int(IntakeResult::Problem::Unreadable));
        QVERIFY2(taken.error.startsWith(QStringLiteral("Cannot extract \u201CS1.docx\u201D from \u201Cclass.zip\u201D "
                                                       "into ") +
                                        intake.extraction_folder()),
                 qPrintable(taken.error));
        QVERIFY2(taken.error.endsWith(QStringLiteral(" (File too large)")), qPrintable(taken.error));
        QVERIFY(taken.inputs.isEmpty());
        QVERIFY(intake.zips().empty());
        QCOMPARE(QDir(intake.extraction_folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("lock")});
        // Once there is room, the same zip is taken: it was never held.
        QCOMPARE(intake.expand_inputs(zip).inputs.size(), 2);
    }

    // A result the program could not produce for want of a part of itself says nothing of the
    // student's file: it is not stored, and that is no failure to store.
    void installation_failures_are_not_stored()
    {
        const TempDatabase db;
        MarkedSubmission marked{SubmissionInput::of_file(QStringLiteral("/c/S1.pdf")), GradingResult()};
        marked.result.course_code = QStringLiteral("CS101");
        marked.result.grade = 70;
        QCOMPARE(store_result(marked, QString(), default_scheme()), QString());
        marked.result.outcome = GradingResult::Outcome::NotInstalled;
        marked.result.grade = 0;
        QVERIFY(!is_stored(marked.result));
        QCOMPARE(store_result(marked, QString(), default_scheme()), QString());
        const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(QStringLiteral("CS101"));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().grade, 70);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestIntake)
#include "test_intake.moc"
