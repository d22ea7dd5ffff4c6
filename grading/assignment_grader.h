#pragma once

#include "grading/grading_result.h"
#include "grading/marking_scheme.h"

#include <QString>

class DocxReader;

// Marks one submission file by a marking scheme. Holds nothing beyond the one file and the scheme;
// never throws: every failure inside becomes a result.
class AssignmentGrader
{
public:
    AssignmentGrader(const QString& filepath, const MarkingScheme& scheme);
    // The program's own rules with the keywords of `context_rubric` (default_scheme_with_rubric).
    explicit AssignmentGrader(const QString& filepath, const QString& context_rubric = QString());

    GradingResult analyze() const;

    QString filepath;      // as passed in
    QString filename;      // base name
    QString ext;           // lower-case extension with its dot, or empty
    MarkingScheme scheme;  // its keywords are the lower-cased rubric words
    // Whether the result carries evidence beside the marks; the marks are the same either way.
    bool evidence = true;
    // When set, the text the file was marked from goes here (a marked file's only; a DOCX's
    // paragraphs joined by one space, a PDF's pages as read): for the similarity check, which reads
    // nothing twice. The marks are the same either way.
    QString* plain_text = nullptr;

private:
    GradingResult _analyze_docx() const;
    GradingResult _analyze_pdf() const;
};

// The DOCX rules of `scheme` over any reader (a file, or bytes in memory): what `analyze` does for
// ".docx". With `evidence`, or a scheme that judges what a reader sees, the reader also reads the
// styles; with `evidence`, the result carries what a reader of the document sees beside each lost
// mark. Without either, the reader is set not to read the styles.
GradingResult mark_docx(DocxReader& reader, const MarkingScheme& scheme, bool evidence = true,
                        QString* plain_text = nullptr);
