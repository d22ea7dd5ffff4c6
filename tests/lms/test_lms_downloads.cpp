#include "lms/lms_error.h"
#include "lms/submissions_zip.h"
#include "zip_fixture.h"

#include <QtTest>

// Blackboard's and Brightspace's submissions downloads, built in the forms their downloads take:
// who each file is marked under, what is shown beside it, and what is left out.
class TestLmsDownloads : public QObject
{
    Q_OBJECT
private slots:
    void blackboard_data();
    void blackboard();
    void brightspace_data();
    void brightspace();
    void refused_data();
    void refused();

private:
    QTemporaryDir dir_;
};

namespace {

struct Entry {
    QString name;
    QByteArray content;
    bool unflagged = false;
};
using Entries = QVector<Entry>;

// An attempt's .txt as Blackboard writes it, with the labels of its language.
QByteArray attempt_txt(const QString& name_line, const QString& date_line,
                       const QVector<QPair<QString, QString>>& files, bool dutch = false)
{
    QString t = (dutch ? QStringLiteral("Naam: ") : QStringLiteral("Name: ")) + name_line + QLatin1Char('\n');
    t += (dutch ? QStringLiteral("Opdracht: Essay\n") : QStringLiteral("Assignment: Essay\n"));
    t += (dutch ? QStringLiteral("Datum ingediend: ") : QStringLiteral("Date Submitted: ")) + date_line +
         QLatin1Char('\n');
    t += QStringLiteral("Current Grade: Needs Grading\n\nSubmission Field:\nThere is no student submission text data "
                        "for this assignment.\n\nComments:\nThere are no student comments for this assignment.\n\n");
    t += dutch ? QStringLiteral("Bestanden:\n") : QStringLiteral("Files:\n");
    for (const auto& f : files) {
        t += (dutch ? QStringLiteral("\tOorspronkelijke bestandsnaam: ") : QStringLiteral("\tOriginal filename: ")) +
             f.second + QLatin1Char('\n');
        t += (dutch ? QStringLiteral("\tBestandsnaam: ") : QStringLiteral("\tFilename: ")) + f.first +
             QStringLiteral("\n\n");
    }
    return t.toUtf8();
}

// "key | display | original name", in the zip's order.
QStringList marked_as(const SubmissionsZip& zip)
{
    QStringList out;
    for (const Submission& s : zip.submissions())
        out.append(s.identifier + QStringLiteral(" | ") + display_text(s.origin) + QStringLiteral(" | ") +
                   s.origin.original_name);
    return out;
}

QStringList skipped_as(const SubmissionsZip& zip)
{
    QStringList out;
    for (const SkippedEntry& e : zip.skipped())
        out.append(e.entry_name + QStringLiteral(": ") + e.reason);
    return out;
}

QString write_zip(const QTemporaryDir& dir, const QString& name, const Entries& entries)
{
    ZipFixture zip;
    for (const Entry& e : entries) {
        if (e.unflagged)
            zip.add_unflagged(e.name, e.content);
        else
            zip.add(e.name, e.content);
    }
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!zip.write(path))
        qFatal("cannot write the test zip");
    return path;
}

}  // namespace

Q_DECLARE_METATYPE(Entries)

void TestLmsDownloads::blackboard_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("skipped");

    const QString us_date = QStringLiteral("Monday, March 4, 2024 11:59:00 PM EST");
    {
        const QString a = QStringLiteral("Essay 1_j_smith_attempt_2024-03-04-23-59-00");
        QTest::addRow("username with _")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("John Smith (j_smith)"), us_date,
                                    {{a + QStringLiteral("_My Essay.docx"), QStringLiteral("My Essay.docx")}})},
                       {a + QStringLiteral("_My Essay.docx"), "john"}}
            << QStringList{QStringLiteral("j_smith | j_smith \u00B7 John Smith | My Essay.docx")} << QStringList{};
    }
    {
        const QString a = QStringLiteral("Essay_2_anna.muller_attempt_2024-03-05-10-00-00");
        QTest::addRow("username with . and assignment with _")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("Anna Muller (anna.muller)"), us_date,
                                    {{a + QStringLiteral("_essay.pdf"), QStringLiteral("essay.pdf")}})},
                       {a + QStringLiteral("_essay.pdf"), "anna"}}
            << QStringList{QStringLiteral("anna.muller | anna.muller \u00B7 Anna Muller | essay.pdf")} << QStringList{};
    }
    {
        const QString a = QStringLiteral("Essay_attempt_3_p.jansen@uni.nl_attempt_2024-03-05-10-00-00");
        QTest::addRow("e-mail username, assignment holding _attempt_")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("Piet Jansen (p.jansen@uni.nl)"), us_date,
                                    {{a + QStringLiteral("_verslag.docx"), QStringLiteral("verslag.docx")}})},
                       {a + QStringLiteral("_verslag.docx"), "piet"}}
            << QStringList{QStringLiteral("p.jansen@uni.nl | p.jansen@uni.nl \u00B7 Piet Jansen | verslag.docx")}
            << QStringList{};
    }
    {
        const QString a = QStringLiteral("Essay 1_lwang_attempt_2024-03-04-23-59-00");
        QTest::addRow("brackets in the full name")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("Li (Lily) Wang (lwang)"), us_date,
                                    {{a + QStringLiteral("_essay.docx"), QStringLiteral("essay.docx")}})},
                       {a + QStringLiteral("_essay.docx"), "li"}}
            << QStringList{QStringLiteral("lwang | lwang \u00B7 Li (Lily) Wang | essay.docx")} << QStringList{};
    }
    {
        const QString a = QStringLiteral("Opgave week 4_s1234567_poging_2018-11-27-15-38-53");
        QTest::addRow("Dutch labels and date")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("Anna van der Schip (s1234567)"),
                                    QStringLiteral("dinsdag 27 november 2018 15:38:53 CET"),
                                    {{a + QStringLiteral("_opgave.pdf"), QStringLiteral("opgave.pdf")}}, true)},
                       {a + QStringLiteral("_opgave.pdf"), "anna"}}
            << QStringList{QStringLiteral("s1234567 | s1234567 \u00B7 Anna van der Schip | opgave.pdf")}
            << QStringList{};
    }
    {
        const QString a = QStringLiteral("Essay 1_jdoe_attempt_2018-11-27-15-38-53");
        QByteArray txt = attempt_txt(QStringLiteral("Jane Doe (jdoe)"),
                                     QStringLiteral("Tuesday, 27 November 2018 15:38:53 o'clock CET"),
                                     {{a + QStringLiteral("_Essay_1_v2_.docx"), QStringLiteral("Essay (1) v2?.docx")}});
        txt.replace("\n", "\r\n");
        QTest::addRow("European date, CRLF and BOM, altered file name")
            << Entries{{a + QStringLiteral(".txt"), QByteArray("\xEF\xBB\xBF") + txt},
                       {a + QStringLiteral("_Essay_1_v2_.docx"), "jane"}}
            << QStringList{QStringLiteral("jdoe | jdoe \u00B7 Jane Doe | Essay (1) v2?.docx")} << QStringList{};
    }
    {
        const QString early = QStringLiteral("Essay 1_jsmith_attempt_2024-03-01-09-00-00");
        const QString late = QStringLiteral("Essay 1_jsmith_attempt_2024-03-04-23-59-00");
        QTest::addRow("several attempts: the latest is marked")
            << Entries{{late + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("John Smith (jsmith)"), us_date,
                                    {{late + QStringLiteral("_final.docx"), QStringLiteral("final.docx")},
                                     {late + QStringLiteral("_appendix.pdf"), QStringLiteral("appendix.pdf")}})},
                       {late + QStringLiteral("_final.docx"), "final"},
                       {late + QStringLiteral("_appendix.pdf"), "appendix"},
                       {early + QStringLiteral(".txt"),
                        attempt_txt(QStringLiteral("John Smith (jsmith)"), us_date,
                                    {{early + QStringLiteral("_draft.docx"), QStringLiteral("draft.docx")}})},
                       {early + QStringLiteral("_draft.docx"), "draft"}}
            << QStringList{QStringLiteral("jsmith | jsmith \u00B7 John Smith | final.docx"),
                           QStringLiteral("jsmith | jsmith \u00B7 John Smith | appendix.pdf")}
            << QStringList{early + QStringLiteral("_draft.docx: an earlier attempt of jsmith (2024-03-01 09:00:00); "
                                                  "the latest, 2024-03-04 23:59:00, is the one marked")};
    }
    {
        const QString a = QStringLiteral("\u00DCbung 1_zunal_attempt_2024-03-04-23-59-00");
        QTest::addRow("non-ASCII names without the UTF-8 flag")
            << Entries{{a + QStringLiteral(".txt"),
                        attempt_txt(
                            QStringLiteral("Zo\u00EB \u00DCnal (zunal)"), us_date,
                            {{a + QStringLiteral("_\u00DCberblick.docx"), QStringLiteral("\u00DCberblick.docx")}}),
                        true},
                       {a + QStringLiteral("_\u00DCberblick.docx"), "zoe", true}}
            << QStringList{QStringLiteral("zunal | zunal \u00B7 Zo\u00EB \u00DCnal | \u00DCberblick.docx")}
            << QStringList{};
    }
    {
        const QString a = QStringLiteral("Essay 1_ghost_attempt_2024-03-04-23-59-00");
        QTest::addRow("no username in the name line")
            << Entries{{a + QStringLiteral(".txt"), attempt_txt(QStringLiteral("Ghost Writer"), us_date, {})},
                       {a + QStringLiteral("_essay.docx"), "ghost"}}
            << QStringList{}
            << QStringList{a + QStringLiteral("_essay.docx: Refused: the attempt's .txt file cannot be read for a "
                                              "username (its name line, \u201CName: Ghost Writer\u201D, gives no "
                                              "username in brackets), so Blackboard could not match a grade to it")};
    }
}

void TestLmsDownloads::blackboard()
{
    QFETCH(Entries, entries);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, skipped);
    const SubmissionsZip zip = SubmissionsZip::open(
        write_zip(dir_, QStringLiteral("gradebook_BIO101_Essay1_2024-03-05-08-00-00.zip"), entries));
    QCOMPARE(zip.kind(), LmsKind::Blackboard);
    QCOMPARE(marked_as(zip), marked);
    QCOMPARE(skipped_as(zip), skipped);
    for (const Submission& s : zip.submissions())
        QVERIFY(QFileInfo(s.path).isFile());
}

void TestLmsDownloads::brightspace_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("skipped");

    const Entry index{QStringLiteral("index.html"), "<html><table><tr bgcolor=#AAAAAA></tr></table></html>"};
    QTest::addRow("a folder per submission")
        << Entries{index,
                   {QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/essay.docx"), "johnny"},
                   {QStringLiteral("928421-90210 - Mary-Kate Olsen - Oct 2, 2015 12:22 AM/report.pdf"), "mk"}}
        << QStringList{QStringLiteral("Johnny Cache | Johnny Cache | essay.docx"),
                       QStringLiteral("Mary-Kate Olsen | Mary-Kate Olsen | report.pdf")}
        << QStringList{};
    QTest::addRow("flat files")
        << Entries{index, {QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM - essay.docx"), "johnny"}}
        << QStringList{QStringLiteral("Johnny Cache | Johnny Cache | essay.docx")} << QStringList{};
    QTest::addRow("time with _ after extraction on Windows")
        << Entries{index,
                   {QStringLiteral("942724-37311 - John Jacob Jingleheimer Schmidt - Jan 9, 2012 11_55 AM/a.pdf"), "j"}}
        << QStringList{QStringLiteral("John Jacob Jingleheimer Schmidt | John Jacob Jingleheimer Schmidt | a.pdf")}
        << QStringList{};
    QTest::addRow("date in another language")
        << Entries{index, {QStringLiteral("840137-90210 - Jan de Vries - 12 sep. 2015 18:31/essay.docx"), "jan"}}
        << QStringList{QStringLiteral("Jan de Vries | Jan de Vries | essay.docx")} << QStringList{};
    QTest::addRow("non-ASCII names without the UTF-8 flag")
        << Entries{index,
                   {QStringLiteral("840137-90210 - Zo\u00EB \u00DCnal - Sep 12, 2015 6:31 PM/\u00DCberblick.docx"),
                    "zoe", true}}
        << QStringList{QStringLiteral("Zo\u00EB \u00DCnal | Zo\u00EB \u00DCnal | \u00DCberblick.docx")}
        << QStringList{};
    QTest::addRow("two submissions: the latest is marked")
        << Entries{index,
                   {QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/draft.docx"), "draft"},
                   {QStringLiteral("840138-90210 - Johnny Cache - Sep 13, 2015 9:05 AM/final.docx"), "final"},
                   {QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/notes.txt"), "notes"}}
        << QStringList{QStringLiteral("Johnny Cache | Johnny Cache | final.docx")}
        << QStringList{QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/draft.docx: an earlier "
                                      "submission of Johnny Cache (Sep 12, 2015 6:31 PM); the latest, Sep 13, 2015 "
                                      "9:05 AM, is the one marked. Two students of the same name are one to this "
                                      "download: check it in Brightspace if that may be so."),
                       QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/notes.txt: an earlier "
                                      "submission of Johnny Cache (Sep 12, 2015 6:31 PM); the latest, Sep 13, 2015 "
                                      "9:05 AM, is the one marked. Two students of the same name are one to this "
                                      "download: check it in Brightspace if that may be so.")};
}

void TestLmsDownloads::brightspace()
{
    QFETCH(Entries, entries);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, skipped);
    const SubmissionsZip zip =
        SubmissionsZip::open(write_zip(dir_, QStringLiteral("Essay 1 Download Oct 11, 2015 803 PM.zip"), entries));
    QCOMPARE(zip.kind(), LmsKind::Brightspace);
    QCOMPARE(marked_as(zip), marked);
    QCOMPARE(skipped_as(zip), skipped);
}

// A download with files that are not named its way was altered: refused whole, not guessed per file.
void TestLmsDownloads::refused_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("error");
    const QString a = QStringLiteral("Essay 1_jsmith_attempt_2024-03-04-23-59-00");
    QTest::addRow("blackboard file of no attempt")
        << Entries{{a + QStringLiteral(".txt"), attempt_txt(QStringLiteral("John Smith (jsmith)"), QString(), {})},
                   {a + QStringLiteral("_essay.docx"), "john"},
                   {QStringLiteral("Essay 1_anna_attempt_2024-03-04-23-00-00_essay.docx"), "anna"}}
        << QStringLiteral("\u201Cd.zip\u201D looks like a Blackboard submissions download (2 of 3 files are named the "
                          "Blackboard way), but these are not: \u201CEssay 1_anna_attempt_2024-03-04-23-00-00_essay."
                          "docx\u201D. Use the zip exactly as Blackboard gave it.");
    QTest::addRow("brightspace file outside the folders")
        << Entries{{QStringLiteral("index.html"), "<html/>"},
                   {QStringLiteral("840137-90210 - Johnny Cache - Sep 12, 2015 6:31 PM/essay.docx"), "johnny"},
                   {QStringLiteral("renamed.docx"), "x"}}
        << QStringLiteral("\u201Cd.zip\u201D looks like a Brightspace submissions download (2 of 3 files are named the "
                          "Brightspace way), but these are not: \u201Crenamed.docx\u201D. Use the zip exactly as "
                          "Brightspace gave it.");
}

void TestLmsDownloads::refused()
{
    QFETCH(Entries, entries);
    QFETCH(QString, error);
    try {
        SubmissionsZip::open(write_zip(dir_, QStringLiteral("d.zip"), entries));
        QFAIL("the zip was taken");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, error);
    }
}

QTEST_GUILESS_MAIN(TestLmsDownloads)
#include "test_lms_downloads.moc"
