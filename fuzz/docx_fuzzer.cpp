// libFuzzer target: any bytes, read as a DOCX file and marked by the DOCX rules, must give a
// result; never a crash, a leak, a hang or unbounded memory.
#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/student_feedback.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QStringList keywords{QStringLiteral("economy"), QStringLiteral("trade"), QStringLiteral("i\u0307")};
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    DocxReader reader = DocxReader::from_bytes(bytes);
    const GradingResult result = mark_docx(reader, keywords);
    // A result is whole: a grade in range and, for a DOCX, always a breakdown.
    if (result.grade < 0 || result.grade > 100 || result.breakdown.isEmpty() || result.feedback.isEmpty())
        std::abort();
    if (result.breakdown.first().category == QLatin1String("Error") &&
        result.feedback != QLatin1String("Error: ") + result.breakdown.first().comment)
        std::abort();
    // What the result is explained and told with, whatever the document held.
    if (evidence_text(result).isEmpty() || student_feedback(result).isEmpty())
        std::abort();
    return 0;
}
