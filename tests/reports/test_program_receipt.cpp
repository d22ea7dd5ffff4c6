#include "pdf_builder.h"
#include "reports/program_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QByteArray MARKED = "<<\n/Producer (Brinmoor University Grading System)\n/Keywords (BrinmoorReceipt)\n>>";
const QByteArray PLAIN = "<<\n/Producer (Haru Free PDF Library 2.3.0)\n>>";

// `pdf` with object 3 written again in an update at its end, as an editor saves a change.
QByteArray updated(const QByteArray& pdf, const QByteArray& info)
{
    const int at = pdf.lastIndexOf("startxref");
    const QByteArray previous = pdf.mid(at + 10).trimmed().split('\n').first();
    QByteArray out = pdf;
    const int offset = out.size();
    out += "3 0 obj\n" + info + "\nendobj\n";
    const int xref = out.size();
    out += "xref\n3 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R /Info 3 0 R /Prev " + previous + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A large PDF: the page's content is `before` bytes of drawing, the Info dictionary comes after
// it, then `after` more bytes in a second stream.
QByteArray large(int before, const QByteArray& info, int after)
{
    const QByteArray drawing = "0 0 m 10 10 l S\n";
    return pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                   stream("", drawing.repeated(before / drawing.size())), info,
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 841] /Contents [3 0 R 6 0 R] >>",
                   stream("", drawing.repeated(after / drawing.size()))},
                  "/Info 4 0 R");
}

}  // namespace

// A receipt this program wrote is known by the key in its Info dictionary, and only there.
class TestProgramReceipt : public QObject
{
    Q_OBJECT

private slots:
    void receipts_data();
    void receipts();
    void fifo_is_not_waited_for();

private:
    QTemporaryDir dir_;
};

void TestProgramReceipt::receipts_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("receipt");
    QTest::addRow("a receipt as libharu writes it") << receipt_pdf() << true;
    QTest::addRow("the keys spelled with #")
        << receipt_pdf("<< /Pr#6fducer (Brinmoor University Grading System) /Keyw#6frds (BrinmoorReceipt) >>") << true;
    QTest::addRow("hexadecimal values")
        << receipt_pdf(
               "<< /Title <4142> /Producer <4272696E6D6F6F7220556E69766572736974792047726164696E672053797374656D> "
               "/Keywords <4272696E6D6F6F7252656365697074> >>")
        << true;
    QTest::addRow("after other values") << receipt_pdf("<< /Title (a (nested) \\) string) /Subject [1 2 << /A 3 0 R "
                                                       ">>] /Author 7 0 R\n%comment\n/Producer (Brinmoor University "
                                                       "Grading System) /Keywords (BrinmoorReceipt) >>")
                                        << true;
    QTest::addRow("a normal PDF") << receipt_pdf(PLAIN, "An essay on kelp forests") << false;
    QTest::addRow("the producer but not the keywords")
        << receipt_pdf("<< /Producer (Brinmoor University Grading System) >>") << false;
    QTest::addRow("the keywords from another producer")
        << receipt_pdf("<< /Producer (Haru Free PDF Library 2.3.0) /Keywords (BrinmoorReceipt) >>") << false;
    QTest::addRow("the words in the text stream")
        << receipt_pdf(PLAIN, "/Keywords \\(BrinmoorReceipt\\) << /Keywords \\(BrinmoorReceipt\\) >> /Info 3 0 R")
        << false;
    QTest::addRow("other keywords") << receipt_pdf(
                                           "<< /Producer (Brinmoor University Grading System) /Keywords (essay) >>")
                                    << false;
    QTest::addRow("a longer value")
        << receipt_pdf("<< /Producer (Brinmoor University Grading System) /Keywords (BrinmoorReceipts) >>") << false;
    QTest::addRow("the keys inside a string")
        << receipt_pdf("<< /Title (/Producer (Brinmoor University Grading System) /Keywords (BrinmoorReceipt)) >>")
        << false;
    QTest::addRow("the keys in a nested dictionary")
        << receipt_pdf("<< /Extra << /Producer (Brinmoor University Grading System) /Keywords (BrinmoorReceipt) >> >>")
        << false;
    QTest::addRow("the key in a dictionary the trailer does not name")
        << pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", PLAIN, MARKED},
                  "/Info 3 0 R")
        << false;
    QTest::addRow("no Info at all") << pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", MARKED}) << false;
    QTest::addRow("an update drops the key") << updated(receipt_pdf(), PLAIN) << false;
    QTest::addRow("an update adds the key") << updated(receipt_pdf(PLAIN), MARKED) << true;
    QTest::addRow("cut short") << receipt_pdf().left(receipt_pdf().indexOf("xref")) << false;
    QTest::addRow("not a PDF") << QByteArray("/Keywords (BrinmoorReceipt) trailer << /Info 3 0 R >>") << false;
    QTest::addRow("empty") << QByteArray() << false;
    // Only the first and last 64 KiB are read.
    QTest::addRow("large, Info near the start") << large(1000, MARKED, 300000) << true;
    QTest::addRow("large, Info near the end") << large(300000, MARKED, 1000) << true;
    QTest::addRow("large, Info in the middle, not read") << large(150000, MARKED, 150000) << false;
    QTest::addRow("large, no key") << large(1000, PLAIN, 300000) << false;
}

void TestProgramReceipt::receipts()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, receipt);
    const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(pdf), qint64(pdf.size()));
    file.close();
    QCOMPARE(is_receipt_file(path), receipt);
}

void TestProgramReceipt::fifo_is_not_waited_for()
{
    const QString path = dir_.filePath(QStringLiteral("pipe.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!is_receipt_file(path));
    QVERIFY(!is_receipt_file(dir_.filePath(QStringLiteral("missing.pdf"))));
}

QTEST_GUILESS_MAIN(TestProgramReceipt)
#include "test_program_receipt.moc"
