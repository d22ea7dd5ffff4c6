// libFuzzer target: any bytes, read as a DOCX file and marked by the DOCX rules, must give a
// result; never a crash, a leak, a hang or unbounded memory. Marked by the program's own rules and
// by a scheme that judges what a reader sees, whose marks must not depend on the evidence.
#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "grading/student_feedback.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// A result is whole: a grade in range and, for a DOCX, always a breakdown, explained and told
// whatever the document held.
void check(const GradingResult& result)
{
    if (result.grade < 0 || result.grade > 100 || result.breakdown.isEmpty() || result.feedback.isEmpty())
        std::abort();
    if (result.breakdown.first().category == QLatin1String("Error") &&
        result.feedback != QLatin1String("Error: ") + result.breakdown.first().comment)
        std::abort();
    if (evidence_text(result).isEmpty() || student_feedback(result).isEmpty())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MarkingScheme standard = [] {
        MarkingScheme s;
        s.content.keywords = QStringList{QStringLiteral("economy"), QStringLiteral("trade"), QStringLiteral("i\u0307")};
        return s;
    }();
    static const MarkingScheme seen = [] {
        MarkingScheme s = standard;
        s.name = QStringLiteral("Seen");
        s.judge = MarkingScheme::Judge::Seen;
        s.typeface.accepted = QStringList{QStringLiteral("Calibri"), QStringLiteral("Times New Roman")};
        s.size.accepted_pt = {11.0, 12.0};
        s.spacing.accepted = {1.5, 2.0};
        s.length.max_words = 1000;
        s.length.over_penalty_per_10_percent = 5;
        return s;
    }();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    DocxReader reader = DocxReader::from_bytes(bytes);
    check(mark_docx(reader, standard));
    const GradingResult with_evidence = mark_docx(reader, seen);
    check(with_evidence);
    if (with_evidence.breakdown != mark_docx(reader, seen, false).breakdown)
        std::abort();
    return 0;
}
