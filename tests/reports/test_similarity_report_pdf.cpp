/*
 * Renders similarity reports to PDF and reads them back through poppler, so the checks are on the
 * text a reader would find on the page. sample() is the common starting point: a test takes a
 * copy, changes the few fields it is about and leaves the rest. text_of() turns the PDF's bytes
 * into one searchable string. The file-name checks need no PDF at all, and the last test writes
 * twice to a real folder to see how files already there are treated.
 */
#include "reports/program_files.h"
#include "reports/similarity_report_pdf.h"

#include <poppler-qt5.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

SimilarityReport sample()
{
    SimilarityReport r;
    r.course = QStringLiteral("CS101");
    r.assessment = QStringLiteral("Essay 2026");
    // Side a has no course or assessment of its own while side b has both, which is where the
    // expected "Earlier work: CS101, Essay 2025" comes from.
    r.a = {QStringLiteral("S2017"),
           QStringLiteral("S2017 \u00B7 Anna M\u00FCller"),
           QString(),
           QString(),
           QStringLiteral("S2017.docx"),
           0.46};
    r.b = {QStringLiteral("S1003"),     QString(), QStringLiteral("CS101"), QStringLiteral("Essay 2025"),
           QStringLiteral("S1003.pdf"), 0.51};
    // The count is a field of its own and does not follow the list: the page-break test has to set
    // both.
    r.passage_count = 2;
    r.passages.push_back({QStringLiteral("The industrial revolution changed how people worked and lived in towns."),
                          QStringLiteral("The industrial revolution changed how people worked and lived in cities."),
                          11, 11});
    r.passages.push_back({QStringLiteral("Factories drew workers from the countryside"),
                          QStringLiteral("Factories drew many workers from the countryside"), 6, 7});
    r.facts = QStringList{QStringLiteral("Both files carry the document identifier 4E2B1C3D (w14:docId).")};
    r.caveat = QStringLiteral("These are facts read from the files, not proof of anything.");
    r.created = QStringLiteral("2026-12-21 15:04");
    return r;
}

// Every page's text, as poppler reads it, white space made single.
QString text_of(const QByteArray& pdf, int* pages = nullptr)
{
    // The caller owns what loadFromData() and page() return, hence the unique_ptrs. If poppler
    // cannot open the bytes, the result is empty and *pages keeps its old value, so callers start
    // it at 0.
    std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    if (!document || document->isLocked())
        return QString();
    QString all;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page(document->page(i));
        all += page->text(QRectF()) + QLatin1Char('\n');
    }
    if (pages)
        *pages = document->numPages();
    // A sentence that wraps on the page comes back with a line break inside it; with that turned
    // into one space, contains() still finds it.
    return all.simplified();
}

}  // namespace

// Qt Test runs the private slots and pairs them by name: file_names_are_safe_data() fills the
// table for file_names_are_safe(), so the two must be renamed together.
class TestSimilarityReportPdf : public QObject
{
    Q_OBJECT

private slots:
    void names_both_students_and_their_passages();
    void long_passages_go_on_over_pages();
    void file_names_are_safe_data();
    void file_names_are_safe();
    void never_replaces_a_file_it_did_not_write();
};

void TestSimilarityReportPdf::names_both_students_and_their_passages()
{
    int pages = 0;
    const QString text = text_of(render_similarity_report(sample()), &pages);
    QCOMPARE(pages, 1);
    for (const QString& expected :
         {QStringLiteral("Shared Text Between Two Submissions"), QStringLiteral("Course Code: CS101 \u00B7 Essay 2026"),
          QStringLiteral("S2017 \u00B7 Anna M\u00FCller"), QStringLiteral("S1003"),
          QStringLiteral("Earlier work: CS101, Essay 2025"), QStringLiteral("File: S1003.pdf"),
          QStringLiteral("46 % of this text is shared"), QStringLiteral("51 % of this text is shared"),
          QStringLiteral("S2017 and S1003 share 46 % / 51 % of their text, in 2 passages."),
          QStringLiteral("It is not a finding of copying"),
          QStringLiteral("Both files carry the document identifier 4E2B1C3D (w14:docId)."),
          QStringLiteral("Passage 1 of 2: 11 words in S2017, 11 in S1003"), QStringLiteral("towns."),
          QStringLiteral("cities."), QStringLiteral("Factories drew many workers"),
          QStringLiteral("Created: 2026-12-21 15:04")}) {
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in: ") + text));
    }
    // An earlier essay whose file is gone: the reason instead of the passages.
    SimilarityReport gone = sample();
    // Only the list is emptied; passage_count stays 2, so the note has to stand in for passages
    // the report still counts.
    gone.passages.clear();
    gone.passages_note = QStringLiteral("The file of S1003 (CS101, Essay 2025) is no longer where it was marked from.");
    const QString without = text_of(render_similarity_report(gone));
    QVERIFY2(without.contains(gone.passages_note), qPrintable(without));
    QVERIFY(!without.contains(QStringLiteral("Passage 1")));
}

void TestSimilarityReportPdf::long_passages_go_on_over_pages()
{
    SimilarityReport r = sample();
    QStringList words;
    // Numbered words are all different, so finding w2999 shows that the text was carried through
    // to its end and not cut at a page break.
    for (int i = 0; i < 3000; ++i)
        words.append(QStringLiteral("w") + QString::number(i));
    r.passages = {{words.join(QLatin1Char(' ')), words.join(QLatin1Char(' ')), 3000, 3000}};
    r.passage_count = 1;
    int pages = 0;
    const QString text = text_of(render_similarity_report(r), &pages);
    // A lower bound only: the exact number of pages depends on fonts and margins.
    QVERIFY2(pages > 3, qPrintable(QString::number(pages)));
    QVERIFY(text.contains(QStringLiteral("S2017 (continued)")));
    // The last word, in both columns.
    QCOMPARE(text.count(QStringLiteral(" w2999")), 2);
}

void TestSimilarityReportPdf::file_names_are_safe_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b_course");
    QTest::addColumn<QString>("name");
    // The sample's side b still has its assessment "Essay 2025" here; without a course it stays
    // out of the name.
    QTest::addRow("this class") << "S1"
                                << ""
                                << "S1 and S1003.pdf";
    QTest::addRow("earlier work") << "S1"
                                  << "CS101"
                                  << "S1 and S1003 (CS101, Essay 2025).pdf";
    // The first dot and each slash or backslash become "_", while the second dot stays: "../a/b\c"
    // gives "_._a_b_c".
    QTest::addRow("separators and a leading dot") << "../a/b\\c"
                                                  << ""
                                                  << "_._a_b_c and S1003.pdf";
    QTest::addRow("control characters") << "x\ny\tz"
                                        << ""
                                        << "x_y_z and S1003.pdf";
}

void TestSimilarityReportPdf::file_names_are_safe()
{
    QFETCH(QString, a);
    QFETCH(QString, b_course);
    QFETCH(QString, name);
    SimilarityReport r = sample();
    r.a.student = a;
    r.b.course = b_course;
    QCOMPARE(similarity_report_file_name(r), name);
}

// A file of that name that is not one of the program's reports stays; one of its own is replaced,
// and said to be.
void TestSimilarityReportPdf::never_replaces_a_file_it_did_not_write()
{
    QTemporaryDir dir;
    // The folder does not exist yet, so the first call has to create it.
    const QString folder = dir.filePath(QStringLiteral("reports"));
    SimilarityReport other = sample();
    other.a.student = QStringLiteral("S2");
    const std::vector<SimilarityReport> reports{sample(), other};
    const QString first = folder + QStringLiteral("/S2017 and S1003 (CS101, Essay 2025).pdf");
    const QString second = folder + QStringLiteral("/S2 and S1003 (CS101, Essay 2025).pdf");

    SimilarityReportsWritten done = write_similarity_reports(folder, reports);
    // The extra parentheses keep the macro from taking the comma inside the braces as one between
    // its own arguments.
    QCOMPARE(done.written, (QStringList{first, second}));
    QCOMPARE(done.replaced, QStringList());
    QVERIFY(done.failures.empty());
    QVERIFY(is_program_pdf(first));

    // The new content starts like a PDF, so the "%PDF" signature alone must not be enough to pass
    // for one of the program's reports.
    QFile foreign(second);
    QVERIFY(foreign.open(QIODevice::WriteOnly | QIODevice::Truncate));
    foreign.write("%PDF-1.4 the lecturer's own notes");
    // Closing flushes the bytes before the next call looks at the file, and lets the same QFile be
    // opened again for reading below.
    foreign.close();
    // The same two reports again: the first counts as both written and replaced, the second only
    // as a failure with its path and reason.
    done = write_similarity_reports(folder, reports);
    QCOMPARE(done.written, QStringList{first});
    QCOMPARE(done.replaced, QStringList{first});
    QCOMPARE(int(done.failures.size()), 1);
    QCOMPARE(done.failures.front().file, second);
    QVERIFY(done.failures.front().reason.contains(QStringLiteral("did not write")));
    // Reading the bytes back proves that the refusal came before anything was written to the file.
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QCOMPARE(foreign.readAll(), QByteArray("%PDF-1.4 the lecturer's own notes"));
}

// Runs with a QCoreApplication only, so rendering has to work without a GUI application.
QTEST_GUILESS_MAIN(TestSimilarityReportPdf)
#include "test_similarity_report_pdf.moc"
