#include "grading/assignment_grader.h"

#include "grading/file_naming.h"

#include <QFileInfo>

AssignmentGrader::AssignmentGrader(const QString& filepath, const QString& context_rubric)
    : filepath(filepath)
    , filename(QFileInfo(filepath).fileName())
    , ext(file_extension(filepath).toLower())
    , context_rubric(split_words(context_rubric.toLower()))
{
}

GradingResult AssignmentGrader::analyze() const
{
    if (ext == QLatin1String(".docx"))
        return _analyze_docx();
    if (ext == QLatin1String(".pdf"))
        return _analyze_pdf();
    GradingResult result;
    result.feedback = QStringLiteral("Unsupported file format.");
    result.breakdown = {
        {QStringLiteral("Error"), QStringLiteral("0/100"), QStringLiteral("File format not supported")}};
    return result;
}

// TODO(grading engine): the DOCX and PDF rules land with the readers.
GradingResult AssignmentGrader::_analyze_docx() const
{
    GradingResult result;
    result.feedback = QStringLiteral("Error: not implemented");
    result.breakdown = {{QStringLiteral("Error"), QStringLiteral("0"), QStringLiteral("not implemented")}};
    return result;
}

GradingResult AssignmentGrader::_analyze_pdf() const
{
    GradingResult result;
    result.feedback = QStringLiteral("Error: not implemented");
    return result;
}
