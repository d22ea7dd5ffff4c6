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
