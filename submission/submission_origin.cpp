#include "submission/submission_origin.h"

#include "grading/file_naming.h"

QString student_key(const SubmissionOrigin& origin)
{
    switch (origin.kind) {
    case LmsKind::Moodle:
        return origin.default_group ? origin.name : origin.participant_id;
    case LmsKind::Canvas:
        return origin.anonymous_id.isEmpty() ? origin.user_id : origin.anonymous_id;
    case LmsKind::None:
        break;
    }
    return student_identifier(origin.entry_name);
}

QString display_text(const SubmissionOrigin& origin)
{
    const QString key = student_key(origin);
    const bool blind = origin.kind == LmsKind::Moodle && origin.name == QLatin1String("Participant");
    if (origin.kind == LmsKind::None || origin.default_group || blind || origin.name.isEmpty())
        return key;
    return key + QStringLiteral(" \u00B7 ") + origin.name;
}

QString lms_label(LmsKind kind)
{
    switch (kind) {
    case LmsKind::Moodle:
        return QStringLiteral("Moodle");
    case LmsKind::Canvas:
        return QStringLiteral("Canvas");
    case LmsKind::None:
        break;
    }
    return QString();
}
