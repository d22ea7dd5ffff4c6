#pragma once

#include "base/failure.h"
#include "grading/tiny_pdf.h"  // tiny_pdf(), for the start-up self-check

#include <QByteArray>
#include <QString>

#include <functional>

// A PDF file that cannot be read: missing, not a regular file, empty, damaged, password-protected,
// or more than poppler can read within the limits.
class PdfError : public Failure
{
public:
    using Failure::Failure;
};

// The PDF reader of the program's own installation is missing or broken, so that no PDF can be
// read: the helper (brinmoor-pdf-text) is not found, cannot be run, is not the helper (it does not
// answer the start-up handshake as this version does), or stops before it is ready for a file.
// Once a helper is ready it has loaded a PDF with poppler under its limits, so whatever stops it
// afterwards, a crash or the time or memory limit on a hostile file, is that file's: a PdfError.
class PdfReaderNotInstalled : public Failure
{
public:
    // The Debian package that installs the helper, and so the one to reinstall.
    static constexpr const char* PACKAGE = "brinmoor-grading";

    // `problem` names the part and what is wrong with it ("the PDF reader brinmoor-pdf-text is missing").
    explicit PdfReaderNotInstalled(const QString& problem)
        : Failure(QStringLiteral("The program is not installed completely: ") + problem +
                  QStringLiteral(" (reinstall the ") + QLatin1String(PACKAGE) + QStringLiteral(" package)"))
        , problem(problem)
    {
    }
    const QString problem;
};

// What one PDF may cost. The memory is address space, which bounds what the helper can make resident;
// the default keeps a runaway file under 300 MB above the helper's own start-up size.
struct PdfLimits {
    int time_ms = 5000;    // wall clock per file, from handing it over to its last page
    int memory_mb = 300;   // address space the helper may take above what it has after start-up
    int max_pages = 2000;  // pages read; the rest of a longer file is left out
};

// The text of a PDF file, page by page, through poppler in a helper process (brinmoor-pdf-text).
// A file that makes poppler run away costs at most the time limit and the memory limit, then gives
// a PdfError; the helper is killed and a new one starts for the next file.
//
// Each thread has its own helper, started on its first PDF (tens of milliseconds) and kept for the
// next ones, which then cost about half a millisecond more than poppler in this process. It dies
// with its thread, and with the process.
class PdfTextExtractor
{
public:
    using PageVisitor = std::function<void(const QString&)>;

    using Limits = PdfLimits;

    // Pages of the document, and how many of them `read` gave.
    struct Pages {
        int read = 0;
        int in_document = 0;
    };

    explicit PdfTextExtractor(const QString& path, const Limits& limits = Limits());

    // Calls `visit` with each page's text in page order, as poppler gives it (a page of several lines
    // ends with a line feed). Throws PdfError when the file cannot be read as a PDF, and
    // PdfReaderNotInstalled when no PDF can be read because the helper is missing or broken.
    Pages read(const PageVisitor& visit);

    // Kills the helper of every thread, from any thread: a read in progress throws PdfError ("Reading
    // the PDF was stopped"), and the next read starts a new helper. For a window closing mid-run.
    static void abort_all();

    // Where the helper is: beside the running executable, else in the folder it is installed in.
    // Empty when it is in neither. set_helper_path() overrides it.
    static QString helper_path();

    // For tests of a missing or broken helper only: every helper started from now on is `path`
    // instead of the one found beside the executable or installed (an empty path goes back to
    // those). A helper already running is replaced before its thread's next file.
    static void set_helper_path(const QString& path);

private:
    QString path_;
    Limits limits_;
};
