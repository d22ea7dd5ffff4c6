#pragma once

// Rows of the results database written straight through SQL, as save_result would leave them: a
// benchmark fills tens of thousands in one transaction, where one save each would only time the disk.
#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "storage/breakdown_json.h"
#include "storage/result_json.h"
#include "submission/marked_submission.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

// A DOCX of one student, marked with the usual evidence: one criterion missed, its places.
inline MarkedSubmission typical_marked(const QString& student, int grade, const Breakdown& breakdown,
                                       const QString& feedback)
{
    MarkedSubmission marked;
    marked.input.path = QStringLiteral("/home/lecturer/CS101/essays/") + student + QStringLiteral(".docx");
    marked.input.given = marked.input.path;
    marked.input.student = student;
    marked.input.display = student;
    marked.input.file_name = student + QStringLiteral(".docx");
    marked.input.origin.entry_name = marked.input.file_name;
    marked.input.origin.original_name = marked.input.file_name;
    marked.input.submitted = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);
    GradingResult& result = marked.result;
    result.grade = grade;
    result.feedback = feedback;
    result.breakdown = breakdown;
    Evidence& evidence = result.evidence;
    evidence.kind = Evidence::Kind::Docx;
    evidence.paragraphs = 14;
    evidence.runs = 61;
    evidence.words = 612;
    evidence.p_font = 1;
    evidence.p_size = 0.25;
    evidence.p_spacing = 1;
    EvidenceGroup size;
    size.shown = QStringLiteral("11 pt");
    size.source = DocxStyles::Source::ParagraphStyle;
    size.style_name = QStringLiteral("Normal");
    size.count = 46;
    size.paragraphs = 11;
    size.places = {{1, QStringLiteral("The industrial revolution changed how")},
                   {2, QStringLiteral("Factories drew workers from the")},
                   {4, QStringLiteral("Historians still argue about whether")}};
    evidence.font_size_misses = {size};
    return marked;
}

// Inserts rows of the current layout; `ok()` false once one fails, with the reason printed.
class StoredRowWriter
{
public:
    explicit StoredRowWriter(QSqlDatabase& db)
        : insert_(db)
    {
        ok_ = insert_.prepare(QStringLiteral(
            "INSERT INTO results (course_code, assessment, student_identifier, student_display, outcome, grade, "
            "feedback, breakdown, breakdown_json, evidence_json, input_json, scheme_name, scheme_sha256, "
            "date_graded) VALUES (?, '', ?, ?, 'marked', ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        report();
    }

    bool ok() const { return ok_; }

    void add(const QString& course, const MarkedSubmission& marked, const QString& date)
    {
        if (!ok_)
            return;
        static const MarkingScheme scheme = default_scheme();
        static const QString sha = scheme_sha256(scheme);
        insert_.addBindValue(course);
        insert_.addBindValue(marked.input.student);
        insert_.addBindValue(marked.input.display);
        insert_.addBindValue(marked.result.grade);
        insert_.addBindValue(marked.result.feedback);
        insert_.addBindValue(QString::fromUtf8(breakdown_to_json(marked.result.breakdown)));
        insert_.addBindValue(breakdown_json(marked.result.breakdown));
        insert_.addBindValue(QString::fromUtf8(evidence_to_json(marked.result.evidence)));
        insert_.addBindValue(QString::fromUtf8(input_to_json(marked.input, marked.chosen)));
        insert_.addBindValue(scheme.name);
        insert_.addBindValue(sha);
        insert_.addBindValue(date);
        ok_ = insert_.exec();
        report();
    }

private:
    void report() const
    {
        if (!ok_)
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(insert_.lastError().text()));
    }

    QSqlQuery insert_;
    bool ok_ = false;
};
