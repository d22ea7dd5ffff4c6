#include "importer_checker.h"
#include "lms/lms_error.h"
#include "lms/moodle_pack.h"
#include "packed.h"
#include "support/file_size_limit.h"
#include "zip_fixture.h"

#include <QtTest>

#include <tuple>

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

// A file the grader could not mark, as it reports one: no mark, one Error entry with the reason.
GradingResult unmarked(GradingResult::Outcome outcome, const QString& reason)
{
    GradingResult result;
    result.outcome = outcome;
    result.feedback = QStringLiteral("Error: ") + reason;
    result.breakdown = {BreakdownEntry::failure(reason)};
    return result;
}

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
    void placeholders_in_user_text_data();
    void placeholders_in_user_text();
    void the_file_handed_in_last_counts();
    void team_worksheet();
    void default_group_pack();
    void minimal_worksheet_data();
    void minimal_worksheet();
    void final_marks_go_back();
    void scaled_worksheet_data();
    void scaled_worksheet();
    void importer_columns_data();
    void importer_columns();
    void row_lengths_data();
    void row_lengths();
    void not_marked_data();
    void not_marked();
    void nothing_marked();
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

void TestMoodlePack::placeholders_in_user_text_data()
{
    QTest::addColumn<QString>("identifier");  // of the worksheet's first row
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("name");  // the student's, in the download
    QTest::addColumn<int>("grade");
    QTest::addColumn<QString>("message");  // the failure, or else a note

    const QString id = QStringLiteral("Participant 1234567");
    QTest::addRow("two files of one student")
        << id << QStringLiteral("100.00") << QStringLiteral("Anna %2 %1") << 75
        << QStringLiteral("Participant 1234567 (Anna %2 %1) has 2 files; the worksheet holds the grade of the one "
                          "that counts, \u201Cessay%3.docx\u201D.");
    QTest::addRow("identifier without its word")
        << QStringLiteral("%3%2") << QStringLiteral("100.00") << ANNA << 75
        << QStringLiteral("Row 2 of the worksheet has the identifier \u201C%3%2\u201D, which does not start with "
                          "\u201CParticipant\u201D as Moodle in English writes it");
    QTest::addRow("negative grade") << id << QStringLiteral("100.00") << QStringLiteral("Anna %1%2") << -1
                                    << QStringLiteral("The grade -1 of Participant 1234567 (Anna %1%2) is negative; "
                                                      "Moodle would ignore it");
    // A maximum that is not 100 is refused before any student is named.
    QTest::addRow("a maximum of 20")
        << id << QStringLiteral("20.00") << QStringLiteral("%3 %2 %1") << 75
        << QStringLiteral("The assignment's maximum grade in Moodle is 20.00, not 100: the marks are out of 100. Set "
                          "the maximum grade to 100 in Moodle and download the worksheet again, or scale the marks to "
                          "the column's maximum.");
}

// Names and cells are the students' and Moodle's text: a %N in them stays as it is in a message.
void TestMoodlePack::placeholders_in_user_text()
{
    QFETCH(QString, identifier);
    QFETCH(QString, maximum);
    QFETCH(QString, name);
    QFETCH(int, grade);
    QFETCH(QString, message);

    const QByteArray worksheet =
        build({QStringLiteral("Identifier,Grade,\"Maximum Grade\",\"Last modified (grade)\""),
               QLatin1Char('"') + identifier + QStringLiteral("\",,") + maximum + QStringLiteral(",-")},
              {}, true, QStringLiteral("\n"));
    std::vector<Packed> students;
    for (const QString& file : {QStringLiteral("draft.docx"), QStringLiteral("essay%3.docx")}) {
        Packed m;
        m.origin = *parse_moodle_entry(name + QStringLiteral("_1234567_assignsubmission_file/") + file);
        m.result.grade = grade;
        students.push_back(m);
    }
    QStringList notes;
    try {
        moodle::fill_worksheet(worksheet, batch_of(students), false, notes);
        QVERIFY2(notes.contains(message), qPrintable(notes.join(QLatin1Char('\n'))));
    } catch (const LmsError& e) {
        QCOMPARE(e.text, message);
    }
}

// The download's order is not the order of handing in: the grade and the note are those of the
// file handed in last, wherever it stands.
void TestMoodlePack::the_file_handed_in_last_counts()
{
    const QByteArray worksheet = build({QStringLiteral("Identifier,Grade,\"Maximum Grade\",\"Last modified (grade)\""),
                                        QStringLiteral("\"Participant 1234567\",,100.00,-")},
                                       {}, true, QStringLiteral("\n"));
    MarkedBatch batch;
    const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    for (const auto& [file, grade, submitted] : {std::make_tuple(QStringLiteral("final.docx"), 88, monday.addDays(2)),
                                                 std::make_tuple(QStringLiteral("draft.docx"), 40, monday)}) {
        Packed p;
        p.origin = *parse_moodle_entry(ANNA + QStringLiteral("_1234567_assignsubmission_file/") + file);
        p.result.grade = grade;
        MarkedSubmission m = batch_of({p}).first();
        m.input.submitted = submitted;
        batch.append(m);
    }
    QStringList notes;
    const MoodleImport read = moodle_import(moodle::fill_worksheet(worksheet, batch, false, notes));
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("88.00"));
    QVERIFY2(notes.contains(QStringLiteral("Participant 1234567 (Anna Müller) has 2 files; the worksheet holds the "
                                           "grade of the one that counts, \u201Cfinal.docx\u201D.")),
             qPrintable(notes.join(QLatin1Char('\n'))));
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

// The Grade Moodle reads is the lecturer's final mark, the machine's where there is none; the
// feedback is what the result carries, line breaks and all.
void TestMoodlePack::final_marks_go_back()
{
    MarkedBatch batch = batch_of(two_students());
    MarkedSubmission anna = batch.at(0);
    anna.review.final_mark = 88;
    anna.review.reason = QStringLiteral("moderated");
    anna.result.feedback = QStringLiteral("Well argued.\n\nYour essay uses Arial.");
    batch.replace(0, anna);
    const QByteArray original = build(QStringList{TYPICAL_HEADER} + TYPICAL_ROWS,
                                      {{QStringLiteral("G1"), QString()},
                                       {QStringLiteral("G2"), QString()},
                                       {QStringLiteral("F1"), QString()},
                                       {QStringLiteral("F2"), QString()},
                                       {QStringLiteral("MAX"), QStringLiteral("100.00")}},
                                      false, QStringLiteral("\n"));
    QStringList notes;
    for (const QByteArray& sheet :
         {moodle::fill_worksheet(original, batch, true, notes), moodle::minimal_worksheet(batch, true, notes)}) {
        const MoodleImport read = moodle_import(sheet);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("88.00"));
        QCOMPARE(read.cell(QStringLiteral("1234568"), read.grade), QStringLiteral("62.00"));
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.feedback),
                 QStringLiteral("Well argued.<br><br>Your essay uses Arial."));
    }
    // Scaled, the final mark is what is scaled.
    const QByteArray fifty = build(QStringList{TYPICAL_HEADER} + TYPICAL_ROWS,
                                   {{QStringLiteral("G1"), QString()},
                                    {QStringLiteral("G2"), QString()},
                                    {QStringLiteral("F1"), QString()},
                                    {QStringLiteral("F2"), QString()},
                                    {QStringLiteral("MAX"), QStringLiteral("50.00")}},
                                   false, QStringLiteral("\n"));
    const MoodleImport scaled = moodle_import(moodle::fill_worksheet(fifty, batch, false, notes, true));
    QCOMPARE(scaled.cell(QStringLiteral("1234567"), scaled.grade), QStringLiteral("44.00"));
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

void TestMoodlePack::scaled_worksheet_data()
{
    QTest::addColumn<QString>("max");  // the Maximum Grade cell as Moodle writes it
    QTest::addColumn<QString>("g1");   // Anna's 75
    QTest::addColumn<QString>("g2");   // Jean's 62
    QTest::addColumn<QString>("note");
    QTest::addRow("50.00") << "50.00"
                           << "37.50"
                           << "31.00"
                           << "The marks are scaled to the assignment's maximum grade 50.00: each is written as mark "
                              "\u00D7 50.00 / 100 (75 becomes 37.50).";
    QTest::addRow("decimal comma") << "\"50,00\""
                                   << "\"37,50\""
                                   << "\"31,00\""
                                   << "(75 becomes 37,50).";
    // More decimals than the worksheet shows where the exact value needs them; Moodle reads them.
    QTest::addRow("no decimals") << "50"
                                 << "37.5"
                                 << "31"
                                 << "(75 becomes 37.5), with more decimals than the worksheet shows where the exact "
                                    "value needs them; Moodle keeps up to five.";
    QTest::addRow("7.50") << "7.50"
                          << "5.625"
                          << "4.65"
                          << "(75 becomes 5.625), with more decimals";
    // Past Moodle's five decimals, rounded half up: 0.2499975 and 0.2066646.
    QTest::addRow("five decimals") << "0.33333"
                                   << "0.25000"
                                   << "0.20666"
                                   << "(75 becomes 0.25000).";
    QTest::addRow("100, nothing to scale") << "100.00"
                                           << "75.00"
                                           << "62.00"
                                           << "";
}

// A maximum grade other than 100: refused, or each mark written out of it when the lecturer asks.
void TestMoodlePack::scaled_worksheet()
{
    QFETCH(QString, max);
    QFETCH(QString, g1);
    QFETCH(QString, g2);
    QFETCH(QString, note);
    const QStringList lines = QStringList{TYPICAL_HEADER} + TYPICAL_ROWS;
    const QByteArray original = build(lines,
                                      {{QStringLiteral("G1"), QString()},
                                       {QStringLiteral("G2"), QString()},
                                       {QStringLiteral("F1"), QString()},
                                       {QStringLiteral("F2"), QString()},
                                       {QStringLiteral("MAX"), max}},
                                      true, QStringLiteral("\n"));
    const QByteArray expected = build(lines,
                                      {{QStringLiteral("G1"), g1},
                                       {QStringLiteral("G2"), g2},
                                       {QStringLiteral("F1"), QString()},
                                       {QStringLiteral("F2"), QString()},
                                       {QStringLiteral("MAX"), max}},
                                      true, QStringLiteral("\n"));
    QStringList notes;
    const QByteArray filled = moodle::fill_worksheet(original, batch_of(two_students()), false, notes, true);
    QCOMPARE(QString::fromUtf8(filled), QString::fromUtf8(expected));
    if (note.isEmpty())
        QVERIFY(!notes.join(QLatin1Char(' ')).contains(QLatin1String("scaled")));
    else
        QVERIFY2(notes.join(QLatin1Char(' ')).contains(note), qPrintable(notes.join(QLatin1Char('\n'))));
    const MoodleImport read = moodle_import(filled);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QString(g1).remove(QLatin1Char('"')));

    // Not asked to scale: out of 100 only.
    QStringList unused;
    if (note.isEmpty()) {
        QCOMPARE(moodle::fill_worksheet(original, batch_of(two_students()), false, unused), filled);
        return;
    }
    try {
        moodle::fill_worksheet(original, batch_of(two_students()), false, unused);
        QFAIL("written out of 100");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, QStringLiteral("The assignment's maximum grade in Moodle is ") +
                             QString(max).remove(QLatin1Char('"')) +
                             QStringLiteral(", not 100: the marks are out of 100. Set the maximum grade to 100 in "
                                            "Moodle and download the worksheet again, or scale the marks to the "
                                            "column's maximum."));
    }
}

void TestMoodlePack::importer_columns_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("rows");    // Anna's and Jean's
    QTest::addColumn<QStringList>("filled");  // the same, as the pack fills them
    QTest::addRow("two Grade columns") << QStringLiteral(
                                              "Identifier,Grade,\"Maximum Grade\",\"Last modified (grade)\",Grade")
                                       << QStringList{QStringLiteral("\"Participant 1234567\",10.00,100.00,-,"),
                                                      QStringLiteral("\"Participant 1234568\",,100.00,-,20.00")}
                                       << QStringList{QStringLiteral("\"Participant 1234567\",10.00,100.00,-,75.00"),
                                                      QStringLiteral("\"Participant 1234568\",,100.00,-,62.00")};
    QTest::addRow("two Identifier columns")
        << QStringLiteral("Identifier,Grade,\"Last modified (grade)\",Identifier")
        << QStringList{QStringLiteral("\"Participant 1234568\",,-,\"Participant 1234567\""),
                       QStringLiteral("\"Participant 1234567\",,-,\"Participant 1234568\"")}
        << QStringList{QStringLiteral("\"Participant 1234568\",75.00,-,\"Participant 1234567\""),
                       QStringLiteral("\"Participant 1234567\",62.00,-,\"Participant 1234568\"")};
    QTest::addRow("two Feedback comments columns")
        << QStringLiteral("Identifier,\"Feedback comments\",Grade,\"Last modified (grade)\",\"Feedback comments\"")
        << QStringList{QStringLiteral("\"Participant 1234567\",kept,,-,"),
                       QStringLiteral("\"Participant 1234568\",kept,,-,\"<p>Old</p>\"")}
        << QStringList{QStringLiteral("\"Participant 1234567\",kept,75.00,-,") + FEEDBACK_1_CELL,
                       QStringLiteral("\"Participant 1234568\",kept,62.00,-,Fine")};
}

// With two columns of a name the importer reads, the pack fills the one it reads: the last.
void TestMoodlePack::importer_columns()
{
    QFETCH(QString, header);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, filled);
    const QByteArray original = build(QStringList{header} + rows, {}, true, QStringLiteral("\n"));
    const bool feedback = header.contains(QLatin1String("Feedback comments"));
    QStringList notes;
    const QByteArray written = moodle::fill_worksheet(original, batch_of(two_students()), feedback, notes);
    QCOMPARE(QString::fromUtf8(written),
             QString::fromUtf8(build(QStringList{header} + filled, {}, true, QStringLiteral("\n"))));
    const MoodleImport read = moodle_import(written);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade).toDouble(), 75.0);
    QCOMPARE(read.cell(QStringLiteral("1234568"), read.grade).toDouble(), 62.0);
    if (read.feedback >= 0)
        QCOMPARE(read.cell(QStringLiteral("1234568"), read.feedback), QStringLiteral("Fine"));
}

void TestMoodlePack::row_lengths_data()
{
    QTest::addColumn<int>("length");  // of the row between Anna's and Jean's; -1: spaces only
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("eol");
    const QList<QPair<const char*, QString>> ends{
        {"LF", QStringLiteral("\n")}, {"CR", QStringLiteral("\r")}, {"CRLF", QStringLiteral("\r\n")}};
    for (int length = -1; length <= 6; ++length) {
        for (const bool quoted : {false, true}) {
            for (const auto& [name, eol] : ends)
                QTest::addRow("%d fields, %s, %s", length, quoted ? "quoted" : "bare", name) << length << quoted << eol;
        }
    }
}

// Moodle refuses the whole file when a row's length differs from the header's (4), and drops empty
// lines: the pack refuses the same rows, naming them, and never crashes on any.
void TestMoodlePack::row_lengths()
{
    QFETCH(int, length);
    QFETCH(bool, quoted);
    QFETCH(QString, eol);
    const QStringList all{QStringLiteral("Participant 1234570"),
                          QString(),
                          QStringLiteral("100.00"),
                          QStringLiteral("-"),
                          QStringLiteral("x"),
                          QStringLiteral("y")};
    QStringList cells;
    for (int c = 0; c < length; ++c)
        cells.append(quoted ? QLatin1Char('"') + all.at(c) + QLatin1Char('"')
                            : (c == 0 ? QStringLiteral("\"Participant 1234570\"") : all.at(c)));
    const QString middle = length < 0 ? QStringLiteral("   ") : cells.join(QLatin1Char(','));
    const QByteArray original = build({QStringLiteral("Identifier,Grade,\"Maximum Grade\",\"Last modified (grade)\""),
                                       QStringLiteral("\"Participant 1234567\",,100.00,-"), middle,
                                       QStringLiteral("\"Participant 1234568\",,100.00,-")},
                                      {}, true, eol);
    const bool read_by_moodle = length == 0 || length == 4;
    QCOMPARE(moodle_import(original).error, read_by_moodle ? QString() : QStringLiteral("csvweirdcolumns"));
    QStringList notes;
    try {
        const QByteArray filled = moodle::fill_worksheet(original, batch_of(two_students()), false, notes);
        QVERIFY2(read_by_moodle, "a file Moodle refuses");
        const MoodleImport read = moodle_import(filled);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("75.00"));
        QCOMPARE(read.cell(QStringLiteral("1234568"), read.grade), QStringLiteral("62.00"));
    } catch (const LmsError& e) {
        QVERIFY2(!read_by_moodle, qPrintable(e.text));
        QCOMPARE(e.text, QStringLiteral("Row 3 of the worksheet has %1 fields where the header has 4; Moodle would "
                                        "refuse the whole file")
                             .arg(std::max(length, 1)));
    }
}

void TestMoodlePack::not_marked_data()
{
    QTest::addColumn<bool>("worksheet");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice");  // the last line of the entry in not-marked.txt
    const int damaged = int(GradingResult::Outcome::NotMarked);
    const QString resubmit =
        QStringLiteral("Please resubmit your work as a .docx or .pdf file that opens without errors.");
    QTest::addRow("damaged, downloaded worksheet")
        << true << damaged << "Damaged DOCX file: malformed XML in word/document.xml at line 2 (mismatched tag)"
        << resubmit;
    QTest::addRow("damaged, minimal worksheet") << false << damaged << "The PDF file is password-protected" << resubmit;
    QTest::addRow("unsupported") << true << int(GradingResult::Outcome::Unsupported) << "File format not supported"
                                 << "Please resubmit your work as a .docx or .pdf file.";
    QTest::addRow("program not installed completely")
        << true << int(GradingResult::Outcome::NotInstalled) << "The PDF reader brinmoor-pdf-text is missing"
        << "Nothing to resubmit: the program is not installed completely. Once it is repaired, this file is marked "
           "again.";
}

// A file that could not be marked sends no grade: its row is left as downloaded (a minimal worksheet
// has none), the pack lists it in words to forward, and its receipt still goes back.
void TestMoodlePack::not_marked()
{
    QFETCH(bool, worksheet);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    const QStringList lines = QStringList{TYPICAL_HEADER} + TYPICAL_ROWS;
    const QString old_comment = QStringLiteral("\"<p>Old comment</p>\"");
    const Tokens common{{QStringLiteral("G2"), QStringLiteral("55.00")},
                        {QStringLiteral("F2"), old_comment},
                        {QStringLiteral("MAX"), QStringLiteral("100.00")}};
    Tokens before = common;
    before.insert(QStringLiteral("G1"), QString());
    before.insert(QStringLiteral("F1"), QString());
    Tokens after = common;
    after.insert(QStringLiteral("G1"), QStringLiteral("75.00"));
    after.insert(QStringLiteral("F1"), FEEDBACK_1_CELL);
    const QString sheet_path = dir_.filePath(QStringLiteral("Grades-not-marked.csv"));
    QFile f(sheet_path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(build(lines, before, true, QStringLiteral("\n")));
    f.close();

    std::vector<Packed> students = two_students();
    students[0].receipt_path = receipt(QStringLiteral("a.pdf"), "%PDF anna");
    students[1].result = unmarked(GradingResult::Outcome(outcome), reason);
    students[1].receipt_path = receipt(QStringLiteral("j.pdf"), "%PDF jean, not marked");
    QTemporaryDir out;
    const PackOutcome pack = moodle_pack(students, {worksheet ? sheet_path : QString(), true}, out.path());

    QCOMPARE(pack.files, (QStringList{out.filePath(QStringLiteral("moodle-grades.csv")),
                                      out.filePath(QStringLiteral("feedback-files.zip")),
                                      out.filePath(QStringLiteral("not-marked.txt"))}));
    QCOMPARE(pack.not_marked,
             QStringList{QStringLiteral("Participant 1234568 (Jean Luc ONeil), \u201Cessay.docx\u201D: ") + reason});
    QCOMPARE(pack.notes.value(0),
             QStringLiteral("1 file could not be marked, so no grade goes back to Moodle for that student: the grade "
                            "there stays as it was. not-marked.txt in the pack says who, which file and why, in words "
                            "to forward to them."));
    QFile written(pack.files.at(0));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray sheet = written.readAll();
    const MoodleImport read = moodle_import(sheet);
    QCOMPARE(read.error, QString());
    if (worksheet) {
        // Jean's grade and stored comment exactly as downloaded.
        QCOMPARE(QString::fromUtf8(sheet), QString::fromUtf8(build(lines, after, true, QStringLiteral("\n"))));
        QVERIFY2(pack.notes.contains(QStringLiteral("1 of the worksheet's students have no marked submission; their "
                                                    "rows are left as they were.")),
                 qPrintable(pack.notes.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(read.rows.keys(), QStringList{QStringLiteral("1234567")});
    }
    QCOMPARE(read.cell(QStringLiteral("1234567"), read.grade), QStringLiteral("75.00"));

    const ZipContent zip = read_zip(pack.files.at(1));
    QCOMPARE(zip.contents, (QVector<QByteArray>{"%PDF anna", "%PDF jean, not marked"}));
    QFile list(pack.files.at(2));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString first_line =
        outcome == int(GradingResult::Outcome::NotInstalled)
            ? QStringLiteral("The file \u201Cessay.docx\u201D could not be read by the marking program: ")
            : QStringLiteral("Your file \u201Cessay.docx\u201D could not be marked: ");
    QCOMPARE(QString::fromUtf8(list.readAll()),
             QStringLiteral("Submissions that could not be marked\n\nNo grade went back to Moodle for the student "
                            "below: the grade in Moodle is left as it was. Each entry can be forwarded to the student "
                            "it names.\n\nParticipant 1234568 (Jean Luc ONeil)\n") +
                 first_line + reason + QStringLiteral(".\n") + advice + QLatin1Char('\n'));
}

// No file could be marked: no pack, and the previous one in the folder is kept whole.
void TestMoodlePack::nothing_marked()
{
    std::vector<Packed> students = two_students();
    for (Packed& m : students) {
        m.result = unmarked(GradingResult::Outcome::NotMarked, QStringLiteral("Not a DOCX file: the file is empty"));
        m.receipt_path = receipt(QStringLiteral("r.pdf"), "%PDF");
    }
    QTemporaryDir out;
    const QString old = out.filePath(QStringLiteral("moodle-grades.csv"));
    QFile f(old);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();
    try {
        moodle_pack(students, {QString(), true}, out.path());
        QFAIL("written");
    } catch (const LmsError& e) {
        QCOMPARE(e.text, QStringLiteral("No grade to send back to Moodle: none of the students' files could be marked "
                                        "(of a student with several files, the one that counts). Each result says "
                                        "why its file could not be marked."));
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("moodle-grades.csv")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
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
    QVERIFY(outcome.notes.join(QLatin1Char(' '))
                .contains(QStringLiteral("Participant 1234567 (Anna Müller) has 2 files; the worksheet holds the grade "
                                         "of the one that counts")));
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
