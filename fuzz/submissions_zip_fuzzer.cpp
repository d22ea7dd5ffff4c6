// libFuzzer target: any bytes, opened as a submissions zip, give submissions or an LmsError; never a
// crash, a leak, a file outside the private folder, or a file left behind once the zip is closed.
#include "lms/lms_error.h"
#include "lms/submissions_zip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Entries the folder holds, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "submissions_zip_fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One private folder for the whole run (0700, removed at exit): the input is written into it
    // and the zip's own folder is made in it, so after each input it must be empty again.
    static QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary folder", work.errorString());
    const QString input = work.filePath(QStringLiteral("in.zip"));
    const QString parent = work.filePath(QStringLiteral("extracted"));
    if (!QDir().mkpath(parent))
        fail("cannot make", parent);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) || !file.flush())
            fail("cannot write", input);
    }

    SubmissionsZip::Limits limits;
    limits.entry_cap = 256 * 1024;
    limits.total_cap = 1024 * 1024;
    limits.max_entries = 2000;
    try {
        const SubmissionsZip opened = SubmissionsZip::open(input, limits, parent);
        const QString folder = opened.folder();
        if (!QFileInfo(folder).isDir() || QFileInfo(folder).path() != parent)
            fail("the private folder is not in its parent:", folder);
        for (const Submission& s : opened.submissions()) {
            const QFileInfo extracted(s.path);
            if (extracted.path() != folder || !extracted.isFile() || extracted.size() > limits.entry_cap)
                fail("an extracted file out of place or too big:", s.path);
            if (s.identifier != student_key(s.origin) || s.origin.entry_name.isEmpty())
                fail("a submission keyed otherwise than its origin:", s.origin.entry_name);
        }
        for (const SkippedEntry& skipped : opened.skipped()) {
            if (skipped.reason.isEmpty())
                fail("an entry skipped without a reason:", skipped.entry_name);
        }
        if (entries(folder).size() != int(opened.submissions().size()))
            fail("files in the private folder other than the submissions:", entries(folder).join(QLatin1Char(' ')));
    } catch (const LmsError& error) {
        if (error.text.isEmpty())
            fail("a failure without a reason");
    }
    if (!entries(parent).isEmpty())
        fail("left behind:", entries(parent).join(QLatin1Char(' ')));
    if (!QFile::remove(input) || !entries(work.path()).contains(QStringLiteral("extracted")) ||
        entries(work.path()).size() != 1)
        fail("the input was not removed");
    return 0;
}
