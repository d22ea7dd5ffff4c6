#include "reports/pdf_document.h"

#include <QtTest>

// What the PDF writer's failures read as: libharu's codes in four hex digits at least.
class TestPdfDocument : public QObject
{
    Q_OBJECT
private slots:
    void error_text_data()
    {
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<unsigned>("detail");
        QTest::addColumn<QString>("text");
        QTest::addRow("file open error") << 0x1017u << 0u << QStringLiteral("PDF writer error 0x1017 (detail 0)");
        QTest::addRow("padded to four digits") << 0x5u << 42u << QStringLiteral("PDF writer error 0x0005 (detail 42)");
        QTest::addRow("more than four digits")
            << 0x12345u << 7u << QStringLiteral("PDF writer error 0x12345 (detail 7)");
        QTest::addRow("lower-case hex") << 0x10FAu << 0u << QStringLiteral("PDF writer error 0x10fa (detail 0)");
    }
    void error_text()
    {
        QFETCH(unsigned, code);
        QFETCH(unsigned, detail);
        QFETCH(QString, text);
        HaruErrors errors;
        errors.code = code;
        errors.detail = detail;
        QCOMPARE(haru_error_text(errors), text);
    }
};

QTEST_GUILESS_MAIN(TestPdfDocument)
#include "test_pdf_document.moc"
