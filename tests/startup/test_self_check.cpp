#include "grading/pdf_text_extractor.h"
#include "reports/pdf_writer_check.h"
#include "startup/self_check.h"
#include "support/stdout_capture.h"

#include <poppler-qt5.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(MissingFacility::Remedy)

// Runs without an application object, as start-up does before it creates one.
class TestSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    void facilities_work();
    void ready_logs_nothing();
    void missing_facility_is_logged_data();
    void missing_facility_is_logged();
    void pdf_reader_missing_data();
    void pdf_reader_missing();
    void check_pdf_is_a_page_poppler_reads();

private:
    QTemporaryDir dir_;
};

void TestSelfCheck::facilities_work()
{
    try {
        check_facilities();
    } catch (const MissingFacility& error) {
        QFAIL(qPrintable(error.text));
    }
    QCOMPARE(facility_packages(), QStringLiteral("libzip4 libxml2 libpoppler-qt5-1 libhpdf-2.3.0"));
}

void TestSelfCheck::ready_logs_nothing()
{
    StdoutCapture capture;
    QVERIFY(facilities_ready());
    QCOMPARE(capture.text(), QString());
}

void TestSelfCheck::missing_facility_is_logged_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<MissingFacility::Remedy>("remedy");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("a library") << "poppler cannot load a PDF" << MissingFacility::Remedy::InstallLibraries
                               << QStringList{QStringLiteral("Missing dependencies needed for offline grading and PDF "
                                                             "generation."),
                                              QStringLiteral("Error: poppler cannot load a PDF"),
                                              QStringLiteral("Install them with: apt-get install libzip4 libxml2 "
                                                             "libpoppler-qt5-1 libhpdf-2.3.0")};
    QTest::addRow("the program's own part")
        << "the PDF reader brinmoor-pdf-text is missing" << MissingFacility::Remedy::ReinstallProgram
        << QStringList{QStringLiteral("The program is not installed completely."),
                       QStringLiteral("Error: the PDF reader brinmoor-pdf-text is missing"),
                       QStringLiteral("Reinstall it with: apt-get install --reinstall brinmoor-grading")};
}

void TestSelfCheck::missing_facility_is_logged()
{
    QFETCH(QString, reason);
    QFETCH(MissingFacility::Remedy, remedy);
    QFETCH(QStringList, lines);
    StdoutCapture capture;
    log_missing_facility(reason, remedy);
    QCOMPARE(capture.lines(), lines);
}

// The check reads its PDF as marking does, through the helper: without it, or with something else in
// its place, start-up stops and says to reinstall the program.
void TestSelfCheck::pdf_reader_missing_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("problem");
    QTest::addRow("missing") << dir_.filePath(QStringLiteral("nowhere/brinmoor-pdf-text"))
                             << "the PDF reader brinmoor-pdf-text is missing";
    QTest::addRow("not the reader") << "/bin/true"
                                    << "the PDF reader /bin/true stopped before it was ready (exit status 0)";
}

void TestSelfCheck::pdf_reader_missing()
{
    QFETCH(QString, helper);
    QFETCH(QString, problem);
    PdfTextExtractor::set_helper_path(helper);
    QString reason;
    MissingFacility::Remedy remedy = MissingFacility::Remedy::InstallLibraries;
    try {
        check_facilities();
    } catch (const MissingFacility& error) {
        reason = error.text;
        remedy = error.remedy;
    }
    StdoutCapture capture;
    const bool ready = facilities_ready();
    PdfTextExtractor::set_helper_path(QString());
    QCOMPARE(reason, problem);
    QCOMPARE(remedy, MissingFacility::Remedy::ReinstallProgram);
    QVERIFY(!ready);
    QCOMPARE(
        capture.lines(),
        QStringList({QStringLiteral("The program is not installed completely."), QStringLiteral("Error: ") + problem,
                     QStringLiteral("Reinstall it with: apt-get install --reinstall brinmoor-grading")}));
    QVERIFY(facilities_ready());
}

void TestSelfCheck::check_pdf_is_a_page_poppler_reads()
{
    const QByteArray bytes = write_check_pdf();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(bytes));
    QVERIFY(document);
    QVERIFY(!document->isLocked());
    QCOMPARE(document->numPages(), 1);
}

QTEST_APPLESS_MAIN(TestSelfCheck)
#include "test_self_check.moc"
