#include "submission/submission_origin.h"

#include "grading/file_naming.h"

#include <QFileInfo>

namespace {

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Between the parts of an identity. The part before a name is a kind or an id of digits, so a name
// holding this character cannot make two identities one.
const QChar SEPARATOR = QChar(0x1F);

}  // namespace

QString student_key(const SubmissionOrigin& origin)
{
    switch (origin.kind) {
    case LmsKind::Moodle:
        return origin.default_group ? nfc(origin.name) : origin.participant_id;
    case LmsKind::Canvas:
        return origin.anonymous_id.isEmpty() ? origin.user_id : origin.anonymous_id;
    case LmsKind::Blackboard:
        return origin.user_id;
    case LmsKind::Brightspace:
        return nfc(origin.name);
    case LmsKind::None:
        break;
    }
    return student_identifier(origin.entry_name);
}

QString student_identity(const SubmissionOrigin& origin)
{
    switch (origin.kind) {
    case LmsKind::Moodle:
        if (origin.default_group)
            return QStringLiteral("Moodle group") + SEPARATOR + nfc(origin.name);
        return QStringLiteral("Moodle") + SEPARATOR + origin.participant_id + SEPARATOR + nfc(origin.name);
    case LmsKind::Canvas:
        if (!origin.anonymous_id.isEmpty())
            return QStringLiteral("Canvas anonymous") + SEPARATOR + origin.anonymous_id;
        return QStringLiteral("Canvas") + SEPARATOR + origin.user_id + SEPARATOR + nfc(origin.name);
    case LmsKind::Blackboard:
        return QStringLiteral("Blackboard") + SEPARATOR + origin.user_id;
    case LmsKind::Brightspace:
        // The name is all the download has: two students of one name are told apart only by the
        // grades export, when the pack is written.
        return QStringLiteral("Brightspace") + SEPARATOR + nfc(origin.name);
    case LmsKind::None:
        break;
    }
    // The name itself, before its bytes are written out: "M%81ller" as typed and the byte 0x81 are
    // two names.
    const QString base = QFileInfo(origin.entry_name).fileName();
    return QStringLiteral("file") + SEPARATOR + nfc(base.chopped(file_extension(base).size()));
}

QString display_text(const SubmissionOrigin& origin)
{
    if (origin.kind == LmsKind::None)
        return student_name_as_written(origin.entry_name);
    const QString key = student_key(origin);
    const bool blind = origin.kind == LmsKind::Moodle && origin.name == QLatin1String("Participant");
    if (origin.default_group || origin.kind == LmsKind::Brightspace)
        return origin.name;
    if (blind || origin.name.isEmpty())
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
    case LmsKind::Blackboard:
        return QStringLiteral("Blackboard");
    case LmsKind::Brightspace:
        return QStringLiteral("Brightspace");
    case LmsKind::None:
        break;
    }
    return QString();
}
