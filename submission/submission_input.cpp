#include "submission/submission_input.h"

#include "grading/file_naming.h"

#include <QFileInfo>

QString SubmissionInput::file_type() const
{
    return file_extension(from_zip() ? origin.original_name : path);
}

SubmissionInput SubmissionInput::of_file(const QString& path)
{
    SubmissionInput input;
    input.path = path;
    input.given = path;
    input.student = student_identifier(path);
    const QFileInfo info(path);
    input.file_name = info.fileName();
    if (info.exists())
        input.submitted = info.lastModified();
    input.origin.entry_name = input.file_name;
    input.origin.original_name = input.file_name;
    input.display = display_text(input.origin);
    return input;
}
