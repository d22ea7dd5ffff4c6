#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The text of a PDF file, page by page, through poppler.
class PdfTextExtractor
{
public:
    using PageVisitor = std::function<void(const QString&)>;

    explicit PdfTextExtractor(const QString& path);

    // Calls `visit` with each page's text in page order. Returns false with error() set when the
    // file cannot be read as a PDF (missing, unreadable, empty, damaged, password-protected).
    bool read(const PageVisitor& visit);

    const QString& error() const { return error_; }

private:
    QString path_;
    QString error_;
};

// A one-page PDF that says "ok" in Helvetica: poppler's warm-up, and the start-up self-check.
QByteArray tiny_pdf();
