#include "grading/pdf_text_extractor.h"

#include <QFile>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <poppler-qt5.h>

#include <memory>
#include <mutex>

namespace {

// Poppler reports through one process-wide function, called on the thread doing the parsing. Each
// thread keeps the first message of its current document, which then names what is damaged.
thread_local QString first_poppler_message;

void collect_poppler_message(const QString& message, const QVariant&)
{
    if (!first_poppler_message.isEmpty())
        return;
    // Poppler starts its messages with their kind ("Error: ", "Syntax Error (120): "); ours say it.
    const int colon = message.indexOf(QLatin1String(": "));
    first_poppler_message =
        colon > 0 && message.left(colon).contains(QLatin1String("Error")) ? message.mid(colon + 2) : message;
}

// Once per process, before any thread reads a PDF: install the message collector, and extract one
// page so that poppler creates its process-wide colour profiles. Poppler 22 creates them lazily
// and unguarded on the first page a thread draws; two threads doing that at once corrupt the heap.
void prepare_poppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(collect_poppler_message, QVariant());
        const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(tiny_pdf()));
        if (document && !document->isLocked() && document->numPages() > 0) {
            const std::unique_ptr<Poppler::Page> page(document->page(0));
            if (page)
                page->text(QRectF());
        }
    });
}

}  // namespace

QByteArray tiny_pdf()
{
    static const char TINY_PDF[] = "%PDF-1.4\n"
                                   "1 0 obj\n"
                                   "<< /Type /Catalog /Pages 2 0 R >>\n"
                                   "endobj\n"
                                   "2 0 obj\n"
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
                                   "endobj\n"
                                   "3 0 obj\n"
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << "
                                   "/Font << /F1 5 0 R >> >> >>\n"
                                   "endobj\n"
                                   "4 0 obj\n"
                                   "<< /Length 32 >>\n"
                                   "stream\n"
                                   "BT /F1 12 Tf 20 40 Td (ok) Tj ET\n"
                                   "endstream\n"
                                   "endobj\n"
                                   "5 0 obj\n"
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"
                                   "endobj\n"
                                   "xref\n"
                                   "0 6\n"
                                   "0000000000 65535 f \n"
                                   "0000000009 00000 n \n"
                                   "0000000058 00000 n \n"
                                   "0000000115 00000 n \n"
                                   "0000000241 00000 n \n"
                                   "0000000323 00000 n \n"
                                   "trailer\n"
                                   "<< /Size 6 /Root 1 0 R >>\n"
                                   "startxref\n"
                                   "393\n"
                                   "%%EOF\n";
    return QByteArray::fromRawData(TINY_PDF, sizeof TINY_PDF - 1);
}

PdfTextExtractor::PdfTextExtractor(const QString& path)
    : path_(path)
{
}

bool PdfTextExtractor::read(const PageVisitor& visit)
{
    error_.clear();
    {
        // Poppler says only "null" for a file it cannot open; ask the file system first.
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("Cannot open the file: %1").arg(file.errorString());
            return false;
        }
        if (file.size() == 0) {
            error_ = QStringLiteral("Damaged PDF file: the file is empty");
            return false;
        }
    }
    prepare_poppler();
    first_poppler_message.clear();
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path_));
    if (!document) {
        error_ =
            first_poppler_message.isEmpty()
                ? QStringLiteral("Damaged PDF file: not a PDF, or a truncated one")
                : QStringLiteral("Damaged PDF file: not a PDF, or a truncated one (%1)").arg(first_poppler_message);
        return false;
    }
    // Asking a locked document for its pages crashes poppler.
    if (document->isLocked()) {
        error_ = QStringLiteral("The PDF file is password-protected");
        return false;
    }
    const int pages = document->numPages();
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<Poppler::Page> page(document->page(i));
        visit(page ? page->text(QRectF()) : QString());
    }
    return true;
}
