// libFuzzer target: any bytes, read as a student's DOCX for the facts a similarity pair shows
// (settings.xml's identifiers, core.xml's author, the images' digests), give facts or an error;
// never a crash, a leak or unbounded memory, and the same facts every time they are read.
#include "similarity/document_signals.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "document_signals_fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

bool same(const DocumentFacts& a, const DocumentFacts& b)
{
    if (a.document_id != b.document_id || a.rsid_root != b.rsid_root || a.rsids != b.rsids || a.creator != b.creator ||
        a.last_modified_by != b.last_modified_by || a.error != b.error || a.images.size() != b.images.size())
        return false;
    for (std::size_t i = 0; i < a.images.size(); ++i) {
        if (a.images[i].name != b.images[i].name || a.images[i].sha256 != b.images[i].sha256)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One private folder for the whole run (0700, removed at exit).
    static QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary folder", work.errorString());
    const QString input = work.filePath(QStringLiteral("in.docx"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) || !file.flush())
            fail("cannot write", input);
    }
    const DocumentFacts facts = read_document_facts(input);
    if (!same(facts, read_document_facts(input)))
        fail("the same file read twice gave other facts");
    // A file compared with itself shares whatever it has; stating it must not fail either.
    for (const DocumentSignal& signal : document_signals(facts, facts)) {
        if (signal.text.isEmpty())
            fail("a signal with no text");
    }
    return 0;
}
