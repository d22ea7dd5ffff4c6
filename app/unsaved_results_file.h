#pragma once

#include "submission/marked_submission.h"

#include <QByteArray>
#include <QString>

// The results the database could not store, kept in a file instead when the window closes: the
// grade sheet's columns and form (UTF-8, CR LF, fields quoted as there) with the course and the
// feedback added, "Student,Marks,Course,Feedback", one row per result in the order they came.
QByteArray unsaved_results_sheet(const MarkedBatch& results);

// Writes it to `path`, replacing what is there only once the whole file is written. Throws
// GradeSheetError ("Could not write '{path}': {reason}") and leaves `path` untouched.
void save_unsaved_results(const QString& path, const MarkedBatch& results);
