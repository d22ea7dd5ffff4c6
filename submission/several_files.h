#pragma once

#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A student who handed in several files has one result that counts: the last in batch order, as
// the database keeps it (each save replaces the one before). Everything that sends one result per
// student (the LMS packs) and everything that tells the lecturer about such students uses this.

// The index of each student's counting file, in order of the students' first files.
QVector<int> counting_files(const MarkedBatch& batch);

// The students with more than one file, in order of their first file, with their files' indexes.
struct SeveralFiles {
    QString student;
    QVector<int> files;  // in batch order; the last one counts
};
QVector<SeveralFiles> students_with_several_files(const QVector<SubmissionInput>& inputs);
QVector<SeveralFiles> students_with_several_files(const MarkedBatch& batch);
