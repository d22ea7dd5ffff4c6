#include "importer_checker.h"
#include "lms/blackboard_pack.h"
#include "lms/brightspace_pack.h"
#include "lms/lms_error.h"
#include "packed.h"
#include "zip_fixture.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::vector<Packed>)

namespace {

Packed blackboard_student(const QString& username, const QString& name, int grade)
{
    Packed p;
    p.origin.kind = LmsKind::Blackboard;
    p.origin.user_id = username;
    p.origin.name = name;
    p.origin.download_prefix = QStringLiteral("Essay 1_") + username + QStringLiteral("_attempt_2024-03-04-23-59-00");
    p.origin.original_name = QStringLiteral("essay.docx");
    p.origin.entry_name = p.origin.download_prefix + QStringLiteral("_essay.docx");
    p.result.grade = grade;
    p.result.feedback = QStringLiteral("Good argument.\n\nLost 5 marks: fewer than 3 sources <cited>.");
    return p;
}

Packed brightspace_student(const QString& folder_name, int grade)
{
    Packed p;
    p.origin.kind = LmsKind::Brightspace;
    p.origin.name = folder_name;
    p.origin.download_prefix =
        QStringLiteral("840137-90210 - ") + folder_name + QStringLiteral(" - Sep 12, 2015 6:31 PM");
    p.origin.original_name = QStringLiteral("essay.docx");
    p.origin.entry_name = p.origin.download_prefix + QStringLiteral("/essay.docx");
    p.result.grade = grade;
    p.result.feedback = QStringLiteral("Feedback that has no column in Brightspace");
    return p;
}

GradingResult unmarked()
{
    GradingResult result;
    result.outcome = GradingResult::Outcome::NotMarked;
    result.feedback = QStringLiteral("Error: the file is damaged");
    result.breakdown = {BreakdownEntry::failure(QStringLiteral("the file is damaged"))};
    return result;
}

// As Blackboard writes them: UTF-8 with a byte-order mark, every cell quoted, LF line ends.
QByteArray comma_file(const QStringList& lines)
{
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The tab ".xls": UTF-16 LE text with its byte-order mark.
QByteArray tab_file(const QStringList& lines)
{
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    text.replace(QLatin1Char(','), QLatin1Char('\t'));
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString decoded(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return QString::fromUtf8(bytes);
}

const QString FULL_HEADER =
    QStringLiteral("\"Last Name\",\"First Name\",\"Username\",\"Student ID\",\"Last Access\",\"Availability\","
                   "\"Essay 1 [Total Pts: 100 Score] |3229258\",\"Quiz 1 [Total Pts: 10 Score] |3229259\"");
const QString SINGLE_HEADER =
    QStringLiteral("\"Last Name\",\"First Name\",\"Username\",\"Student ID\",\"Last Access\",\"Availability\","
                   "\"Essay 1 [Total Pts: 100 Score] |3229258\",\"Grading Notes\",\"Notes Format\","
                   "\"Feedback to Learner\",\"Feedback Format\"");

std::vector<Packed> blackboard_class()
{
    std::vector<Packed> students{
        blackboard_student(QStringLiteral("j_smith"), QStringLiteral("John Smith"), 72),
        blackboard_student(QStringLiteral("zo\u00EB.unal@uni.nl"), QStringLiteral("Zo\u00EB \u00DCnal"), 0),
        blackboard_student(QStringLiteral("klee"), QStringLiteral("Kim Lee"), 50)};
    students[2].result = unmarked();
    return students;
}

const QString BRIGHTSPACE_HEADER =
    QStringLiteral("OrgDefinedId,Username,Last Name,First Name,Email,Essay 1 Points Grade <Numeric MaxPoints:100 "
                   "Weight:20 Category:Essays CategoryWeight:40>,Quiz 1 Points Grade <Numeric MaxPoints:10>,"
                   "Calculated Final Grade Numerator,Calculated Final Grade Denominator,End-of-Line Indicator");
const QStringList BRIGHTSPACE_ROWS{
    QStringLiteral("#00246,#jcache,Cache,Johnny,jcache@uni.edu,,8,,,#"),
    QStringLiteral("#20067931,#zunal,\u00DCnal,Zo\u00EB,zunal@uni.edu,,7,,,#"),
    QStringLiteral("#20067932,#olsen1,Olsen,Mary-Kate,mk1@uni.edu,,6,,,#"),
    QStringLiteral("#20067933,#olsen2,Olsen,Mary-Kate,mk2@uni.edu,,5,,,#"),
    QStringLiteral("#20067934,#klee,Lee,Kim,klee@uni.edu,,9,,,#"),
};

std::vector<Packed> brightspace_class()
{
    // A decomposed ë and other case still find their row; two of one name and a stranger do not.
    std::vector<Packed> students{brightspace_student(QStringLiteral("Johnny CACHE"), 81),
                                 brightspace_student(QStringLiteral("Zoe\u0308  \u00DCnal"), 64),
                                 brightspace_student(QStringLiteral("Mary-Kate Olsen"), 70),
                                 brightspace_student(QStringLiteral("Pat Stranger"), 55),
                                 brightspace_student(QStringLiteral("Kim Lee"), 40)};
    students[4].result = unmarked();
    return students;
}

QString joined(const QStringList& notes)
{
    return notes.join(QLatin1Char('\n'));
}

}  // namespace

// Filling Blackboard's Grade Center download and Brightspace's grades export, each read back as
// its importer reads it, and the zips of receipts named for the students.
class TestBlackboardBrightspacePack : public QObject
{
    Q_OBJECT
private slots:
    void blackboard_fill_data();
    void blackboard_fill();
    void blackboard_refused_data();
    void blackboard_refused();
    void blackboard_minimal();
    void brightspace_fill_data();
    void brightspace_fill();
    void brightspace_refused_data();
    void brightspace_refused();
    void packs();

private:
    QString file(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

QString TestBlackboardBrightspacePack::file(const QString& name, const QByteArray& bytes)
{
    const QString path = dir_.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestBlackboardBrightspacePack::blackboard_fill_data()
{
    QTest::addColumn<QByteArray>("download");
    QTest::addColumn<bool>("feedback");

    const QStringList full_rows{
        QStringLiteral("\"Smith\",\"John\",\"j_smith\",\"S001\",\"2024-03-01 10:00:00\",\"Available\","
                       "\"Needs Grading\",\"8.00\""),
        QStringLiteral("\"\u00DCnal\",\"Zo\u00EB\",\"zo\u00EB.unal@uni.nl\",\"S002\",\"\",\"Available\",\"\",\"7.00\""),
        QStringLiteral("\"Lee\",\"Kim\",\"klee\",\"S003\",\"\",\"Available\",\"Needs Grading\",\"9.00\""),
        QStringLiteral("\"Other\",\"Ann\",\"aother\",\"S004\",\"\",\"Available\",\"61.00\",\"5.00\""),
    };
    QTest::addRow("full grade center, comma with BOM") << comma_file(QStringList{FULL_HEADER} + full_rows) << false;
    QTest::addRow("full grade center, tab in UTF-16") << tab_file(QStringList{FULL_HEADER} + full_rows) << false;
    const QStringList single_rows{
        QStringLiteral(
            "\"Smith\",\"John\",\"j_smith\",\"S001\",\"\",\"Available\",\"Needs Grading\",\"\",\"\",\"\",\"\""),
        QStringLiteral("\"\u00DCnal\",\"Zo\u00EB\",\"zo\u00EB.unal@uni.nl\",\"S002\",\"\",\"Available\",\"\",\"\",\"\","
                       "\"\",\"\""),
        QStringLiteral("\"Lee\",\"Kim\",\"klee\",\"S003\",\"\",\"Available\",\"Needs Grading\",\"\",\"\",\"old "
                       "comment\",\"HTML\""),
    };
    QTest::addRow("single column with feedback, comma") << comma_file(QStringList{SINGLE_HEADER} + single_rows) << true;
}

void TestBlackboardBrightspacePack::blackboard_fill()
{
    QFETCH(QByteArray, download);
    QFETCH(bool, feedback);
    QStringList notes;
    const QByteArray filled =
        blackboard::fill_grades(download, QStringLiteral("3229258"), batch_of(blackboard_class()), notes);

    const BlackboardUpload before = blackboard_upload(download, QStringLiteral("3229258"));
    const BlackboardUpload read = blackboard_upload(filled, QStringLiteral("3229258"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.utf16, before.utf16);
    QCOMPARE(read.bom, before.bom);
    QVERIFY(read.new_columns.isEmpty());
    QCOMPARE(read.header, before.header);
    QCOMPARE(read.grades.value(QStringLiteral("j_smith")), QStringLiteral("72"));
    QCOMPARE(read.grades.value(QStringLiteral("zo\u00EB.unal@uni.nl")), QStringLiteral("0"));
    // Not marked: the cell stays as downloaded, never 0.
    QCOMPARE(read.grades.value(QStringLiteral("klee")), QStringLiteral("Needs Grading"));
    QCOMPARE(read.grades.value(QStringLiteral("aother")), before.grades.value(QStringLiteral("aother")));
    QVERIFY2(joined(notes).contains(QStringLiteral("1 student has a mark of 0")), qPrintable(joined(notes)));
    // Blackboard's taking the UTF-16 form back is not established: the lecturer is told.
    QCOMPARE(
        joined(notes).contains(QStringLiteral("Whether Blackboard's upload takes that form back is not established")),
        read.utf16);
    if (feedback) {
        QCOMPARE(read.feedback.value(QStringLiteral("j_smith")),
                 QStringLiteral("Good argument.\n\nLost 5 marks: fewer than 3 sources &lt;cited&gt;."));
        QCOMPARE(read.feedback_format.value(QStringLiteral("j_smith")), QStringLiteral("SMART_TEXT"));
        QCOMPARE(read.feedback.value(QStringLiteral("klee")), QStringLiteral("old comment"));
        QCOMPARE(read.feedback_format.value(QStringLiteral("klee")), QStringLiteral("HTML"));
    } else {
        QVERIFY2(joined(notes).contains(QStringLiteral("Blackboard takes feedback text only through a download of a "
                                                       "single column")),
                 qPrintable(joined(notes)));
    }

    // Every other byte as downloaded: the lines of students not marked, and every cell but the filled ones.
    if (!feedback) {
        const QStringList lines_before = decoded(download).split(QLatin1Char('\n'));
        const QStringList lines_after = decoded(filled).split(QLatin1Char('\n'));
        QCOMPARE(lines_after.size(), lines_before.size());
        QCOMPARE(lines_after.at(0), lines_before.at(0));
        for (int i = 3; i < lines_before.size(); ++i)
            QCOMPARE(lines_after.at(i), lines_before.at(i));
    }
    QString restored = decoded(filled);
    const QChar d = read.delimiter;
    const QString q = QStringLiteral("\"");
    restored.replace(q + QStringLiteral("72") + q, q + QStringLiteral("Needs Grading") + q);
    restored.replace(d + q + QStringLiteral("0") + q + d, d + q + q + d);
    if (feedback) {
        restored.replace(q + QStringLiteral("Good argument.\n\nLost 5 marks: fewer than 3 sources &lt;cited&gt;.") + q,
                         q + q);
        restored.replace(q + QStringLiteral("SMART_TEXT") + q, q + q);
    }
    QCOMPARE(restored, decoded(download));
}

void TestBlackboardBrightspacePack::blackboard_refused_data()
{
    QTest::addColumn<QByteArray>("download");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("error");
    const QString row = QStringLiteral("\"Smith\",\"John\",\"j_smith\",\"S001\",\"\",\"\",\"\",\"\"");
    const QString row2 =
        QStringLiteral("\"\u00DCnal\",\"Zo\u00EB\",\"zo\u00EB.unal@uni.nl\",\"S002\",\"\",\"\",\"\",\"\"");
    const QString row3 = QStringLiteral("\"Lee\",\"Kim\",\"klee\",\"S003\",\"\",\"\",\"\",\"\"");
    QTest::addRow("no username column")
        << comma_file({QStringLiteral("\"Last Name\",\"First Name\",\"Essay 1 [Total Pts: 100 Score] |3229258\"")})
        << QStringLiteral("3229258")
        << QStringLiteral(
               "The file has no \u201CUsername\u201D column, so it is not a Grade Center download (Blackboard "
               "matches the rows by username): download it again with the user information included");
    QTest::addRow("no column of that id")
        << comma_file({FULL_HEADER, row, row2, row3}) << QStringLiteral("42")
        << QStringLiteral("The Grade Center file has no column with the id 42; its grade columns are \u201CEssay 1 "
                          "[Total Pts: 100 Score] |3229258\u201D, \u201CQuiz 1 [Total Pts: 10 Score] |3229259\u201D");
    QTest::addRow("points not 100") << comma_file({FULL_HEADER, row, row2, row3}) << QStringLiteral("3229259")
                                    << QStringLiteral("The column \u201CQuiz 1\u201D is worth 10 points in Blackboard, "
                                                      "not 100: the marks are out of 100. Set its points to 100 and "
                                                      "download it again, or scale the marks to the column's maximum.");
    QTest::addRow("text column")
        << comma_file({QStringLiteral("\"Username\",\"MSc Programme [Total Pts: 0 Text] |981722\""),
                       QStringLiteral("\"j_smith\",\"\"")})
        << QStringLiteral("981722")
        << QStringLiteral("The column \u201CMSc Programme [Total Pts: 0 Text] |981722\u201D shows grades as \u201CText"
                          "\u201D, not as a score: Blackboard would refuse numbers there. Set its primary display to "
                          "Score, or choose another column.");
    QTest::addRow("student not in the file")
        << comma_file({FULL_HEADER, row, row3}) << QStringLiteral("3229258")
        << QStringLiteral("The student with the username zo\u00EB.unal@uni.nl (Zo\u00EB \u00DCnal) is not in the Grade "
                          "Center file: was it downloaded from the same course?");
}

void TestBlackboardBrightspacePack::blackboard_refused()
{
    QFETCH(QByteArray, download);
    QFETCH(QString, column);
    QFETCH(QString, error);
    QStringList notes;
    try {
        blackboard::fill_grades(download, column, batch_of(blackboard_class()), notes);
        QFAIL("filled");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, error);
    }
}

void TestBlackboardBrightspacePack::blackboard_minimal()
{
    QStringList notes;
    const QByteArray bytes = blackboard::minimal_grades(QStringLiteral("Essay 1"), QStringLiteral("3229258"),
                                                        batch_of(blackboard_class()), notes);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"Last Name\",\"First Name\",\"Username\",\"Essay 1 [Total Pts: 100 "
                             "Score] |3229258\"\n"));
    const BlackboardUpload read = blackboard_upload(bytes, QStringLiteral("3229258"));
    QCOMPARE(read.error, QString());
    QVERIFY(read.bom);
    QCOMPARE(read.grades.size(), 2);  // the student not marked has no row
    QCOMPARE(read.grades.value(QStringLiteral("j_smith")), QStringLiteral("72"));
    QCOMPARE(read.grades.value(QStringLiteral("zo\u00EB.unal@uni.nl")), QStringLiteral("0"));
    try {
        blackboard::minimal_grades(QStringLiteral("Essay 1"), QStringLiteral("x1"), batch_of(blackboard_class()),
                                   notes);
        QFAIL("an id that is not a number was taken");
    } catch (const LmsError&) {
    }
}

void TestBlackboardBrightspacePack::brightspace_fill_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("minimal");
    QTest::addRow("header with MaxPoints") << BRIGHTSPACE_HEADER << QStringLiteral("Essay 1") << false;
    QString bare = BRIGHTSPACE_HEADER;
    bare.replace(QStringLiteral(" <Numeric MaxPoints:100 Weight:20 Category:Essays CategoryWeight:40>"), QString());
    QTest::addRow("header without its suffix") << bare << QStringLiteral("Essay 1") << false;
    QTest::addRow("item not in the export: minimal file") << BRIGHTSPACE_HEADER << QStringLiteral("Essay 2") << true;
}

void TestBlackboardBrightspacePack::brightspace_fill()
{
    QFETCH(QString, header);
    QFETCH(QString, item);
    QFETCH(bool, minimal);
    const QByteArray exported = QByteArray("\xEF\xBB\xBF") +
                                (QStringList{header} + BRIGHTSPACE_ROWS).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    QStringList notes;
    QHash<QString, QString> ids;
    const QByteArray filled = brightspace::fill_grades(exported, item, batch_of(brightspace_class()), notes, ids);
    const BrightspaceImport read = brightspace_import(filled, item);
    QCOMPARE(read.error, QString());
    QVERIFY(read.ids_hashed);
    QCOMPARE(read.key_column, QStringLiteral("OrgDefinedId"));
    QCOMPARE(read.grades.value(QStringLiteral("00246")), QStringLiteral("81"));
    QCOMPARE(read.grades.value(QStringLiteral("20067931")), QStringLiteral("64"));
    // Two students of that name: left out, never guessed; the one not marked keeps the cell.
    QCOMPARE(read.grades.value(QStringLiteral("20067932")), QString());
    QCOMPARE(read.grades.value(QStringLiteral("20067933")), QString());
    QCOMPARE(read.grades.value(QStringLiteral("20067934")), QString());
    QCOMPARE(ids.value(QStringLiteral("Johnny CACHE")), QStringLiteral("00246"));
    QVERIFY(!ids.contains(QStringLiteral("Mary-Kate Olsen")));
    const QString all = joined(notes);
    QVERIFY2(all.contains(QStringLiteral("No student of these names is in the grades export, so they are left out of "
                                         "the import (enter their grades in Brightspace by hand): Pat Stranger.")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Mary-Kate Olsen (2 students of that name in the export)")), qPrintable(all));
    QVERIFY2(all.contains(brightspace::PUBLISH_WARNING), qPrintable(all));
    if (minimal) {
        QCOMPARE(read.header, (QStringList{QStringLiteral("OrgDefinedId"), QStringLiteral("Essay 2 Points Grade"),
                                           QStringLiteral("End-of-Line Indicator")}));
        QCOMPARE(read.grades.size(), 2);
        QVERIFY(filled.startsWith("OrgDefinedId,Essay 2 Points Grade,End-of-Line Indicator\r\n#00246,81,#\r\n"));
    } else {
        // Every byte but the two filled cells as exported.
        QByteArray restored = filled;
        restored.replace("jcache@uni.edu,81,", "jcache@uni.edu,,");
        restored.replace("zunal@uni.edu,64,", "zunal@uni.edu,,");
        QCOMPARE(restored, exported);
        QCOMPARE(read.header.last(), QStringLiteral("End-of-Line Indicator"));
    }
}

void TestBlackboardBrightspacePack::brightspace_refused_data()
{
    QTest::addColumn<QByteArray>("exported");
    QTest::addColumn<QString>("error");
    QTest::addRow("no names") << QByteArray("OrgDefinedId,Essay 1 Points Grade,End-of-Line Indicator\n#1,,#\n")
                              << QStringLiteral("The grades export has no First Name and Last Name columns, and the "
                                                "submissions download names the students only by name: export the "
                                                "grades again with the user details First Name and Last Name ticked");
    QTest::addRow("indicator not last")
        << QByteArray("OrgDefinedId,Last Name,First Name,End-of-Line Indicator,Essay 1 Points Grade\n")
        << QStringLiteral("The grades export's last column is not \u201CEnd-of-Line Indicator\u201D, which "
                          "Brightspace's import needs: export the grades from Brightspace again");
    QTest::addRow("no id column") << QByteArray("Last Name,First Name,Essay 1 Points Grade,End-of-Line Indicator\n")
                                  << QStringLiteral("The file has neither an OrgDefinedId nor a Username column, so it "
                                                    "is not a Brightspace grades export");
    QTest::addRow("maximum not 100")
        << QByteArray("OrgDefinedId,Last Name,First Name,Essay 1 Points Grade <Numeric MaxPoints:50>,End-of-Line "
                      "Indicator\n#00246,Cache,Johnny,,#\n")
        << QStringLiteral(
               "The grade item \u201CEssay 1\u201D is worth 50 points in Brightspace, not 100: the marks are "
               "out of 100. Set its maximum to 100 and export again, or scale the marks to the item's "
               "maximum.");
    QTest::addRow("nobody matched")
        << QByteArray(
               "OrgDefinedId,Last Name,First Name,Essay 1 Points Grade,End-of-Line Indicator\n#9,Else,Someone,,#\n")
        << QStringLiteral("No grade to send back to Brightspace: no student with a mark was matched to a row of the "
                          "grades export by name");
}

void TestBlackboardBrightspacePack::brightspace_refused()
{
    QFETCH(QByteArray, exported);
    QFETCH(QString, error);
    QStringList notes;
    QHash<QString, QString> ids;
    try {
        brightspace::fill_grades(exported, QStringLiteral("Essay 1"), batch_of(brightspace_class()), notes, ids);
        QFAIL("filled");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, error);
    }
}

// Both packs whole: the grade file and the receipts named for the students, nothing else.
void TestBlackboardBrightspacePack::packs()
{
    std::vector<Packed> board = blackboard_class();
    std::vector<Packed> space = brightspace_class();
    for (std::size_t i = 0; i < board.size(); ++i)
        board[i].receipt_path = file(QStringLiteral("b") + QString::number(i) + QStringLiteral(".pdf"),
                                     "%PDF " + board[i].origin.user_id.toUtf8());
    for (std::size_t i = 0; i < space.size(); ++i)
        space[i].receipt_path = file(QStringLiteral("s") + QString::number(i) + QStringLiteral(".pdf"),
                                     "%PDF " + space[i].origin.name.toUtf8());

    QTemporaryDir out_b;
    blackboard::PackOptions b;
    b.grades_path =
        file(QStringLiteral("gc_BIO101_column_2024-03-05-08-00-00.xls"),
             tab_file({FULL_HEADER, QStringLiteral("\"Smith\",\"John\",\"j_smith\",\"\",\"\",\"\",\"\",\"\""),
                       QStringLiteral("\"\u00DCnal\",\"Zo\u00EB\",\"zo\u00EB.unal@uni.nl\",\"\",\"\",\"\","
                                      "\"\",\"\""),
                       QStringLiteral("\"Lee\",\"Kim\",\"klee\",\"\",\"\",\"\",\"\",\"\"")}));
    b.column_id = QStringLiteral("3229258");
    const PackOutcome board_pack = write_pack_of<blackboard::PackFormat>(board, b, out_b.path());
    QCOMPARE(board_pack.files, (QStringList{out_b.filePath(QStringLiteral("blackboard-grades.xls")),
                                            out_b.filePath(QStringLiteral("blackboard-receipts.zip")),
                                            out_b.filePath(QStringLiteral("not-marked.txt"))}));
    const ZipContent board_zip = read_zip(board_pack.files[1]);
    QCOMPARE(board_zip.names,
             (QStringList{QStringLiteral("j_smith_receipt.pdf"), QStringLiteral("zo\u00EB.unal@uni.nl_receipt.pdf"),
                          QStringLiteral("klee_receipt.pdf")}));
    QCOMPARE(board_zip.contents[0], QByteArray("%PDF j_smith"));
    QFile xls(board_pack.files[0]);
    QVERIFY(xls.open(QIODevice::ReadOnly));
    QCOMPARE(blackboard_upload(xls.readAll(), b.column_id).grades.value(QStringLiteral("j_smith")),
             QStringLiteral("72"));

    QTemporaryDir out_s;
    brightspace::PackOptions s;
    s.export_path = file(QStringLiteral("BIO101_GradesExport_2024-03-05-08-00.csv"),
                         (QStringList{BRIGHTSPACE_HEADER} + BRIGHTSPACE_ROWS).join(QLatin1Char('\n')).toUtf8() + "\n");
    s.item = QStringLiteral("Essay 1");
    const PackOutcome space_pack = write_pack_of<brightspace::PackFormat>(space, s, out_s.path());
    QCOMPARE(space_pack.files.value(0), out_s.filePath(QStringLiteral("brightspace-grades.csv")));
    const ZipContent space_zip = read_zip(space_pack.files.value(1));
    // Only the students matched to the export have a receipt there; the note says how many do not.
    QCOMPARE(space_zip.names, (QStringList{QStringLiteral("00246_receipt.pdf"), QStringLiteral("20067931_receipt.pdf"),
                                           QStringLiteral("20067934_receipt.pdf")}));
    QCOMPARE(space_zip.contents[1], QByteArray("%PDF ") + QStringLiteral("Zoe\u0308  \u00DCnal").toUtf8());
    QVERIFY2(joined(space_pack.notes).contains(QStringLiteral("2 receipts are not in the zip")),
             qPrintable(joined(space_pack.notes)));

    // Without the export there is nothing to match the names to: nothing is written.
    QTemporaryDir out_none;
    try {
        write_pack_of<brightspace::PackFormat>(space, brightspace::PackOptions(), out_none.path());
        QFAIL("a pack without the export was written");
    } catch (const LmsError&) {
    }
    QVERIFY(QDir(out_none.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestBlackboardBrightspacePack)
#include "test_blackboard_brightspace_pack.moc"
