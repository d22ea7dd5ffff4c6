#include "docx_builder.h"
#include "grading/docx_reader.h"
#include "lms/lms_error.h"
#include "lms/submissions_zip.h"
#include "support/file_size_limit.h"
#include "zip_fixture.h"

#include <QtTest>

#include <sys/stat.h>

#include <optional>

// Taking a class out of a submissions zip: what counts as a submission, who it belongs to, and
// what a hostile or damaged zip cannot do.
class TestSubmissionsZip : public QObject
{
    Q_OBJECT
private slots:
    void moodle_download();
    void canvas_download();
    void plain_zip();
    void refused_entries_data();
    void refused_entries();
    void failures_data();
    void failures();
    void placeholders_in_names_data();
    void placeholders_in_names();
    void folder_removed_with_owner();
    void names_that_are_not_utf8();

private:
    QString write(const ZipFixture& zip, const QString& name = QStringLiteral("download.zip"));
    static QByteArray read_file(const QString& path);
    QTemporaryDir dir_;
};

QString TestSubmissionsZip::write(const ZipFixture& zip, const QString& name)
{
    const QString path = dir_.filePath(name);
    QFile::remove(path);
    if (!zip.write(path))
        qFatal("cannot write the test zip");
    return path;
}

QByteArray TestSubmissionsZip::read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSubmissionsZip::moodle_download()
{
    const QByteArray essay = DocxBuilder()
                                 .set_document(DocxBuilder::document(DocxBuilder::paragraph(
                                     DocxBuilder::run(QStringLiteral("Photosynthesis in kelp forests")))))
                                 .bytes();
    ZipFixture zip;
    zip.add_folder(QStringLiteral("Anna Müller_1234567_assignsubmission_file/"))
        .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/Essay final_.docx"), essay)
        .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/drafts/v2.PDF"), "anna draft")
        .add(QStringLiteral("Anna Müller_1234567_assignsubmission_onlinetext/onlinetext.html"), "<p>hi</p>")
        .add(QStringLiteral("Participant_1234569_assignsubmission_file/report.pdf"), "blind report")
        .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/photo.jpg"), "jpeg");
    const SubmissionsZip opened = SubmissionsZip::open(write(zip));

    QCOMPARE(opened.kind(), LmsKind::Moodle);
    QCOMPARE(opened.kind_description(), QStringLiteral("a Moodle submissions download (a folder per participant)"));
    const auto& subs = opened.submissions();
    QCOMPARE(int(subs.size()), 3);
    QCOMPARE(subs[0].identifier, QStringLiteral("1234567"));
    QCOMPARE(subs[0].origin.original_name, QStringLiteral("Essay final_.docx"));
    QCOMPARE(read_file(subs[0].path), essay);
    // The extracted copy is a DOCX the grader reads like any other.
    DocxReader reader = DocxReader::from_file(subs[0].path);
    QStringList paragraphs;
    try {
        reader.read([&](const DocxParagraph& p) { paragraphs.append(p.text); });
    } catch (const DocxError& error) {
        QFAIL(qPrintable(error.text));
    }
    QCOMPARE(paragraphs, QStringList{QStringLiteral("Photosynthesis in kelp forests")});
    QCOMPARE(subs[1].identifier, QStringLiteral("1234567"));
    QCOMPARE(read_file(subs[1].path), QByteArray("anna draft"));
    QCOMPARE(QFileInfo(subs[1].path).suffix(), QStringLiteral("pdf"));
    QCOMPARE(subs[2].identifier, QStringLiteral("1234569"));
    QCOMPARE(display_text(subs[2].origin), QStringLiteral("1234569"));
    QCOMPARE(opened.identifiers_with_several_files(), QStringList{QStringLiteral("1234567")});

    // Every extracted file sits directly in the private folder, under a name of its own.
    for (const Submission& s : subs)
        QCOMPARE(QFileInfo(s.path).absolutePath(), QFileInfo(opened.folder()).absoluteFilePath());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(opened.folder()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    QStringList skipped;
    for (const SkippedEntry& e : opened.skipped())
        skipped.append(e.entry_name + QStringLiteral(": ") + e.reason);
    skipped.sort();
    QCOMPARE(skipped, (QStringList{
                          QStringLiteral("Anna Müller_1234567_assignsubmission_file/: a folder"),
                          QStringLiteral("Anna Müller_1234567_assignsubmission_file/photo.jpg: not a DOCX or PDF file"),
                          QStringLiteral("Anna Müller_1234567_assignsubmission_onlinetext/onlinetext.html: "
                                         "not a DOCX or PDF file"),
                      }));
}

void TestSubmissionsZip::canvas_download()
{
    ZipFixture zip;
    zip.add(QStringLiteral("smithjohn_4321_98765_Essay 1.docx"), "john")
        .add(QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_Bericht_ v2_.pdf"), "anna")
        .add(QStringLiteral("obrien12pat_4323_text.html"), "<p>text</p>")
        .add(QStringLiteral("teamalpha_4324_98768_plan.pdf"), "team");
    const SubmissionsZip opened = SubmissionsZip::open(write(zip));

    QCOMPARE(opened.kind(), LmsKind::Canvas);
    QCOMPARE(opened.kind_description(), QStringLiteral("a Canvas submissions download"));
    const auto& subs = opened.submissions();
    QCOMPARE(int(subs.size()), 3);
    QCOMPARE(subs[0].identifier, QStringLiteral("4321"));
    QCOMPARE(subs[0].origin.attachment_id, QStringLiteral("98765"));
    QCOMPARE(subs[1].identifier, QStringLiteral("4322"));
    QVERIFY(subs[1].origin.late);
    QCOMPARE(subs[1].origin.download_prefix, QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_"));
    QCOMPARE(read_file(subs[1].path), QByteArray("anna"));
    QCOMPARE(subs[2].identifier, QStringLiteral("4324"));
    QVERIFY(opened.identifiers_with_several_files().isEmpty());
    QCOMPARE(int(opened.skipped().size()), 1);
    QCOMPARE(opened.skipped()[0].entry_name, QStringLiteral("obrien12pat_4323_text.html"));
}

void TestSubmissionsZip::plain_zip()
{
    ZipFixture zip;
    zip.add(QStringLiteral("S1001.docx"), "one")
        .add(QStringLiteral("week 2/S1002.PDF"), "two")
        .add(QStringLiteral("old/S1001.pdf"), "one again")
        .add(QStringLiteral("notes.txt"), "n")
        .add(QStringLiteral("__MACOSX/._S1001.docx"), "junk");
    const SubmissionsZip opened = SubmissionsZip::open(write(zip));

    QCOMPARE(opened.kind(), LmsKind::None);
    QCOMPARE(opened.kind_description(),
             QStringLiteral("a zip of files from no LMS (each file is named after its student)"));
    QStringList ids;
    for (const Submission& s : opened.submissions())
        ids.append(s.identifier);
    QCOMPARE(ids, (QStringList{QStringLiteral("S1001"), QStringLiteral("S1002"), QStringLiteral("S1001")}));
    QCOMPARE(opened.identifiers_with_several_files(), QStringList{QStringLiteral("S1001")});
    QCOMPARE(int(opened.skipped().size()), 2);
}

void TestSubmissionsZip::refused_entries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("how");  // file, symlink, encrypted, oversize
    QTest::addColumn<QString>("reason");

    const QString outside = QStringLiteral("Refused: its name points outside the zip");
    QTest::addRow("zip slip") << QStringLiteral("../../evil.docx") << QStringLiteral("file") << outside;
    QTest::addRow("zip slip in a moodle folder")
        << QStringLiteral("Anna_1234567_assignsubmission_file/../../../evil.docx") << QStringLiteral("file") << outside;
    QTest::addRow("backslash slip") << QStringLiteral("..\\..\\evil.docx") << QStringLiteral("file") << outside;
    QTest::addRow("absolute") << QStringLiteral("/tmp/evil.docx") << QStringLiteral("file") << outside;
    QTest::addRow("drive letter") << QStringLiteral("C:evil.docx") << QStringLiteral("file") << outside;
    QTest::addRow("symlink") << QStringLiteral("S2.docx") << QStringLiteral("symlink")
                             << QStringLiteral("Refused: a symbolic link");
    QTest::addRow("encrypted") << QStringLiteral("S2.docx") << QStringLiteral("encrypted")
                               << QStringLiteral("Refused: encrypted");
    QTest::addRow("oversize") << QStringLiteral("S2.docx") << QStringLiteral("oversize")
                              << QStringLiteral("Refused: inflates to more than 4096 bytes");
}

// The rest of the zip is still read; the refused entry leaves nothing on disk.
void TestSubmissionsZip::refused_entries()
{
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(QString, reason);

    ZipFixture zip;
    zip.add(QStringLiteral("S1.docx"), "fine");
    if (how == QLatin1String("symlink"))
        zip.add_symlink(entry, "/etc/passwd");
    else if (how == QLatin1String("encrypted"))
        zip.add_encrypted(entry, "secret essay");
    else if (how == QLatin1String("oversize"))
        zip.add(entry, QByteArray(5000, 'x'));
    else
        zip.add(entry, "evil");

    QTemporaryDir parent;
    SubmissionsZip::Limits limits;
    limits.entry_cap = 4096;
    const SubmissionsZip opened = SubmissionsZip::open(write(zip), limits, parent.path());
    QCOMPARE(int(opened.submissions().size()), 1);
    QCOMPARE(opened.submissions()[0].identifier, QStringLiteral("S1"));
    QCOMPARE(int(opened.skipped().size()), 1);
    QCOMPARE(opened.skipped()[0].entry_name, entry);
    QCOMPARE(opened.skipped()[0].reason, reason);

    // Only the private folder, holding only the one good file.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    QCOMPARE(QDir(opened.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("1.docx")});
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("evil.docx"))));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.docx")));
}

void TestSubmissionsZip::failures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");

    QTest::addRow("not a zip") << QStringLiteral("garbage") << QStringLiteral("is not a zip file, or it is cut short");
    QTest::addRow("truncated") << QStringLiteral("truncated")
                               << QStringLiteral("is not a zip file, or it is cut short");
    QTest::addRow("missing") << QStringLiteral("missing") << QStringLiteral("does not exist");
    QTest::addRow("damaged entry") << QStringLiteral("damaged")
                                   << QStringLiteral("Damaged zip file \u201Cbad.zip\u201D: cannot inflate "
                                                     "\u201CS1.docx\u201D");
    QTest::addRow("too much in all") << QStringLiteral("total")
                                     << QStringLiteral("its files inflate to more than 6000 bytes in all");
    // The disk fills as an entry is written out: its copy would be cut short and marked so.
    QTest::addRow("full disk") << QStringLiteral("full") << QStringLiteral("(File too large)");
    QTest::addRow("moodle with a stranger")
        << QStringLiteral("mixed")
        << QStringLiteral("\u201Cbad.zip\u201D looks like a Moodle submissions download (2 of 3 files are named the "
                          "Moodle way), but these are not: \u201CS1001.docx\u201D.");
}

void TestSubmissionsZip::failures()
{
    QFETCH(QString, how);
    QFETCH(QString, message);

    ZipFixture zip;
    zip.add_stored(QStringLiteral("S1.docx"), QByteArray(4000, 'a') + "MARKER")
        .add(QStringLiteral("S2.docx"), QByteArray(4000, 'b'));
    QString path = dir_.filePath(QStringLiteral("bad.zip"));
    QFile::remove(path);
    SubmissionsZip::Limits limits;
    if (how == QLatin1String("garbage")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'z'));
    } else if (how == QLatin1String("truncated") || how == QLatin1String("damaged")) {
        write(zip, QStringLiteral("bad.zip"));
        QByteArray bytes = read_file(path);
        if (how == QLatin1String("truncated"))
            bytes.truncate(bytes.size() / 2);
        else
            bytes[bytes.indexOf("MARKER")] = 'N';
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    } else if (how == QLatin1String("missing")) {
        path = dir_.filePath(QStringLiteral("nowhere.zip"));
    } else if (how == QLatin1String("total")) {
        limits.total_cap = 6000;
        write(zip, QStringLiteral("bad.zip"));
    } else if (how == QLatin1String("mixed")) {
        ZipFixture mixed;
        mixed.add(QStringLiteral("Anna_1234567_assignsubmission_file/a.docx"), "a")
            .add(QStringLiteral("Ben_1234568_assignsubmission_file_b.docx"), "b")
            .add(QStringLiteral("S1001.docx"), "c");
        write(mixed, QStringLiteral("bad.zip"));
    } else if (how == QLatin1String("full")) {
        write(zip, QStringLiteral("bad.zip"));
    }

    QTemporaryDir parent;
    QString failure;
    {
        std::optional<FileSizeLimit> full_disk;
        if (how == QLatin1String("full"))
            full_disk.emplace(1000);
        try {
            SubmissionsZip::open(path, limits, parent.path());
        } catch (const LmsError& e) {
            failure = e.text;
        }
    }
    QVERIFY2(failure.contains(message), qPrintable(failure.isEmpty() ? QStringLiteral("no failure") : failure));
    // Nothing extracted is left behind.
    QVERIFY(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestSubmissionsZip::placeholders_in_names_data()
{
    QTest::addColumn<QString>("zip_name");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");

    QTest::addRow("too many entries") << QStringLiteral("class%3.zip") << QStringLiteral("entries")
                                      << QStringLiteral(
                                             "Refused zip file \u201Cclass%3.zip\u201D: it holds 2 entries, more "
                                             "than 1");
    QTest::addRow("a stranger in a moodle download")
        << QStringLiteral("%2%5.zip") << QStringLiteral("mixed")
        << QStringLiteral("\u201C%2%5.zip\u201D looks like a Moodle submissions download (2 of 3 files are named the "
                          "Moodle way), but these are not: \u201CS%1%4.docx\u201D. Use the zip exactly as Moodle gave "
                          "it.");
    QTest::addRow("damaged entry") << QStringLiteral("%1 of %2.zip") << QStringLiteral("damaged")
                                   << QStringLiteral("Damaged zip file \u201C%1 of %2.zip\u201D: cannot inflate "
                                                     "\u201C%3.docx\u201D");
}

// A zip's name and its entries' names are the lecturer's and the students' text: a %N in them is
// shown as it is, never replaced by a number of the message.
void TestSubmissionsZip::placeholders_in_names()
{
    QFETCH(QString, zip_name);
    QFETCH(QString, how);
    QFETCH(QString, message);

    ZipFixture zip;
    SubmissionsZip::Limits limits;
    if (how == QLatin1String("entries")) {
        zip.add(QStringLiteral("S1.docx"), "one").add(QStringLiteral("S2.docx"), "two");
        limits.max_entries = 1;
    } else if (how == QLatin1String("mixed")) {
        zip.add(QStringLiteral("Anna_1234567_assignsubmission_file/a.docx"), "a")
            .add(QStringLiteral("Ben_1234568_assignsubmission_file_b.docx"), "b")
            .add(QStringLiteral("S%1%4.docx"), "c");
    } else {
        zip.add_stored(QStringLiteral("%3.docx"), QByteArray(4000, 'a') + "MARKER");
    }
    const QString path = write(zip, zip_name);
    if (how == QLatin1String("damaged")) {
        QByteArray bytes = read_file(path);
        bytes[bytes.indexOf("MARKER")] = 'N';
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir parent;
    try {
        SubmissionsZip::open(path, limits, parent.path());
        QFAIL("no failure");
    } catch (const LmsError& e) {
        QVERIFY2(e.text.startsWith(message), qPrintable(e.text));
    }
}

void TestSubmissionsZip::folder_removed_with_owner()
{
    ZipFixture zip;
    zip.add(QStringLiteral("S1.docx"), "one");
    QString folder;
    QString file;
    {
        SubmissionsZip opened = SubmissionsZip::open(write(zip));
        SubmissionsZip moved = std::move(opened);  // the window keeps it in a member
        folder = moved.folder();
        file = moved.submissions().at(0).path;
        QVERIFY(QFile::exists(file));
    }
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
}

// libzip passes on a name that only looks like UTF-8 ("\xC0\xAF", an overlong "/"); decoded as
// UTF-8, two such names would be one student.
void TestSubmissionsZip::names_that_are_not_utf8()
{
    ZipFixture zip;
    zip.add_stored(QStringLiteral("MQQller.docx"), "one").add_stored(QStringLiteral("MRRller.docx"), "two");
    const QString path = write(zip);
    QByteArray bytes = read_file(path);
    bytes.replace("QQ", "\xC0\xAF").replace("RR", "\xC1\xBF");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    const SubmissionsZip opened = SubmissionsZip::open(path);
    QStringList ids;
    for (const Submission& s : opened.submissions())
        ids.append(s.identifier);
    QCOMPARE(ids, (QStringList{QStringLiteral("M%C0%AFller"), QStringLiteral("M%C1%BFller")}));
    QVERIFY(opened.identifiers_with_several_files().isEmpty());
}

QTEST_GUILESS_MAIN(TestSubmissionsZip)
#include "test_submissions_zip.moc"
