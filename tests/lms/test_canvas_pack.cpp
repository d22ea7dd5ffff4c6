#include "importer_checker.h"
#include "lms/canvas_pack.h"
#include "lms/lms_error.h"
#include "packed.h"
#include "zip_fixture.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::vector<Packed>)

using Tokens = QHash<QString, QString>;

namespace {

PackOutcome canvas_pack(const std::vector<Packed>& packed, const canvas::PackOptions& options, const QString& folder)
{
    return write_pack_of<canvas::PackFormat>(packed, options, folder);
}

Packed marked(const QString& entry, int grade, const QString& receipt = QString())
{
    Packed m;
    m.origin = *parse_canvas_entry(entry);
    m.result.grade = grade;
    m.result.feedback = QStringLiteral("Feedback that has no CSV column in Canvas");
    m.receipt_path = receipt;
    return m;
}

GradingResult unmarked(const QString& reason)
{
    GradingResult result;
    result.outcome = GradingResult::Outcome::NotMarked;
    result.feedback = QStringLiteral("Error: ") + reason;
    result.breakdown = {BreakdownEntry::failure(reason)};
    return result;
}

std::vector<Packed> two_students()
{
    return {marked(QStringLiteral("smithjohn_4321_98765_Essay 1.docx"), 75),
            marked(QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_Bericht_ v2_.pdf"), 1062)};
}

QByteArray build(const QStringList& lines, const Tokens& tokens, bool bom, const QString& eol, QChar delimiter)
{
    QString text = lines.join(eol) + eol;
    if (delimiter != QLatin1Char(','))
        text.replace(QStringLiteral("{,}"), delimiter);
    else
        text.replace(QStringLiteral("{,}"), QStringLiteral(","));
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

// "{,}" stands for the delimiter.
const QString EXPORT_HEADER =
    QStringLiteral("Student{,}ID{,}SIS User ID{,}SIS Login ID{,}Section{,}Essay 1 (5678){,}Quiz 1 (5680){,}"
                   "Current Score{,}Unposted Current Score{,}Final Score");
const QStringList EXPORT_ROWS{
    QStringLiteral("    Points Possible{,}{,}{,}{,}{,}{PP}{,}{PP}{,}(read only){,}(read only){,}(read only)"),
    QStringLiteral("\"Smith, John\"{,}4321{,}S4321{,}jsmith{,}BIO 101{,}{A}{,}8{,}80{,}80{,}80"),
    QStringLiteral("\"Müller-Lüdenscheidt, Anna\"{,}4322{,}S4322{,}amuller{,}\"BIO 101 and BIO 102\"{,}{B}{,}9{,}90{,}"
                   "90{,}90"),
    QStringLiteral("\"Lee, Kim\"{,}4330{,}S4330{,}klee{,}BIO 101{,}55{,}7{,}70{,}70{,}70"),
};

}  // namespace

// Filling Canvas's gradebook export for one assignment, and the receipts for "Re-Upload Submissions".
class TestCanvasPack : public QObject
{
    Q_OBJECT
private slots:
    void fill_gradebook_data();
    void fill_gradebook();
    void rejected_gradebooks_data();
    void rejected_gradebooks();
    void minimal_gradebook();
    void final_marks_go_back();
    void short_rows_data();
    void short_rows();
    void scaled_gradebook_data();
    void scaled_gradebook();
    void importer_column_data();
    void importer_column();
    void not_marked_data();
    void not_marked();
    void reupload_names_data();
    void reupload_names();
    void pack();

private:
    QString receipt(const QString& name, const QByteArray& content);
    QTemporaryDir dir_;
};

QString TestCanvasPack::receipt(const QString& name, const QByteArray& content)
{
    const QString path = dir_.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write a receipt");
    return path;
}

void TestCanvasPack::fill_gradebook_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("eol");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QString>("points");

    const QChar comma = QLatin1Char(',');
    QTest::addRow("export") << EXPORT_HEADER << EXPORT_ROWS << false << QStringLiteral("\n") << comma
                            << QStringLiteral("100.00");
    QTest::addRow("BOM and CRLF") << EXPORT_HEADER << EXPORT_ROWS << true << QStringLiteral("\r\n") << comma
                                  << QStringLiteral("100.00");
    QTest::addRow("semicolons, decimal comma") << EXPORT_HEADER << EXPORT_ROWS << false << QStringLiteral("\n")
                                               << QChar(QLatin1Char(';')) << QStringLiteral("100,00");
    QTest::addRow("manual posting row") << EXPORT_HEADER
                                        << QStringList{QStringLiteral("{,}{,}{,}{,}{,}Manual Posting{,}{,}{,}{,}")} +
                                               EXPORT_ROWS
                                        << false << QStringLiteral("\n") << comma << QStringLiteral("100.00");
    QTest::addRow("smallest header") << QStringLiteral("Student{,}ID{,}Section{,}Essay 1 (5678)")
                                     << QStringList{QStringLiteral("    Points Possible{,}{,}{,}{PP}"),
                                                    QStringLiteral("\"Smith, John\"{,}4321{,}{,}{A}"),
                                                    QStringLiteral("\"Müller-Lüdenscheidt, Anna\"{,}4322{,}{,}{B}"),
                                                    QStringLiteral("\"Lee, Kim\"{,}4330{,}{,}")}
                                     << false << QStringLiteral("\n") << comma << QStringLiteral("100");
    QTest::addRow("login id, integration id, root account, custom column")
        << QStringLiteral("Student{,}ID{,}SIS Login ID{,}Integration ID{,}Root Account{,}Section{,}Notes{,}Essay 1 "
                          "(5678){,}Final Grade")
        << QStringList{QStringLiteral("    Points Possible{,}{,}{,}{,}{,}{,}{,}{PP}{,}(read only)"),
                       QStringLiteral("\"Smith, John\"{,}4321{,}js{,}i1{,}root{,}A{,}\"likes, commas\"{,}{A}{,}B"),
                       QStringLiteral("\"Müller-Lüdenscheidt, Anna\"{,}4322{,}am{,}i2{,}root{,}A{,}{,}{B}{,}C"),
                       QStringLiteral("\"=Lee, Kim\"{,}4330{,}kl{,}i3{,}root{,}A{,}{,}EX{,}A")}
        << false << QStringLiteral("\n") << comma << QStringLiteral("100.00");
}

void TestCanvasPack::fill_gradebook()
{
    QFETCH(QString, header);
    QFETCH(QStringList, rows);
    QFETCH(bool, bom);
    QFETCH(QString, eol);
    QFETCH(QChar, delimiter);
    QFETCH(QString, points);

    const QStringList lines = QStringList{header} + rows;
    const QString pp = delimiter == QLatin1Char(',') && points.contains(QLatin1Char(','))
                           ? QLatin1Char('"') + points + QLatin1Char('"')
                           : points;
    const QByteArray original = build(
        lines,
        {{QStringLiteral("A"), QString()}, {QStringLiteral("B"), QStringLiteral("45")}, {QStringLiteral("PP"), pp}},
        bom, eol, delimiter);
    // Numbers without a thousands separator: Canvas would read "1,062" as 1.062.
    const QByteArray expected = build(lines,
                                      {{QStringLiteral("A"), QStringLiteral("75")},
                                       {QStringLiteral("B"), QStringLiteral("1062")},
                                       {QStringLiteral("PP"), pp}},
                                      bom, eol, delimiter);

    QStringList notes;
    const QByteArray filled = canvas::fill_gradebook(original, QStringLiteral("5678"), batch_of(two_students()), notes);
    QCOMPARE(QString::fromUtf8(filled), QString::fromUtf8(expected));
    QCOMPARE(filled, expected);
    QVERIFY2(notes.contains(QStringLiteral("1 of the gradebook's students have no marked submission; their cells are "
                                           "left as they were.")),
             qPrintable(notes.join(QLatin1Char('\n'))));

    const CanvasImport read = canvas_import(filled, QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.grades.value(QStringLiteral("4321")), 75.0);
    QCOMPARE(read.grades.value(QStringLiteral("4322")), 1062.0);
    QCOMPARE(read.cells.value(QStringLiteral("4330")),
             canvas_import(original, QStringLiteral("5678")).cells.value(QStringLiteral("4330")));
    QCOMPARE(read.points_possible, points);
}

void TestCanvasPack::rejected_gradebooks_data()
{
    QTest::addColumn<QByteArray>("gradebook");
    QTest::addColumn<std::vector<Packed>>("students");
    QTest::addColumn<QString>("message");

    const auto sheet = [](const QString& header, const QStringList& rows) {
        return build(QStringList{header} + rows, {}, false, QStringLiteral("\n"), QLatin1Char(','));
    };
    const QStringList students{QStringLiteral("\"Smith, John\",4321,,"),
                               QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,,")};
    const auto two = two_students();

    QTest::addRow("no section") << sheet(QStringLiteral("Student,ID,SIS Login ID,Essay 1 (5678),Quiz (5680)"), students)
                                << two << QStringLiteral("The gradebook's header is not one Canvas imports");
    QTest::addRow("no student column") << sheet(QStringLiteral("Name,ID,Section,Essay 1 (5678)"), students) << two
                                       << QStringLiteral("The gradebook's header is not one Canvas imports");
    QTest::addRow("assignment missing")
        << sheet(QStringLiteral("Student,ID,Section,Quiz 1 (5680),Current Score"), students) << two
        << QStringLiteral("The gradebook has no column for the assignment with id 5678; its assignment columns are "
                          "\u201CQuiz 1 (5680)\u201D");
    QTest::addRow("no space before the id") << sheet(QStringLiteral("Student,ID,Section,Essay 1(5678)"), students)
                                            << two << QStringLiteral("its assignment columns are none");
    QTest::addRow("student missing") << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"), students.mid(0, 1))
                                     << two
                                     << QStringLiteral("The student with Canvas user id 4322 (müllerlüdenscheidtanna) "
                                                       "is not in the gradebook");
    QTest::addRow("read only") << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                                        QStringList{QStringLiteral("Points Possible,,,(read only)")} + students)
                               << two << QStringLiteral("The column \u201CEssay 1 (5678)\u201D is read only");
    QTest::addRow("anonymous") << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"), students)
                               << std::vector<Packed>{marked(QStringLiteral("anon_aB3xY_98769_essay.docx"), 70)}
                               << QStringLiteral("is an anonymous submission (aB3xY)");
    QTest::addRow("moodle worksheet") << sheet(QStringLiteral("Identifier,Grade,\"Last modified (grade)\",Status"), {})
                                      << two
                                      << QStringLiteral("This is a Moodle grading worksheet, not a Canvas gradebook");
    QTest::addRow("quote never closed") << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                                                 {QStringLiteral("\"Smith, John,4321,,")})
                                        << two << QStringLiteral("The gradebook is not a valid CSV file");
    // Canvas's reader refuses the whole file for one such row, even of a student not marked.
    QTest::addRow("text after a closing quote")
        << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                 students + QStringList{QStringLiteral("\"Lee, Kim\" ,4330,,")})
        << two
        << QStringLiteral("Row 4 of the gradebook is not CSV as Canvas reads it: text follows the closing quote of its "
                          "1st cell. Canvas would refuse the whole file.");
    QTest::addRow("quote in an unquoted cell")
        << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                 QStringList{QStringLiteral("Lee \"Kim\",4330,,")} + students)
        << two
        << QStringLiteral("Row 2 of the gradebook is not CSV as Canvas reads it: its 1st cell holds a quote but is not "
                          "quoted.");
    QTest::addRow("points possible not 100")
        << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                 QStringList{QStringLiteral("    Points Possible,,,20")} + students)
        << two
        << QStringLiteral("The assignment's points possible in Canvas are 20, not 100: the marks are out of 100. Set "
                          "the assignment's points to 100 in Canvas and export the gradebook again, or scale the marks "
                          "to the column's maximum.");
    QTest::addRow("points possible not a number")
        << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"),
                 QStringList{QStringLiteral("    Points Possible,,,lots")} + students)
        << two
        << QStringLiteral("Row 2 of the gradebook gives the points possible of \u201CEssay 1 (5678)\u201D as "
                          "\u201Clots\u201D, which is not a number Canvas can take");
    QTest::addRow("nothing marked") << sheet(QStringLiteral("Student,ID,Section,Essay 1 (5678)"), students)
                                    << std::vector<Packed>{[] {
                                           Packed p = marked(QStringLiteral("smithjohn_4321_98765_Essay 1.docx"), 0);
                                           p.result = unmarked(QStringLiteral("Not a DOCX file: the file is empty"));
                                           return p;
                                       }()}
                                    << QStringLiteral("No grade to send back to Canvas: none of the students' files "
                                                      "could be marked");
}

void TestCanvasPack::rejected_gradebooks()
{
    QFETCH(QByteArray, gradebook);
    QFETCH(std::vector<Packed>, students);
    QFETCH(QString, message);

    QStringList notes;
    try {
        canvas::fill_gradebook(gradebook, QStringLiteral("5678"), batch_of(students), notes);
        QFAIL("accepted");
    } catch (const LmsError& e) {
        QVERIFY2(e.text.contains(message), qPrintable(e.text));
    }

    const QString path = dir_.filePath(QStringLiteral("export.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(gradebook);
    f.close();
    for (Packed& m : students)
        m.receipt_path = receipt(QStringLiteral("r.pdf"), "%PDF");
    QTemporaryDir out;
    canvas::PackOptions options;
    options.gradebook_path = path;
    options.assignment_id = QStringLiteral("5678");
    QVERIFY_EXCEPTION_THROWN(canvas_pack(students, options, out.path()), LmsError);
    QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The score Canvas reads is the lecturer's final mark, the machine's where there is none.
void TestCanvasPack::final_marks_go_back()
{
    MarkedBatch batch = batch_of(two_students());
    MarkedSubmission john = batch.at(0);
    john.review.final_mark = 88;
    john.review.reason = QStringLiteral("moderated");
    batch.replace(0, john);
    QStringList notes;
    const CanvasImport read =
        canvas_import(canvas::minimal_gradebook(QStringLiteral("Essay 1"), QStringLiteral("5678"), 100, batch, notes),
                      QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.grades.value(QStringLiteral("4321")), 88.0);
    QCOMPARE(read.grades.value(QStringLiteral("4322")), 1062.0);
    const QByteArray original =
        build({EXPORT_HEADER, QStringLiteral("    Points Possible{,}{,}{,}{,}{,}50{,}10{,}{,}{,}"),
               QStringLiteral("\"Smith, John\"{,}4321{,}{,}{,}Section A{,}{,}{,}{,}{,}"),
               QStringLiteral("\"Müller-Lüdenscheidt, Anna\"{,}4322{,}{,}{,}Section A{,}{,}{,}{,}{,}")},
              {}, false, QStringLiteral("\n"), QLatin1Char(','));
    const CanvasImport scaled = canvas_import(
        canvas::fill_gradebook(original, QStringLiteral("5678"), batch, notes, true), QStringLiteral("5678"));
    QCOMPARE(scaled.error, QString());
    QCOMPARE(scaled.grades.value(QStringLiteral("4321")), 44.0);
}

void TestCanvasPack::minimal_gradebook()
{
    QStringList notes;
    const QByteArray file = canvas::minimal_gradebook(QStringLiteral("Essay 1, final"), QStringLiteral("5678"), 100,
                                                      batch_of(two_students()), notes);
    QVERIFY(file.startsWith("Student,ID,Section,\"Essay 1, final (5678)\"\r\n    Points Possible,,,100\r\n"));
    const CanvasImport read = canvas_import(file, QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.points_possible, QStringLiteral("100"));
    QCOMPARE(read.grades.size(), 2);
    QCOMPARE(read.grades.value(QStringLiteral("4321")), 75.0);
    QCOMPARE(read.grades.value(QStringLiteral("4322")), 1062.0);

    QVERIFY_EXCEPTION_THROWN(
        canvas::minimal_gradebook(QStringLiteral("Essay"), QStringLiteral("56x"), 100, batch_of(two_students()), notes),
        LmsError);
}

void TestCanvasPack::short_rows_data()
{
    QTest::addColumn<int>("length");  // of John's row; the header has 5 fields, the assignment is the 4th
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("eol");
    QTest::addColumn<bool>("first");  // John's row right after the Points Possible row, among the first three lines
    const QList<QPair<const char*, QString>> ends{
        {"LF", QStringLiteral("\n")}, {"CR", QStringLiteral("\r")}, {"CRLF", QStringLiteral("\r\n")}};
    for (int length = 0; length <= 7; ++length) {
        for (const bool quoted : {false, true}) {
            for (const auto& [name, eol] : ends) {
                for (const bool first : {false, true})
                    QTest::addRow("%d fields, %s, %s, %s", length, quoted ? "quoted" : "bare", name,
                                  first ? "third line" : "later")
                        << length << quoted << eol << first;
            }
        }
    }
}

// A student row of any length, never a crash. Canvas reads the cells a short row lacks as blank, so
// the row is lengthened to the assignment's column; a row without its ID is a student not found.
// Canvas picks the delimiter from the first three lines, which must then agree in length, unless a
// quoted cell rules out semicolons.
void TestCanvasPack::short_rows()
{
    QFETCH(int, length);
    QFETCH(bool, quoted);
    QFETCH(QString, eol);
    QFETCH(bool, first);
    const QStringList all{QStringLiteral("Smith John"), QStringLiteral("4321"), QStringLiteral("A"), QString(),
                          QStringLiteral("8"),          QStringLiteral("x"),    QStringLiteral("y")};
    QStringList john;
    for (int c = 0; c < length; ++c)
        john.append(quoted ? QLatin1Char('"') + all.at(c) + QLatin1Char('"') : all.at(c));
    const QString header = QStringLiteral("Student,ID,Section,Essay 1 (5678),Quiz (777)");
    const QString points = QStringLiteral("    Points Possible,,,100,10");
    const QString lee = QStringLiteral("Lee Kim,4330,A,55,7");
    const QString anna = QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,A,,9");
    const QString anna_filled = QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,A,1062,9");
    const auto file = [&](const QString& john_line, const QString& anna_line) {
        const QStringList lines = first ? QStringList{header, points, john_line, lee, anna_line}
                                        : QStringList{header, points, lee, john_line, anna_line};
        return build(lines, {}, false, eol, QLatin1Char(','));
    };
    const QByteArray original = file(john.join(QLatin1Char(',')), anna);

    QStringList grown = john;
    while (grown.size() < 4)
        grown.append(QString());
    grown[3] = QStringLiteral("75");
    const bool found = length >= 2;
    // Bare cells leave semicolons possible: then the three lines must have five fields each. Canvas
    // reads the first lines up to line feeds, so a file of CR line ends is all one line to it.
    const bool delimiter_kept = !first || quoted || grown.size() == 5 || eol == QLatin1String("\r");
    QStringList notes;
    try {
        const QByteArray filled =
            canvas::fill_gradebook(original, QStringLiteral("5678"), batch_of(two_students()), notes);
        QVERIFY2(found && delimiter_kept, "filled");
        QCOMPARE(QString::fromUtf8(filled), QString::fromUtf8(file(grown.join(QLatin1Char(',')), anna_filled)));
        const CanvasImport read = canvas_import(filled, QStringLiteral("5678"));
        QCOMPARE(read.error, QString());
        QCOMPARE(read.grades.value(QStringLiteral("4321")), 75.0);
        QCOMPARE(read.grades.value(QStringLiteral("4322")), 1062.0);
        QCOMPARE(read.cells.value(QStringLiteral("4330")), QStringLiteral("55"));
        QCOMPARE(canvas_import(original, QStringLiteral("5678")).error, QString());  // Canvas took it short too
    } catch (const LmsError& e) {
        if (!found) {
            QCOMPARE(e.text, QStringLiteral("The student with Canvas user id 4321 (smithjohn) is not in the gradebook: "
                                            "was it exported from the same course?"));
        } else {
            QVERIFY2(!delimiter_kept, qPrintable(e.text));
            QCOMPARE(e.text, QStringLiteral("Row 3 of the gradebook has %1 fields where the header has 5. Canvas tells "
                                            "commas from semicolons by the first three lines of the file, which must "
                                            "have as many fields each, so it would not read this gradebook: export it "
                                            "from Canvas again.")
                                 .arg(grown.size()));
            QVERIFY(!canvas_import(original, QStringLiteral("5678")).error.isEmpty());  // nor would Canvas
        }
    }
}

void TestCanvasPack::scaled_gradebook_data()
{
    QTest::addColumn<QString>("points");  // the cell as Canvas exports it
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QString>("a");  // John's 75
    QTest::addColumn<QString>("b");  // Anna's 1062
    QTest::addColumn<double>("read_a");
    QTest::addColumn<double>("read_b");
    const QChar comma = QLatin1Char(',');
    QTest::addRow("10") << "10" << comma << "7.5"
                        << "106.2" << 7.5 << 106.2;
    QTest::addRow("10.00") << "10.00" << comma << "7.5"
                           << "106.2" << 7.5 << 106.2;
    QTest::addRow("decimal comma, semicolons") << "10,00" << QChar(QLatin1Char(';')) << "7,5"
                                               << "106,2" << 7.5 << 106.2;
    QTest::addRow("decimal comma, quoted") << "\"10,00\"" << comma << "\"7,5\""
                                           << "\"106,2\"" << 7.5 << 106.2;
    QTest::addRow("7.5, three decimals") << "7.5" << comma << "5.625"
                                         << "79.65" << 5.625 << 79.65;
    QTest::addRow("100, nothing to scale") << "100" << comma << "75"
                                           << "1062" << 75.0 << 1062.0;
}

// Points possible other than 100: each mark written out of them, exactly, in the file's decimal mark.
void TestCanvasPack::scaled_gradebook()
{
    QFETCH(QString, points);
    QFETCH(QChar, delimiter);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, read_a);
    QFETCH(double, read_b);
    const QStringList lines{QStringLiteral("Student{,}ID{,}Section{,}Essay 1 (5678)"),
                            QStringLiteral("    Points Possible{,}{,}{,}{PP}"),
                            QStringLiteral("\"Smith, John\"{,}4321{,}{,}{A}"),
                            QStringLiteral("\"Müller-Lüdenscheidt, Anna\"{,}4322{,}{,}{B}")};
    const QByteArray original = build(
        lines, {{QStringLiteral("PP"), points}, {QStringLiteral("A"), QString()}, {QStringLiteral("B"), QString()}},
        false, QStringLiteral("\n"), delimiter);
    QStringList notes;
    const QByteArray filled =
        canvas::fill_gradebook(original, QStringLiteral("5678"), batch_of(two_students()), notes, true);
    QCOMPARE(QString::fromUtf8(filled),
             QString::fromUtf8(
                 build(lines, {{QStringLiteral("PP"), points}, {QStringLiteral("A"), a}, {QStringLiteral("B"), b}},
                       false, QStringLiteral("\n"), delimiter)));
    const CanvasImport read = canvas_import(filled, QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.delimiter, delimiter);
    QCOMPARE(read.grades.value(QStringLiteral("4321")), read_a);
    QCOMPARE(read.grades.value(QStringLiteral("4322")), read_b);
    const bool scaled = read_a != 75.0;
    QCOMPARE(notes.join(QLatin1Char(' '))
                 .contains(QStringLiteral("The marks are scaled to the assignment's points "
                                          "possible, ") +
                           QString(points).remove(QLatin1Char('"')) +
                           QStringLiteral(": each is written as mark \u00D7 ")),
             scaled);
    if (scaled)
        QVERIFY_EXCEPTION_THROWN(
            canvas::fill_gradebook(original, QStringLiteral("5678"), batch_of(two_students()), notes), LmsError);
}

void TestCanvasPack::importer_column_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("noted");
    // Canvas finds the first header cell with the text of the last column of that id.
    QTest::addRow("one column") << "Student,ID,Section,Essay 1 (5678),Quiz (777)" << 3 << false;
    QTest::addRow("the same header twice") << "Student,ID,Section,Essay 1 (5678),Essay 1 (5678)" << 3 << true;
    QTest::addRow("two titles of one id") << "Student,ID,Section,Essay 1 (5678),Essay one (5678)" << 4 << true;
    QTest::addRow("a total named with the id")
        << "Student,ID,Section,Current Score (5678),Essay 1 (5678)" << 4 << false;
}

// With two columns for the assignment, the one Canvas reads is filled, and the lecturer is told.
void TestCanvasPack::importer_column()
{
    QFETCH(QString, header);
    QFETCH(int, column);
    QFETCH(bool, noted);
    const QByteArray original =
        build({header, QStringLiteral("    Points Possible,,,100,100"), QStringLiteral("\"Smith, John\",4321,,,"),
               QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,,,")},
              {}, false, QStringLiteral("\n"), QLatin1Char(','));
    QStringList notes;
    const QByteArray filled = canvas::fill_gradebook(original, QStringLiteral("5678"), batch_of(two_students()), notes);
    QStringList john{QStringLiteral("\"Smith, John\""), QStringLiteral("4321"), QString(), QString(), QString()};
    john[column] = QStringLiteral("75");
    QVERIFY2(filled.contains(john.join(QLatin1Char(',')).toUtf8() + "\n"), filled.constData());
    const CanvasImport read = canvas_import(filled, QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.column, column);
    QCOMPARE(read.grades.value(QStringLiteral("4321")), 75.0);
    QCOMPARE(
        notes.join(QLatin1Char(' ')).contains(QStringLiteral("; Canvas reads column ") + QString::number(column + 1)),
        noted);
}

void TestCanvasPack::not_marked_data()
{
    QTest::addColumn<bool>("gradebook");
    QTest::addRow("exported gradebook") << true;
    QTest::addRow("minimal gradebook") << false;
}

// John's file could not be marked: his cell keeps what Canvas holds (a minimal file has no row for
// him), the pack names him in not-marked.txt, and his receipt still goes back.
void TestCanvasPack::not_marked()
{
    QFETCH(bool, gradebook);
    std::vector<Packed> students = two_students();
    students[0].result = unmarked(QStringLiteral("The PDF file is password-protected"));
    students[0].receipt_path = receipt(QStringLiteral("j.pdf"), "%PDF john, not marked");
    students[1].receipt_path = receipt(QStringLiteral("a.pdf"), "%PDF anna");
    const QByteArray original =
        build({QStringLiteral("Student,ID,Section,Essay 1 (5678)"), QStringLiteral("    Points Possible,,,100"),
               QStringLiteral("\"Smith, John\",4321,A,45"), QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,A,")},
              {}, false, QStringLiteral("\n"), QLatin1Char(','));
    const QString path = dir_.filePath(QStringLiteral("export-not-marked.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(original);
    f.close();
    canvas::PackOptions options;
    options.gradebook_path = gradebook ? path : QString();
    options.assignment_id = QStringLiteral("5678");
    options.assignment_name = QStringLiteral("Essay 1");
    QTemporaryDir out;
    const PackOutcome pack = canvas_pack(students, options, out.path());
    QCOMPARE(pack.files, (QStringList{out.filePath(QStringLiteral("canvas-grades.csv")),
                                      out.filePath(QStringLiteral("reupload.zip")),
                                      out.filePath(QStringLiteral("not-marked.txt"))}));
    QCOMPARE(pack.not_marked, QStringList{QStringLiteral("smithjohn (Canvas user id 4321), \u201CEssay 1.docx\u201D: "
                                                         "The PDF file is password-protected")});
    QFile written(pack.files.at(0));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray grades = written.readAll();
    const CanvasImport read = canvas_import(grades, QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.grades.value(QStringLiteral("4322")), 1062.0);
    if (gradebook) {
        QCOMPARE(QString::fromUtf8(grades),
                 QString::fromUtf8(original).replace(QStringLiteral("A,\n"), QStringLiteral("A,1062\n")));
        QCOMPARE(read.cells.value(QStringLiteral("4321")), QStringLiteral("45"));
    } else {
        QVERIFY(!read.cells.contains(QStringLiteral("4321")));
    }
    QCOMPARE(read_zip(pack.files.at(1)).contents, (QVector<QByteArray>{"%PDF john, not marked", "%PDF anna"}));
    QFile list(pack.files.at(2));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(
        QString::fromUtf8(list.readAll())
            .endsWith(QStringLiteral("\n\nsmithjohn (Canvas user id 4321)\nYour file \u201CEssay 1.docx\u201D could "
                                     "not be marked: The PDF file is password-protected.\nPlease resubmit your "
                                     "work as a .docx or .pdf file that opens without errors.\n")));
}

void TestCanvasPack::reupload_names_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("attachment");
    QTest::addRow("plain") << QStringLiteral("smithjohn_4321_98765_Essay 1.docx") << QStringLiteral("4321")
                           << QStringLiteral("98765");
    QTest::addRow("late") << QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_Bericht_ v2_.pdf")
                          << QStringLiteral("4322") << QStringLiteral("98766");
    QTest::addRow("digits in the name") << QStringLiteral("obrien12pat_4323_98767_x.docx") << QStringLiteral("4323")
                                        << QStringLiteral("98767");
    QTest::addRow("group representative")
        << QStringLiteral("teamalpha_4324_98768_plan.pdf") << QStringLiteral("4324") << QStringLiteral("98768");
    QTest::addRow("anonymous late") << QStringLiteral("LATE_anon_aB3xY_98769_essay.docx") << QStringLiteral("aB3xY")
                                    << QStringLiteral("98769");
    QTest::addRow("display name like a link")
        << QStringLiteral("smithjohn_4321_98770_link.docx") << QStringLiteral("4321") << QStringLiteral("98770");
    QTest::addRow("several underscores") << QStringLiteral("van_der_berg_jan_4326_98771_my_essay_2.docx")
                                         << QStringLiteral("4326") << QStringLiteral("98771");
}

// The receipt's name is read back as the submission it answers, with or without the group's prefix.
void TestCanvasPack::reupload_names()
{
    QFETCH(QString, entry);
    QFETCH(QString, user);
    QFETCH(QString, attachment);
    const QString name = canvas::reupload_entry_name(*parse_canvas_entry(entry));
    QVERIFY(name.endsWith(QLatin1String("_receipt.pdf")));
    for (const QStringList& groups : {QStringList(), QStringList{QStringLiteral("teamalpha")}}) {
        for (const QString& path : {name, QStringLiteral("folder/") + name}) {
            const auto match = canvas_reupload_match(path, groups);
            QVERIFY2(match, qPrintable(path));
            QCOMPARE(match->user, user);
            QCOMPARE(match->attachment, attachment);
        }
    }
}

void TestCanvasPack::pack()
{
    std::vector<Packed> students = two_students();
    students[0].receipt_path = receipt(QStringLiteral("4321.pdf"), "%PDF john");
    students[1].receipt_path = receipt(QStringLiteral("4322.pdf"), "%PDF anna");
    students.push_back(
        marked(QStringLiteral("teamalpha_4324_98768_plan.pdf"), 90, receipt(QStringLiteral("4324.pdf"), "%PDF team")));
    const QString path = dir_.filePath(QStringLiteral("export.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray original =
        build({QStringLiteral("Student,ID,Section,Essay 1 (5678)"), QStringLiteral("    Points Possible,,,100"),
               QStringLiteral("\"Smith, John\",4321,A,"), QStringLiteral("\"Müller-Lüdenscheidt, Anna\",4322,A,"),
               QStringLiteral("\"Alpha, Team\",4324,A,")},
              {}, false, QStringLiteral("\n"), QLatin1Char(','));
    f.write(original);
    f.close();

    QTemporaryDir out;
    canvas::PackOptions options;
    options.gradebook_path = path;
    options.assignment_id = QStringLiteral("5678");
    const PackOutcome outcome = canvas_pack(students, options, out.path());
    QCOMPARE(outcome.files, (QStringList{out.filePath(QStringLiteral("canvas-grades.csv")),
                                         out.filePath(QStringLiteral("reupload.zip"))}));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("canvas-grades.csv"), QStringLiteral("reupload.zip")}));
    QVERIFY2(outcome.notes.join(QLatin1Char(' '))
                 .contains(QStringLiteral("under the name of the file the student "
                                          "submitted (for example \u201CEssay "
                                          "1.docx\u201D)")),
             qPrintable(outcome.notes.join(QLatin1Char('\n'))));

    QFile written(outcome.files[0]);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const CanvasImport read = canvas_import(written.readAll(), QStringLiteral("5678"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.grades.value(QStringLiteral("4324")), 90.0);

    // Every receipt names its student and one of that student's own submitted attachments.
    const QHash<QString, QString> attachment_of{{QStringLiteral("4321"), QStringLiteral("98765")},
                                                {QStringLiteral("4322"), QStringLiteral("98766")},
                                                {QStringLiteral("4324"), QStringLiteral("98768")}};
    const ZipContent zip = read_zip(outcome.files[1]);
    QCOMPARE(zip.names.size(), 3);
    QHash<QString, QByteArray> by_user;
    for (int i = 0; i < zip.names.size(); ++i) {
        const auto match = canvas_reupload_match(zip.names[i], {QStringLiteral("teamalpha")});
        QVERIFY2(match, qPrintable(zip.names[i]));
        QCOMPARE(match->attachment, attachment_of.value(match->user));
        by_user[match->user] = zip.contents[i];
    }
    QCOMPARE(by_user.value(QStringLiteral("4322")), QByteArray("%PDF anna"));
    QVERIFY(zip.names.contains(QStringLiteral("müllerlüdenscheidtanna_LATE_4322_98766_receipt.pdf")));
}

QTEST_GUILESS_MAIN(TestCanvasPack)
#include "test_canvas_pack.moc"
