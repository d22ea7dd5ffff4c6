#include "app/submission_identities.h"

#include "grading/file_naming.h"

void SubmissionIdentities::keep(SubmissionsZip zip)
{
    for (const Submission& submission : zip.submissions())
        origins_.insert(submission.path, submission.origin);
    zips_.push_back(std::move(zip));
}

QString SubmissionIdentities::identifier(const QString& path) const
{
    const auto found = origins_.constFind(path);
    return found == origins_.constEnd() ? student_identifier(path) : student_key(found.value());
}

QString SubmissionIdentities::display(const QString& path) const
{
    const auto found = origins_.constFind(path);
    return found == origins_.constEnd() ? student_identifier(path) : display_text(found.value());
}

QString SubmissionIdentities::file_type(const QString& path) const
{
    const auto found = origins_.constFind(path);
    return file_extension(found == origins_.constEnd() ? path : found.value().original_name);
}

std::optional<SubmissionOrigin> SubmissionIdentities::origin(const QString& path) const
{
    const auto found = origins_.constFind(path);
    if (found == origins_.constEnd())
        return std::nullopt;
    return found.value();
}
