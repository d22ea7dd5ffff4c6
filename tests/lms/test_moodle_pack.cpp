#include "importer_checker.h"
#include "lms/lms_error.h"
#include "lms/moodle_pack.h"
#include "packed.h"
#include "support/file_size_limit.h"
#include "zip_fixture.h"

#include <QtTest>

using Tokens = QHash<QString, QString>;

namespace {

PackOutcome moodle_pack(const std::vector<Packed>& packed, const moodle::PackOptions& options, const QString& folder)
{
    return write_pack_of<moodle::PackFormat>(packed, options, folder);
}

const QString ANNA = QStringLiteral("Anna Müller");

Packed marked(const QString& name, const QString& id, int grade, const QString& feedback,
              const QString& receipt = QString())
{
    Packed m;
    m.origin = *parse_moodle_entry(name + QLatin1Char('_') + id + QStringLiteral("_assignsubmission_file/essay.docx"));
    m.result.grade = grade;
    m.result.feedback = feedback;
    m.receipt_path = receipt;
    return m;
}

const QString FEEDBACK_1 = QStringLiteral("Good work & <b>clear</b>\nSee \"breakdown\".");
const QString FEEDBACK_1_CELL =
    QStringLiteral("\"Good work &amp; &lt;b&gt;clear&lt;/b&gt;<br>See &quot;breakdown&quot;.\"");

std::vector<Packed> two_students()
{
    return {marked(ANNA, QStringLiteral("1234567"), 75, FEEDBACK_1),
            marked(QStringLiteral("Jean Luc ONeil"), QStringLiteral("1234568"), 62, QStringLiteral("Fine"))};
}

QByteArray build(const QStringList& lines, const Tokens& tokens, bool bom, const QString& eol, bool final_eol = true)
{
    QString text = lines.join(eol) + (final_eol ? eol : QString());
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

const QString TYPICAL_HEADER =
    QStringLiteral("Identifier,\"Full name\",\"Email address\",Status,Grade,\"Maximum Grade\",\"Grade can be changed\","
                   "\"Last modified (submission)\",\"Last modified (grade)\",\"Feedback comments\"");
const QStringList TYPICAL_ROWS{
    QStringLiteral("\"Participant 1234567\",\"Anna Müller\",anna@example.org,\"Submitted for grading - Not graded\","
                   "{G1},{MAX},Yes,\"Friday, 24 November 2023, 9:05 AM\",-,{F1}"),
    QStringLiteral(
        "\"Participant 1234568\",\"Jean Luc ONeil\",jean@example.org,\"Submitted for grading - Graded\","
        "{G2},{MAX},Yes,\"Friday, 24 November 2023, 9:06 AM\",\"Saturday, 25 November 2023, 10:30 AM\",{F2}"),
    QStringLiteral("\"Participant 1234570\",\"Zoë Ünal\",zoe@example.org,\"No submission - Graded\",40.00,{MAX},Yes,-,"
                   "\"Saturday, 25 November 2023, 10:31 AM\",\"<p>Stored, \"\"kept\"\"</p>\""),
};

}  // namespace

// Filling the grading worksheet Moodle gave, and sending receipts back as feedback files.
class TestMoodlePack : public QObject
{
    Q_OBJECT
private slots:
    void fill_worksheet_data();
    void fill_worksheet();
    void rejected_worksheets_data();
    void rejected_worksheets();
    void team_worksheet();
    void default_group_pack();
    void minimal_worksheet_data();
    void minimal_worksheet();
    void pack();
    void pack_failure_leaves_nothing();
    void full_disk_leaves_nothing();

private:
    QString receipt(const QString& name, const QByteArray& content);
    QTemporaryDir dir_;
};

QString TestMoodlePack::receipt(const QString& name, const QByteArray& content)
{
    const QString path = dir_.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write a receipt");
    return path;
}

void TestMoodlePack::fill_worksheet_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("eol");
    QTest::addColumn<bool>("final_eol");
    QTest::addColumn<QString>("max");
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QString>("g1");
    QTest::addColumn<QString>("g2");

    const QString lf = QStringLiteral("\n");
    QTest::addRow("as downloaded, feedback")
        << TYPICAL_HEADER << TYPICAL_ROWS << true << lf << true << QStringLiteral("100.00") << true
        << QStringLiteral("75.00") << QStringLiteral("62.00");
    QTest::addRow("as downloaded, no feedback")
        << TYPICAL_HEADER << TYPICAL_ROWS << true << lf << true << QStringLiteral("100.00") << false
        << QStringLiteral("75.00") << QStringLiteral("62.00");
    QTest::addRow("CRLF, no BOM, no last line end")
        << TYPICAL_HEADER << TYPICAL_ROWS << false << QStringLiteral("\r\n") << false << QStringLiteral("100.00")
        << true << QStringLiteral("75.00") << QStringLiteral("62.00");
    QTest::addRow("decimal comma") << TYPICAL_HEADER << TYPICAL_ROWS << true << lf << true
                                   << QStringLiteral("\"100,00\"") << true << QStringLiteral("\"75,00\"")
                                   << QStringLiteral("\"62,00\"");
    QTest::addRow("no decimals") << TYPICAL_HEADER << TYPICAL_ROWS << true << lf << true << QStringLiteral("100")
                                 << true << QStringLiteral("75") << QStringLiteral("62");
    QTest::addRow("blind marking, no identity columns")
        << QStringLiteral("Identifier,Status,Grade,\"Maximum Grade\",\"Grade can be changed\","
                          "\"Last modified (submission)\",\"Last modified (grade)\",\"Feedback comments\"")
        << QStringList{QStringLiteral("\"Participant 1234567\",Submitted,{G1},{MAX},Yes,-,-,{F1}"),
                       QStringLiteral("\"Participant 1234568\",Submitted,{G2},{MAX},Yes,-,"
                                      "\"Saturday, 25 November 2023, 10:30 AM\",{F2}"),
                       QStringLiteral("\"Participant 1234570\",Submitted,,{MAX},Yes,-,-,")}
        << true << lf << true << QStringLiteral("100.00") << true << QStringLiteral("75.00") << QStringLiteral("62.00");
    QTest::addRow("extra columns, other order, line break in a cell")
        << QStringLiteral("\"Marking workflow state\",Identifier,\"Last modified (grade)\",\"Online text "
                          "submissions\",\"Feedback comments\",Grade,\"Maximum Grade\",Outcomes")
        << QStringList{QStringLiteral("\"In review\",\"Participant 1234567\",-,\"<p>line one\nline two</p>\",{F1},{G1},"
                                      "{MAX},"),
                       QStringLiteral("Released,\"Participant 1234568\",\"Saturday, 25 November 2023, 10:30 AM\",,"
                                      "{F2},{G2},{MAX},Good"),
                       QStringLiteral(",\"Participant 1234570\",-,,,,{MAX},")}
        << true << lf << true << QStringLiteral("100.00") << true << QStringLiteral("75.00") << QStringLiteral("62.00");
}

void TestMoodlePack::fill_worksheet()
{
    QFETCH(QString, header);
    QFETCH(QStringList, rows);
    QFETCH(bool, bom);
    QFETCH(QString, eol);
    QFETCH(bool, final_eol);
    QFETCH(QString, max);
    QFETCH(bool, feedback);
    QFETCH(QString, g1);
    QFETCH(QString, g2);

    const QStringList lines = QStringList{header} + rows;
    const QString old_comment = QStringLiteral("\"<p>Old comment</p>\"");
    const QByteArray original = build(lines,
                                      {{QStringLiteral("G1"), QString()},
                                       {QStringLiteral("G2"), QStringLiteral("55.00")},
                                       {QStringLiteral("F1"), QString()},
                                       {QStringLiteral("F2"), old_comment},
                                       {QStringLiteral("MAX"), max}},
                                      bom, eol, final_eol);
    // Only the marked students' Grade (and Feedback comments) cells differ, byte for byte.
    const QByteArray expected = build(lines,
                                      {{QStringLiteral("G1"), g1},
                                       {QStringLiteral("G2"), g2},
                                       {QStringLiteral("F1"), feedback ? FEEDBACK_1_CELL : QString()},
                                       {QStringLiteral("F2"), feedback ? QStringLiteral("Fine") : old_comment},
                                       {QStringLiteral("MAX"), max}},
                                      bom, eol, final_eol);

    QStringList notes;
    const QByteArray filled = moodle::fill_worksheet(original, batch_of(two_students()), feedback, notes);
    QCOMPARE(QString::fromUtf8(filled), QString::fromUtf8(expected));
    QCOMPARE(filled, expected);
    QVERIFY2(notes.contains(QStringLiteral("1 of the worksheet's students have no marked submission; their rows are "
                                           "left as they were.")),
             qPrintable(notes.join(QLatin1Char('\n'))));

    // Read back as Moodle reads it.
    const MoodleImport before = moodle_import(original);
    const MoodleImport after = moodle_import(filled);
    QCOMPARE(before.error, QString());
    QCOMPARE(after.error, QString());
    QCOMPARE(after.header, before.header);
    QCOMPARE(after.rows.keys().size(), 3);
    QCOMPARE(after.cell(QStringLiteral("1234567"), after.grade).remove(QLatin1Char('"')),
             QString(g1).remove(QLatin1Char('"')));
    QCOMPARE(after.cell(QStringLiteral("1234570"), after.grade), before.cell(QStringLiteral("1234570"), before.grade));
    if (after.feedback >= 0) {
        QCOMPARE(after.cell(QStringLiteral("1234568"), after.feedback),
                 feedback ? QStringLiteral("Fine") : QStringLiteral("<p>Old comment</p>"));
        // An unmarked student's stored comment is never blanked.
        QCOMPARE(after.cell(QStringLiteral("1234570"), after.feedback),
                 before.cell(QStringLiteral("1234570"), before.feedback));
    }
    for (const QString& id : before.rows.keys()) {
        QCOMPARE(after.cell(id, after.modified), before.cell(id, before.modified));
        // Graded in Moodle half a minute after the date the worksheet shows: still accepted.
        const QString date = after.cell(id, after.modified);
        if (date != QLatin1String("-")) {
            const QDateTime shown =
                QLocale(QLocale::English).toDateTime(date, QStringLiteral("dddd, d MMMM yyyy, h:mm AP"));
            QVERIFY2(shown.isValid(), qPrintable(date));
            QVERIFY(!moodle_stale(date, shown.toSecsSinceEpoch() + 30));
            QVERIFY(moodle_stale(date, shown.toSecsSinceEpoch() + 90));
        }
    }
}

void TestMoodlePack::rejected_worksheets_data()
{
    QTest::addColumn<QByteArray>("worksheet");
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QString>("message");

    const QString row1 = QStringLiteral("\"Participant 1234567\",,100.00,-");
    const QString row2 = QStringLiteral("\"Participant 1234568\",,100.00,-");
    const auto sheet = [&](const QString& header, QStringList rows = {}) {
        if (rows.isEmpty())
            rows = QStringList{row1, row2};
        return build(QStringList{header} + rows, {}, true, QStringLiteral("\n"));
    };
    const QString good = QStringLiteral("Identifier,Grade,\"Maximum Grade\",\"Last modified (grade)\"");

    QTest::addRow("semicolons") << build(
                                       {QStringLiteral("Identifier;Grade;\"Maximum Grade\";\"Last modified (grade)\""),
                                        QStringLiteral("\"Participant 1234567\";;100.00;-")},
                                       {}, true, QStringLiteral("\n"))
                                << false << QStringLiteral("The worksheet's fields are separated by semicolons");
    QTest::addRow("tabs") << build({QStringLiteral("Identifier\tGrade\t\"Last modified (grade)\"")}, {}, true,
                                   QStringLiteral("\n"))
                          << false << QStringLiteral("separated by tabs");
    QTest::addRow("german") << sheet(QStringLiteral(
                                   "Identifikator,Bewertung,Bestwertung,\"Zuletzt geändert (Bewertung)\""))
                            << false
                            << QStringLiteral("The worksheet has no \u201CIdentifier\u201D or \u201CGrade\u201D or "
                                              "\u201CLast modified (grade)\u201D column (its header reads "
                                              "\u201CIdentifikator\u201D");
    QTest::addRow("identifier without its word")
        << sheet(good, {QStringLiteral("1234567,,100.00,-")}) << false
        << QStringLiteral("Row 2 of the worksheet has the identifier \u201C1234567\u201D, which does not start with "
                          "\u201CParticipant\u201D");
    QTest::addRow("canvas gradebook") << sheet(QStringLiteral("Student,ID,Section,\"Essay 1 (5678)\"")) << false
                                      << QStringLiteral("This is a Canvas gradebook, not a Moodle grading worksheet");
    QTest::addRow("no feedback column") << sheet(good) << true
                                        << QStringLiteral("The worksheet has no \u201CFeedback comments\u201D column");
    QTest::addRow("row with a field too many")
        << sheet(good, {row1, row2 + QStringLiteral(",extra")}) << false
        << QStringLiteral("Row 3 of the worksheet has 5 fields where the header has 4");
    QTest::addRow("scale") << sheet(QStringLiteral("Identifier,Grade,Scale,\"Last modified (grade)\"")) << false
                           << QStringLiteral("graded on a scale");
    QTest::addRow("student missing") << sheet(good, {row1}) << false
                                     << QStringLiteral("Participant 1234568 (Jean Luc ONeil) is not in the worksheet");
    // Out of 100 and below or above it: refused unless scaled, saying the maximum found.
    QTest::addRow("maximum below 100")
        << sheet(good, {QStringLiteral("\"Participant 1234567\",,20.00,-"), row2}) << false
        << QStringLiteral("The assignment's maximum grade in Moodle is 20.00, not 100: the marks are out of 100.");
    QTest::addRow("maximum above 100") << sheet(good, {QStringLiteral("\"Participant 1234567\",,200.00,-"), row2})
                                       << false
                                       << QStringLiteral(
                                              "The assignment's maximum grade in Moodle is 200.00, not 100: ");
    QTest::addRow("maximum not a number")
        << sheet(good, {QStringLiteral("\"Participant 1234567\",,ten,-"), row2}) << false
        << QStringLiteral("Row 2 of the worksheet gives the maximum grade as \u201Cten\u201D, which is not a number");
    QTest::addRow("feedback column first")
        << sheet(QStringLiteral("\"Feedback comments\",Identifier,Grade,\"Last modified (grade)\""),
                 {QStringLiteral(",\"Participant 1234567\",,-"), QStringLiteral(",\"Participant 1234568\",,-")})
        << true << QStringLiteral("column is its first, which Moodle's importer never reads");
    QTest::addRow("spaces on a line between rows")
        << sheet(good, {row1, QStringLiteral("   "), row2}) << false
        << QStringLiteral("Row 3 of the worksheet has 1 fields where the header has 4");
    QTest::addRow("quote never closed") << sheet(good, {row1, QStringLiteral("\"Participant 1234568,,100.00,-")})
                                        << false << QStringLiteral("the quoted cell opened on line 3 is never closed");
    QTest::addRow("empty") << QByteArray() << false << QStringLiteral("The worksheet is empty");
}

void TestMoodlePack::rejected_worksheets()
{
    QFETCH(QByteArray, worksheet);
    QFETCH(bool, feedback);
    QFETCH(QString, message);

    QStringList notes;
    try {
        moodle::fill_worksheet(worksheet, batch_of(two_students()), feedback, notes);
        QFAIL("accepted");
    } catch (const LmsError& e) {
        QVERIFY2(e.text.contains(message), qPrintable(e.text));
    }

    // Through the whole pack, nothing is written.
    const QString sheet_path = dir_.filePath(QStringLiteral("Grades-BIO101-Essay-42.csv"));
    QFile f(sheet_path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(worksheet);
    f.close();
    std::vector<Packed> students = two_students();
    for (Packed& m : students)
        m.receipt_path = receipt(QStringLiteral("r.pdf"), "%PDF-1.4");
    QTemporaryDir out;
    QVERIFY_EXCEPTION_THROWN(moodle_pack(students, {sheet_path, feedback}, out.path()), LmsError);
    QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A team's grade goes to every member's row, found by the Group column.
void TestMoodlePack::team_worksheet()
{
    const QByteArray worksheet =
        build({QStringLiteral("Identifier,\"Full name\",Group,Grade,\"Maximum Grade\",\"Last modified (grade)\""),
               QStringLiteral("\"Participant 1234567\",\"Anna Müller\",\"Team_A & B\",,100.00,-"),
               QStringLiteral("\"Participant 1234568\",\"Jean Luc ONeil\",\"Team_A & B\",,100.00,-"),
               QStringLiteral("\"Participant 1234570\",\"Zoë Ünal\",\"Team C\",,100.00,-")},
              {}, true, QStringLiteral("\n"));
    QStringList notes;
    const QByteArray filled = moodle::fill_worksheet(
        worksheet, batch_of({marked(QStringLiteral("Team A  B"), QStringLiteral("42"), 81, QString())}), false, notes);
    const MoodleImport read = moodle_import(filled);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("81.00"));
    QCOMPARE(read.cell(QStringLiteral("1234568"), read.grade), QStringLiteral("81.00"));
    QCOMPARE(read.cell(QStringLiteral("1234570"), read.grade), QString());
    QVERIFY(notes.join(QLatin1Char(' ')).contains(QLatin1String("Moodle 4.3 or later")));

    QVERIFY_EXCEPTION_THROWN(
        moodle::fill_worksheet(
            worksheet, batch_of({marked(QStringLiteral("Team D"), QStringLiteral("43"), 81, QString())}), false, notes),
        LmsError);
}

// Students in no group share one submission with no id: graded by their Group cell, but no
// feedback file can reach them.
void TestMoodlePack::default_group_pack()
{
    const QString sheet_path = dir_.filePath(QStringLiteral("Grades-team.csv"));
    QFile f(sheet_path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(build({QStringLiteral("Identifier,Group,Grade,\"Last modified (grade)\""),
                   QStringLiteral("\"Participant 1234567\",\"Team_A & B\",,-"),
                   QStringLiteral("\"Participant 1234571\",\"Default group\",,-")},
                  {}, true, QStringLiteral("\n")));
    f.close();
    Packed team = marked(QStringLiteral("Team A  B"), QStringLiteral("42"), 70, QString(),
                         receipt(QStringLiteral("42.pdf"), "%PDF team"));
    Packed loners;
    loners.origin = *parse_moodle_entry(QStringLiteral("Default group_assignsubmission_file/plan.pdf"));
    loners.result.grade = 58;
    loners.receipt_path = receipt(QStringLiteral("default.pdf"), "%PDF default");

    QTemporaryDir out;
    const PackOutcome outcome = moodle_pack({team, loners}, {sheet_path, false}, out.path());
    QFile written(outcome.files.at(0));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const MoodleImport read = moodle_import(written.readAll());
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("70.00"));
    QCOMPARE(read.cell(QStringLiteral("1234571"), read.grade), QStringLiteral("58.00"));
    const ZipContent zip = read_zip(outcome.files.at(1));
    QCOMPARE(zip.names, QStringList{QStringLiteral("Team A  B_42_assignsubmission_file_42 receipt.pdf")});
    QVERIFY(moodle_feedback_match(zip.names[0], {QStringLiteral("42")}, 5));
    QVERIFY2(outcome.notes.join(QLatin1Char(' '))
                 .contains(QLatin1String("The default group's receipt is not in "
                                         "feedback-files.zip")),
             qPrintable(outcome.notes.join(QLatin1Char('\n'))));
}

void TestMoodlePack::minimal_worksheet_data()
{
    QTest::addColumn<bool>("feedback");
    QTest::addRow("grades only") << false;
    QTest::addRow("with feedback") << true;
}

void TestMoodlePack::minimal_worksheet()
{
    QFETCH(bool, feedback);
    QStringList notes;
    const QByteArray sheet = moodle::minimal_worksheet(batch_of(two_students()), feedback, notes);
    QVERIFY(sheet.startsWith("\xEF\xBB\xBF"));
    const MoodleImport read = moodle_import(sheet);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.header,
             feedback ? (QStringList{QStringLiteral("Identifier"), QStringLiteral("Grade"),
                                     QStringLiteral("Last modified (grade)"), QStringLiteral("Feedback comments")})
                      : (QStringList{QStringLiteral("Identifier"), QStringLiteral("Grade"),
                                     QStringLiteral("Last modified (grade)")}));
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("75.00"));
    QCOMPARE(read.cell(QStringLiteral("1234568"), read.grade), QStringLiteral("62.00"));
    if (feedback)
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.feedback),
                 QStringLiteral("Good work &amp; &lt;b&gt;clear&lt;/b&gt;<br>See &quot;breakdown&quot;."));
    // With no date, a student already graded in Moodle is stale: the dialog must say so.
    QVERIFY(moodle_stale(read.cell(QStringLiteral("1234568"), read.modified), 1700000000));
    QVERIFY2(
        notes.join(QLatin1Char(' '))
            .contains(QLatin1String(
                "Allow updating records that have been modified more recently in Moodle than in the spreadsheet.")),
        qPrintable(notes.join(QLatin1Char('\n'))));
}

void TestMoodlePack::pack()
{
    const QString sheet_path = dir_.filePath(QStringLiteral("Grades-BIO101-Essay-42.csv"));
    const QByteArray original = build(QStringList{TYPICAL_HEADER} + TYPICAL_ROWS,
                                      {{QStringLiteral("G1"), QString()},
                                       {QStringLiteral("G2"), QString()},
                                       {QStringLiteral("F1"), QString()},
                                       {QStringLiteral("F2"), QString()},
                                       {QStringLiteral("MAX"), QStringLiteral("100.00")}},
                                      true, QStringLiteral("\n"));
    QFile f(sheet_path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(original);
    f.close();

    std::vector<Packed> students = two_students();
    students[0].receipt_path = receipt(QStringLiteral("1234567.pdf"), "%PDF anna");
    students[1].receipt_path = receipt(QStringLiteral("1234568.pdf"), "%PDF jean");
    // Anna's second file, and a name the importer would skip as hidden.
    students.push_back(marked(ANNA, QStringLiteral("1234567"), 80, QStringLiteral("Second"),
                              receipt(QStringLiteral("1234567-2.pdf"), "%PDF anna 2")));
    Packed dotted = marked(QStringLiteral(".Zoë"), QStringLiteral("1234570"), 50, QString(),
                           receipt(QStringLiteral("1234570.pdf"), "%PDF zoe"));
    students.push_back(dotted);

    QTemporaryDir out;
    const PackOutcome outcome = moodle_pack(students, {sheet_path, true}, out.path());
    QCOMPARE(outcome.files, (QStringList{out.filePath(QStringLiteral("moodle-grades.csv")),
                                         out.filePath(QStringLiteral("feedback-files.zip"))}));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("feedback-files.zip"), QStringLiteral("moodle-grades.csv")}));
    QVERIFY(
        outcome.notes.join(QLatin1Char(' '))
            .contains(QStringLiteral(
                "Participant 1234567 (Anna Müller) has 2 marked files; the worksheet holds the grade of the last")));
    // The original is untouched; the copy holds the last grade of each student.
    QFile check(sheet_path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), original);
    QFile written(outcome.files[0]);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const MoodleImport read = moodle_import(written.readAll());
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("80.00"));
    QCOMPARE(read.cell(QStringLiteral("1234570"), read.grade), QStringLiteral("50.00"));

    // Each receipt reaches its participant, by the rule of 4.1.0 (five pieces) and of later releases.
    const ZipContent zip = read_zip(outcome.files[1]);
    const QSet<QString> participants{QStringLiteral("1234567"), QStringLiteral("1234568"), QStringLiteral("1234570")};
    QHash<QString, QStringList> stored;
    QHash<QString, QByteArray> content;
    for (int i = 0; i < zip.names.size(); ++i) {
        for (const int pieces : {5, 4}) {
            const auto match = moodle_feedback_match(zip.names[i], participants, pieces);
            QVERIFY2(match, qPrintable(zip.names[i]));
            if (pieces == 5) {
                stored[match->participant].append(match->stored_name);
                content[match->stored_name] = zip.contents[i];
            }
        }
    }
    // One receipt per participant: that of the file whose grade the worksheet holds.
    QCOMPARE(stored.value(QStringLiteral("1234567")), QStringList{QStringLiteral("1234567 receipt.pdf")});
    QCOMPARE(stored.value(QStringLiteral("1234568")), QStringList{QStringLiteral("1234568 receipt.pdf")});
    QCOMPARE(stored.value(QStringLiteral("1234570")), QStringList{QStringLiteral("1234570 receipt.pdf")});
    QCOMPARE(content.value(QStringLiteral("1234567 receipt.pdf")), QByteArray("%PDF anna 2"));
    QCOMPARE(content.value(QStringLiteral("1234568 receipt.pdf")), QByteArray("%PDF jean"));
    QVERIFY(zip.names.contains(QStringLiteral("Participant_1234570_assignsubmission_file_1234570 receipt.pdf")));
    QVERIFY(zip.names.contains(QStringLiteral("Anna Müller_1234567_assignsubmission_file_1234567 receipt.pdf")));
}

// A receipt that cannot be read stops the pack; the folder keeps only what it had.
void TestMoodlePack::pack_failure_leaves_nothing()
{
    QTemporaryDir out;
    const QString old = out.filePath(QStringLiteral("moodle-grades.csv"));
    QFile f(old);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();
    std::vector<Packed> students = two_students();
    students[0].receipt_path = receipt(QStringLiteral("ok.pdf"), "%PDF");
    students[1].receipt_path = dir_.filePath(QStringLiteral("missing.pdf"));
    try {
        moodle_pack(students, {QString(), false}, out.path());
        QFAIL("written");
    } catch (const LmsError& e) {
        QVERIFY2(e.text.contains(QLatin1String("Cannot read the receipt")), qPrintable(e.text));
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("moodle-grades.csv")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
}

// A disk that fills while the worksheet is written: a failure with the system's words, nothing left.
void TestMoodlePack::full_disk_leaves_nothing()
{
    QTemporaryDir out;
    std::vector<Packed> students = two_students();
    students[0].receipt_path = receipt(QStringLiteral("a.pdf"), "%PDF anna");
    students[1].receipt_path = receipt(QStringLiteral("b.pdf"), "%PDF jean");
    QString message;
    {
        const FileSizeLimit limit(40);
        try {
            moodle_pack(students, {QString(), true}, out.path());
        } catch (const LmsError& e) {
            message = e.text;
        }
    }
    QVERIFY2(message.contains(QLatin1String("File too large")), qPrintable(message));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestMoodlePack)
#include "test_moodle_pack.moc"
