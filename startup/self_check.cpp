#include "startup/self_check.h"

#include "grading/docx_reader.h"
#include "grading/pdf_text_extractor.h"
#include "logging/log.h"
#include "reports/pdf_writer_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>

namespace {

// A deflated archive holding word/document.xml with one paragraph "ok".
const unsigned char TINY_DOCX[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x52, 0xab, 0x94, 0x5d, 0xa4, 0x22, 0xfb, 0xf5, 0x6f,
    0x00, 0x00, 0x00, 0x94, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x77, 0x6f, 0x72, 0x64, 0x2f, 0x64, 0x6f, 0x63,
    0x75, 0x6d, 0x65, 0x6e, 0x74, 0x2e, 0x78, 0x6d, 0x6c, 0x45, 0xce, 0x31, 0x0e, 0xc2, 0x30, 0x0c, 0x05, 0xd0, 0xab,
    0xa0, 0x1e, 0x00, 0x57, 0x0c, 0x0c, 0x51, 0xc8, 0x5d, 0x42, 0x12, 0xda, 0x8a, 0x3a, 0xb6, 0x1c, 0xa3, 0xc0, 0xed,
    0xa9, 0xdb, 0xa1, 0xcb, 0xfb, 0xb2, 0xfe, 0x1f, 0xec, 0xbb, 0xcb, 0x94, 0x3e, 0x58, 0xaa, 0x5e, 0xbe, 0xb8, 0xd6,
    0xe6, 0xfa, 0x63, 0x98, 0x55, 0xd9, 0x01, 0xb4, 0x34, 0x17, 0x8c, 0xed, 0x4a, 0x5c, 0xea, 0xd6, 0xbd, 0x48, 0x30,
    0xea, 0x76, 0xca, 0x04, 0x9d, 0x24, 0xb3, 0x50, 0x2a, 0xad, 0x2d, 0x75, 0xc2, 0x15, 0x6e, 0xe3, 0x78, 0x07, 0x8c,
    0x4b, 0x1d, 0x82, 0xef, 0xee, 0x49, 0xf9, 0x67, 0xc9, 0x86, 0x18, 0x1a, 0xe8, 0xed, 0xc1, 0xd2, 0x94, 0x5d, 0xde,
    0x3d, 0xb6, 0x70, 0xfe, 0x11, 0xfe, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x52,
    0xab, 0x94, 0x5d, 0xa4, 0x22, 0xfb, 0xf5, 0x6f, 0x00, 0x00, 0x00, 0x94, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x77, 0x6f, 0x72, 0x64, 0x2f,
    0x64, 0x6f, 0x63, 0x75, 0x6d, 0x65, 0x6e, 0x74, 0x2e, 0x78, 0x6d, 0x6c, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x00,
};

[[noreturn]] void missing(const QString& reason)
{
    throw MissingFacility(reason);
}

void check_docx()
{
    // The reader itself, so the check covers libzip and the XML parser as marking uses them.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(TINY_DOCX), sizeof TINY_DOCX);
    QString text;
    try {
        DocxReader reader = DocxReader::from_bytes(bytes);
        reader.read([&text](const DocxParagraph& paragraph) { text += paragraph.text; });
    } catch (const DocxError& error) {
        missing(QStringLiteral("libzip and libxml2 cannot read a DOCX document: ") + error.text);
    }
    if (text != QLatin1String("ok"))
        missing(QStringLiteral("libzip and libxml2 read a DOCX document wrongly"));
}

// A file in memory that only this process sees, named by a path as a submission is: start-up needs
// no writable temporary folder.
class MemoryFile
{
public:
    MemoryFile()
        : fd_(::memfd_create("brinmoor-check.pdf", MFD_CLOEXEC))
    {
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // False when the file cannot be made or written (errno says why).
    bool write(const QByteArray& bytes) const
    {
        return fd_ >= 0 && ::write(fd_, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }
    QString path() const { return QStringLiteral("/proc/self/fd/") + QString::number(fd_); }

private:
    const int fd_;
};

void check_pdf_reading()
{
    // Through the extractor, so the check covers the helper process, its lookup and poppler in it
    // as marking uses them.
    const MemoryFile file;
    if (!file.write(tiny_pdf()))
        missing(QStringLiteral("the start-up check cannot make its test PDF: ") + qt_error_string(errno));
    QString text;
    try {
        PdfTextExtractor(file.path()).read([&text](const QString& page) { text += page; });
    } catch (const PdfReaderNotInstalled& error) {
        throw MissingFacility(error.problem, MissingFacility::Remedy::ReinstallProgram);
    } catch (const PdfError& error) {
        missing(QStringLiteral("poppler cannot read a PDF: ") + error.text);
    }
    if (!text.contains(QLatin1String("ok")))
        missing(QStringLiteral("poppler cannot extract the text of a PDF"));
}

void check_pdf_writing()
{
    try {
        write_check_pdf();
    } catch (const PdfWriterError& error) {
        missing(error.text);
    }
}

std::exception_ptr failure_of(void (*check)())
{
    try {
        check();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

void check_facilities()
{
    // The PDF check runs on a thread of its own so that the helper it starts ends with that thread
    // rather than idling beside the window for the whole session (the window marks on threads of
    // its own). The other two checks run here meanwhile.
    std::exception_ptr reading;
    std::thread reader([&reading] { reading = failure_of(check_pdf_reading); });
    const std::exception_ptr docx = failure_of(check_docx);
    const std::exception_ptr writing = failure_of(check_pdf_writing);
    reader.join();
    for (const std::exception_ptr& failure : {docx, reading, writing}) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

QString facility_packages()
{
    // The programs link libzip, libxml2 and libhpdf; the PDF reader's helper links poppler.
    return QStringLiteral("libzip4 libxml2 libpoppler-qt5-1 libhpdf-2.3.0");
}

void log_missing_facility(const QString& reason, MissingFacility::Remedy remedy)
{
    if (remedy == MissingFacility::Remedy::ReinstallProgram) {
        log_line(QStringLiteral("The program is not installed completely."));
        log_line(QStringLiteral("Error: ") + reason);
        log_line(QStringLiteral("Reinstall it with: apt-get install --reinstall ") +
                 QLatin1String(PdfReaderNotInstalled::PACKAGE));
        return;
    }
    log_line(QStringLiteral("Missing dependencies needed for offline grading and PDF generation."));
    log_line(QStringLiteral("Error: ") + reason);
    log_line(QStringLiteral("Install them with: apt-get install ") + facility_packages());
}

bool facilities_ready()
{
    try {
        check_facilities();
    } catch (const MissingFacility& error) {
        log_missing_facility(error.text, error.remedy);
        return false;
    }
    return true;
}
