#pragma once

#include "lms/submissions_zip.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Who each file of the queue belongs to. A file taken out of an LMS submissions zip belongs to the
// LMS's own key and keeps its origin (ids, name, original file name, late); any other file belongs
// to its base name. The zips' extracted files live as long as this object: the window's.
class SubmissionIdentities
{
public:
    // Takes over an opened zip; its submissions are known from now on.
    void keep(SubmissionsZip zip);

    // The student identifier: the LMS key, else the file's base name without its extension.
    QString identifier(const QString& path) const;
    // What the queue and results tables show: "1234567 · Anna Müller", else the identifier.
    QString display(const QString& path) const;
    // The extension of the file as the student handed it in (".docx").
    QString file_type(const QString& path) const;
    // The LMS origin of a file from a submissions zip.
    std::optional<SubmissionOrigin> origin(const QString& path) const;

private:
    std::vector<SubmissionsZip> zips_;
    QHash<QString, SubmissionOrigin> origins_;  // extracted path -> origin
};
