#pragma once

#include <QByteArray>
#include <QString>

// Puts `bytes` at `path` by way of a new file beside it that is renamed over it, so what was at
// `path` stays whole until the new contents are completely written; on failure nothing at `path`
// changes and the partial file is removed. Returns the system's reason for a failure ("No space
// left on device"), empty on success.
//
// Written with the system calls themselves: QSaveFile reports success for a file cut short by a
// full disk when its buffer is flushed on commit. Files are not synced to disk, which on this kind
// of machine costs more than drawing a receipt, for a class of hundreds.
QString replace_file(const QString& path, const QByteArray& bytes);

// Writes all of `bytes` to the open descriptor `fd`. Returns the system's reason for a failure,
// empty on success.
QString write_all(int fd, const QByteArray& bytes);
