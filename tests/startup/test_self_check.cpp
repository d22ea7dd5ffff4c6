#include "reports/pdf_writer_check.h"
#include "startup/self_check.h"
#include "support/stdout_capture.h"

#include <poppler-qt5.h>

#include <QTest>

#include <memory>

// Runs without an application object, as start-up does before it creates one.
class TestSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    void facilities_work();
    void ready_logs_nothing();
    void missing_facility_is_logged();
    void check_pdf_is_a_page_poppler_reads();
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

void TestSelfCheck::missing_facility_is_logged()
{
    StdoutCapture capture;
    log_missing_facility(QStringLiteral("poppler cannot load a PDF"));
    QCOMPARE(capture.lines(),
             QStringList({QStringLiteral("Missing dependencies needed for offline grading and PDF generation."),
                          QStringLiteral("Error: poppler cannot load a PDF"),
                          QStringLiteral("Install them with: apt-get install libzip4 libxml2 libpoppler-qt5-1 "
                                         "libhpdf-2.3.0")}));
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
