#pragma once

#include <poppler-qt5.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <memory>

// Reads a written PDF back the way a viewer does (poppler), for tests: page size, fonts, the text
// as runs of words with their baseline and size, and rendered pixels. Coordinates are PDF points
// with the origin at the bottom-left corner of the first page. Baselines and sizes are worked out
// for Helvetica; `measured` redoes them for a run in an embedded font.
class PdfProbe
{
public:
    // One run of words on one baseline, separated by no more than a wide space.
    struct Run {
        QString text;
        double left = 0;
        double right = 0;
        double baseline = 0;
        double size = 0;
        double top = 0;  // the box poppler gives the glyphs: the font's ascent and descent
        double bottom = 0;
    };

    // An embedded font's name (without its subset tag) and its ascent and descent as fractions of
    // the size, as written in its descriptor, which is what poppler sizes the text boxes by.
    struct EmbeddedFont {
        QString name;
        double ascent = 0;
        double descent = 0;
    };

    explicit PdfProbe(const QString& path)
        : document_(Poppler::Document::load(path))
    {
        if (!document_ || document_->isLocked())
            return;
        pages = document_->numPages();
        if (pages < 1)
            return;
        page_.reset(document_->page(0));
        if (!page_)
            return;
        page_size = page_->pageSizeF();
        for (const Poppler::FontInfo& font : document_->fonts())
            fonts.append(font.name() + (font.isEmbedded() ? QStringLiteral(" (embedded)") : QString()));
        read_runs();
        read_descriptors(path);
    }

    // `run` with its baseline and size worked out for `font` instead of Helvetica.
    static Run measured(const Run& run, const EmbeddedFont& font)
    {
        Run in_font = run;
        in_font.size = (run.top - run.bottom) / (font.ascent + font.descent);
        in_font.baseline = run.bottom + font.descent * in_font.size;
        return in_font;
    }

    // The embedded font whose name contains `part`, or nullptr.
    const EmbeddedFont* embedded_font(const QString& part) const
    {
        for (const EmbeddedFont& font : embedded)
            if (font.name.contains(part))
                return &font;
        return nullptr;
    }

    bool loaded() const { return page_ != nullptr; }

    // The first run whose text starts with `prefix`, or nullptr.
    const Run* find(const QString& prefix) const
    {
        for (const Run& run : runs) {
            if (run.text.startsWith(prefix))
                return &run;
        }
        return nullptr;
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Run& run : runs)
            all.append(run.text);
        return all;
    }

    // The page rendered without antialiasing, so fills and glyphs keep their exact colours.
    QImage render(double dpi) const
    {
        document_->setRenderHint(Poppler::Document::Antialiasing, false);
        document_->setRenderHint(Poppler::Document::TextAntialiasing, false);
        return page_->renderToImage(dpi, dpi);
    }

    static QColor pixel(const QImage& image, double dpi, double x, double y)
    {
        const double scale = dpi / 72;
        return image.pixelColor(static_cast<int>(std::floor(x * scale)),
                                static_cast<int>(std::floor((792 - y) * scale)));
    }

    // The colour of a run's glyphs: the pixel in its box furthest from white.
    static QColor ink(const QImage& image, double dpi, const Run& run)
    {
        const double scale = dpi / 72;
        QColor best = Qt::white;
        int best_distance = -1;
        const int top = static_cast<int>((792 - run.baseline - run.size * 0.7) * scale);
        const int bottom = static_cast<int>((792 - run.baseline) * scale);
        for (int y = top; y <= bottom; ++y) {
            for (int x = static_cast<int>(run.left * scale); x < static_cast<int>(run.right * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int distance = (255 - c.red()) + (255 - c.green()) + (255 - c.blue());
                if (distance > best_distance && c != QColor(0xFF, 0xEB, 0xEE)) {
                    best_distance = distance;
                    best = c;
                }
            }
        }
        return best;
    }

    int pages = 0;
    QSizeF page_size;
    QStringList fonts;
    QVector<Run> runs;
    QVector<Run> words;
    QVector<EmbeddedFont> embedded;

private:
    // Helvetica's box in poppler spans 0.718 of the size above the baseline and 0.207 below.
    static constexpr double ASCENT = 0.718;
    static constexpr double DESCENT = 0.207;

    void read_runs()
    {
        const QList<Poppler::TextBox*> boxes = page_->textList();
        for (Poppler::TextBox* box : boxes) {
            const QRectF r = box->boundingBox();
            const double size = r.height() / (ASCENT + DESCENT);
            const double baseline = page_size.height() - r.bottom() + DESCENT * size;
            const double top = page_size.height() - r.top();
            const double bottom = page_size.height() - r.bottom();
            words.append({box->text(), r.left(), r.right(), baseline, size, top, bottom});
            Run* last = runs.isEmpty() ? nullptr : &runs.last();
            const bool joins = last && std::abs(last->baseline - baseline) < 0.3 && std::abs(last->size - size) < 0.3 &&
                               r.left() >= last->right - 0.5 && r.left() - last->right < 0.5 * size;
            if (joins) {
                last->text += QLatin1Char(' ') + box->text();
                last->right = r.right();
            } else {
                runs.append(words.last());
            }
        }
        qDeleteAll(boxes);
    }

    // libharu writes its font descriptors as plain dictionaries, so they read straight from the file.
    void read_descriptors(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        // With the size given: the one-argument form stops at the first NUL of a binary stream.
        const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
        static const QRegularExpression descriptor(QStringLiteral(R"(<<([^<>]*/Type /FontDescriptor[^<>]*)>>)"));
        static const QRegularExpression ascent(QStringLiteral(R"(/Ascent (-?\d+))"));
        static const QRegularExpression descent(QStringLiteral(R"(/Descent (-?\d+))"));
        static const QRegularExpression name(QStringLiteral(R"(/FontName /(?:[A-Z]{6}\+)?([^\s/]+))"));
        auto matches = descriptor.globalMatch(text);
        while (matches.hasNext()) {
            const QString dict = matches.next().captured(1);
            if (!dict.contains(QLatin1String("/FontFile2")))
                continue;
            embedded.append({name.match(dict).captured(1), ascent.match(dict).captured(1).toDouble() / 1000,
                             -descent.match(dict).captured(1).toDouble() / 1000});
        }
    }

    std::unique_ptr<Poppler::Document> document_;
    std::unique_ptr<Poppler::Page> page_;
};
