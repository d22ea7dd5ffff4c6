#pragma once

#include <QByteArray>
#include <QString>

// A worksheet or gradebook the lecturer downloaded: read only when it is a regular file of a
// sensible size. A grading worksheet with feedback for thousands of students is a few MiB; far
// more is not one, and a pipe, a device or a folder is read never.
constexpr qint64 DOWNLOAD_FILE_CAP = 64 * 1024 * 1024;

// Why `path` cannot be read as the {what} ("worksheet", "gradebook"): "The worksheet “…” does not
// exist.", "… is a folder, not a file.", "… is not a regular file (a pipe, a device or a
// socket).", "… is 2.0 GiB; a worksheet is never near that big (at most 64 MiB is read)."; empty when
// it can. Looks without opening, for a form to check what is typed.
QString download_file_problem(const QString& path, const QString& what);

// The file's bytes. Throws LmsError with download_file_problem's reasons, or the system's when it
// cannot be read; opened so that a pipe never blocks and what is read is what was checked.
QByteArray read_download_file(const QString& path, const QString& what);
