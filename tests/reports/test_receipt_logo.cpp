#include "reports/receipt_logo.h"

#include "logo_images.h"
#include "paths/path_manager.h"
#include "pdf_probe.h"
#include "reports/pdf_canvas.h"
#include "reports/pdf_document.h"
#include "reports/receipt.h"
#include "support/breakdown_entries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QColor MAGENTA(0xFF, 0x00, 0xFF);

Breakdown breakdown()
{
    return {
        entry(QStringLiteral("Font Style"), QStringLiteral("15/15"), QStringLiteral("Correct font (Times New Roman).")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
              QStringLiteral("Lost 15 pts: Incorrect size detected.")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Word count: 812 words.")),
    };
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The largest difference of one channel.
int channel_difference(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// A page holding only the receipt's header band and its logo drawn from `logo`, as PDF bytes.
QByteArray logo_page(const ReceiptLogo& logo)
{
    HaruErrors errors;
    const PdfDocument document(HPDF_New(record_haru_error, &errors));
    if (!document)
        return QByteArray();
    HPDF_SetCompressionMode(document.get(), RECEIPT_COMPRESSION);
    PdfCanvas canvas(document.get(), errors);
    if (!canvas.ready())
        return QByteArray();
    canvas.fill_rect(NAVY, 0, 662, PdfCanvas::PAGE_WIDTH, 130);
    draw_receipt_logo(canvas, logo);
    QString failure;
    const QByteArray bytes = document_bytes(document.get(), errors, failure);
    return failure.isEmpty() ? bytes : QByteArray();
}

}  // namespace

// The receipt's logo as it goes into every receipt.
class TestReceiptLogo : public QObject
{
    Q_OBJECT

    QTemporaryDir out_;

private slots:
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }

    // Receipts are written on several threads: the first to need a logo makes it, for all.
    void made_once_for_all_threads()
    {
        QTemporaryDir assets;
        const QString path = QDir(assets.path()).filePath(QStringLiteral("logo.png"));
        QVERIFY(write_file(path, png(solid(300, 300, MAGENTA))));
        std::vector<std::shared_ptr<const ReceiptLogo>> logos(6);
        std::vector<std::thread> threads;
        for (auto& logo : logos)
            threads.emplace_back([&logo, &path] { logo = receipt_logo(path); });
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& logo : logos)
            QCOMPARE(logo.get(), logos.front().get());
        QCOMPARE(logos.front()->width, 180u);
        QCOMPARE(logos.front()->height, 180u);
    }

    // A logo written again, or replaced by another file, is the new one from the next receipt on.
    void changed_file_made_again_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addRow("written over") << false;
        QTest::addRow("replaced by another file") << true;
    }
    void changed_file_made_again()
    {
        QFETCH(bool, replaced);
        QTemporaryDir assets;
        const QString path = QDir(assets.path()).filePath(QStringLiteral("logo.png"));
        QVERIFY(write_file(path, png(solid(40, 40, MAGENTA))));
        const std::shared_ptr<const ReceiptLogo> first = receipt_logo(path);
        QCOMPARE(first->width, 40u);
        // The same size of file, so only its state tells the two apart.
        const QByteArray other = png(solid(40, 40, QColor(0x00, 0x80, 0x00)));
        if (replaced) {
            const QString next = path + QStringLiteral(".new");
            QVERIFY(write_file(next, other));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(next, path));
        } else {
            QVERIFY(write_file(path, other));
        }
        const std::shared_ptr<const ReceiptLogo> second = receipt_logo(path);
        QVERIFY(second.get() != first.get());
        QVERIFY(second->colour != first->colour);
        QCOMPARE(receipt_logo(path).get(), second.get());
    }

    // The logo passes into every receipt as JPEG planes made once; at 4x zoom it looks as the raw
    // planes deflated into each receipt (how receipts carried it before) look, the receipt stays
    // small, and its text keeps to the two standard faces.
    void jpeg_logo_data()
    {
        QTest::addColumn<QByteArray>("file");
        QImage large_half = solid(600, 600, MAGENTA);
        for (int y = 0; y < 600; ++y)
            for (int x = 300; x < 600; ++x)
                large_half.setPixelColor(x, y, QColor(0, 0, 0, 0));
        QImage gradient(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixelColor(x, y, QColor(x * 255 / 299, y * 255 / 199, 128));
        QTest::addRow("the program's logo") << read_file(QStringLiteral(BRINMOOR_ASSETS_DIR "/logo.png"));
        QTest::addRow("large, transparent half") << png(large_half);
        QTest::addRow("opaque gradient") << png(gradient);
    }
    void jpeg_logo()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir assets;
        const QString logo_path = QDir(assets.path()).filePath(QStringLiteral("logo.png"));
        {
            QFile out(logo_path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(file), qint64(file.size()));
        }
        PathManager::set_asset_dir(assets.path());
        const std::shared_ptr<const ReceiptLogo> logo = receipt_logo(logo_path);
        QCOMPARE(logo->planes, LogoPlanes::Jpeg);
        QVERIFY(logo->colour.startsWith("\xFF\xD8"));
        // Made once: the next receipt takes the same planes.
        QCOMPARE(receipt_logo(logo_path).get(), logo.get());

        const QString path = QDir(out_.path()).filePath(QStringLiteral("receipt.pdf"));
        generate_receipt(path, QStringLiteral("S1001"), 80, breakdown(), QStringLiteral("CS101"),
                         QStringLiteral("Dr. Ada Lovelace"), QStringLiteral("2 of 4"),
                         QStringLiteral("Level 1 (Distinction)"));
        QVERIFY2(QFileInfo(path).size() <= 20 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
        const PdfProbe receipt(path);
        QVERIFY(receipt.loaded());
        QStringList fonts = receipt.fonts;
        fonts.sort();
        QCOMPARE(fonts, (QStringList{QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold")}));

        const QString reference_path = QDir(out_.path()).filePath(QStringLiteral("deflated.pdf"));
        {
            const QByteArray reference = logo_page(*receipt_logo(logo_path, LogoPlanes::Deflated));
            QVERIFY(!reference.isEmpty());
            QFile out(reference_path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(reference), qint64(reference.size()));
        }
        const PdfProbe deflated(reference_path);
        QVERIFY(deflated.loaded());

        // The logo's box and the ring around it, at 288 dpi: JPEG moves a pixel by a level or two on
        // average (1.6 for the program's logo), more only right at the lettering's edges (24 at most);
        // the logo a point out of place, or a plane lost, is far beyond either.
        constexpr double ZOOM_DPI = 288;
        const QImage seen = receipt.render(ZOOM_DPI);
        const QImage expected = deflated.render(ZOOM_DPI);
        const QRect box(28 * 4, (792 - 774) * 4, 94 * 4, 94 * 4);
        double total = 0;
        int worst = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const int difference = channel_difference(seen.pixelColor(x, y), expected.pixelColor(x, y));
                total += difference;
                worst = std::max(worst, difference);
            }
        }
        const double mean = total / (box.width() * box.height());
        QVERIFY2(mean <= 2.5, qPrintable(QString::number(mean)));
        QVERIFY2(worst <= 40, qPrintable(QString::number(worst)));
    }
};

QTEST_GUILESS_MAIN(TestReceiptLogo)
#include "test_receipt_logo.moc"
