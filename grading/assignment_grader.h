#pragma once

#include "grading/grading_result.h"

#include <QString>
#include <QStringList>

class DocxReader;

// Marks one submission file by fixed rules. Holds nothing beyond the one file; never throws:
// every failure inside becomes a result.
class AssignmentGrader
{
public:
    explicit AssignmentGrader(const QString& filepath, const QString& context_rubric = QString());

    GradingResult analyze() const;

    QString filepath;            // as passed in
    QString filename;            // base name
    QString ext;                 // lower-case extension with its dot, or empty
    QStringList context_rubric;  // lower-cased rubric words
    // Whether the result carries evidence beside the marks; the marks are the same either way.
    bool evidence = true;

private:
    GradingResult _analyze_docx() const;
    GradingResult _analyze_pdf() const;
};

// The DOCX rules over any reader (a file, or bytes in memory): what `analyze` does for ".docx".
// With `evidence`, the reader also reads the styles and the result carries what a reader of the
// document sees beside each lost mark; without, the reader is set not to.
GradingResult mark_docx(DocxReader& reader, const QStringList& keywords, bool evidence = true);
