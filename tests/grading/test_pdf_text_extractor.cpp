#include "docx_builder.h"

#include "grading/pdf_text_extractor.h"
#include "text/words.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

class TestPdfTextExtractor : public QObject
{
    Q_OBJECT

private slots:
    void pages_in_order();
    void word_processor_pdf();
    void failures_data();
    void failures();
    void threads_read_alike();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    QTemporaryDir dir_;
};

void TestPdfTextExtractor::pages_in_order()
{
    const QString path = write(
        QStringLiteral("three.pdf"),
        build_pdf({QStringLiteral("first page"), QStringLiteral("second"), QStringLiteral("third one\nand more")}));
    PdfTextExtractor extractor(path);
    QStringList pages;
    QVERIFY(extractor.read([&pages](const QString& text) { pages.append(text); }));
    QCOMPARE(extractor.error(), QString());
    QCOMPARE(pages, (QStringList{QStringLiteral("first page"), QStringLiteral("second"),
                                 QStringLiteral("third one\nand more\n")}));
}

void TestPdfTextExtractor::word_processor_pdf()
{
    PdfTextExtractor extractor(QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/essay_20_pages.pdf"));
    int pages = 0;
    QString text;
    QVERIFY(extractor.read([&](const QString& page) {
        ++pages;
        text += page;
    }));
    QCOMPARE(pages, 20);
    QCOMPARE(count_words(text), 62 * 110);  // the essay's 62 paragraphs of 110 words
}

void TestPdfTextExtractor::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QByteArray pdf = build_pdf({QStringLiteral("hello there")});
    QTest::addRow("truncated") << write(QStringLiteral("t.pdf"), pdf.left(pdf.size() / 3))
                               << "Damaged PDF file: not a PDF, or a truncated one (Couldn't find trailer dictionary)";
    QTest::addRow("empty") << write(QStringLiteral("e.pdf"), QByteArray()) << "Damaged PDF file: the file is empty";
    QTest::addRow("random bytes") << write(QStringLiteral("r.pdf"), QByteArray(4096, '\x9c'))
                                  << "Damaged PDF file: not a PDF, or a truncated one (May not be a PDF file "
                                     "(continuing anyway))";
    QTest::addRow("password-protected") << QStringLiteral(BRINMOOR_FIXTURES_DIR "/pdf/password_protected.pdf")
                                        << "The PDF file is password-protected";
    QTest::addRow("missing") << dir_.filePath(QStringLiteral("missing.pdf"))
                             << "Cannot open the file: No such file or directory";
    QTest::addRow("a folder") << dir_.path() << "Cannot open the file: file to open is a directory";
}

void TestPdfTextExtractor::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    PdfTextExtractor extractor(path);
    int pages = 0;
    QVERIFY(!extractor.read([&pages](const QString&) { ++pages; }));
    QCOMPARE(extractor.error(), message);
    QCOMPARE(pages, 0);
}

// The command-line marker reads several PDFs at once; each thread must get its own document's text
// and its own failure message.
void TestPdfTextExtractor::threads_read_alike()
{
    const QString good = write(QStringLiteral("g.pdf"), build_pdf({QStringLiteral("alpha beta gamma")}));
    const QString bad = write(QStringLiteral("b.pdf"), build_pdf({QStringLiteral("x")}).left(100));
    std::vector<QString> outcomes(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                PdfTextExtractor extractor(i % 2 ? bad : good);
                QString text;
                const bool ok = extractor.read([&text](const QString& page) { text += page; });
                const QString outcome = ok ? text : extractor.error();
                if (round > 0 && outcome != outcomes[i])
                    outcomes[i] = QStringLiteral("changed between rounds");
                else
                    outcomes[i] = outcome;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        QCOMPARE(outcomes[i], i % 2 ? QStringLiteral("Damaged PDF file: not a PDF, or a truncated one (Couldn't find "
                                                     "trailer dictionary)")
                                    : QStringLiteral("alpha beta gamma"));
    }
}

QTEST_GUILESS_MAIN(TestPdfTextExtractor)
#include "test_pdf_text_extractor.moc"
