#pragma once

#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A student who handed in several files has one result that counts: the one the lecturer chose,
// else the one handed in last (by the times the download or the files give), else the last in
// batch order. Exactly that one reaches the database, the grade sheet, the receipts and the packs;
// everything that tells the lecturer about such students uses this too.

// Whether `candidate`, which comes after `held` in the batch, counts instead of it.
bool counts_instead(const MarkedSubmission& candidate, const MarkedSubmission& held);

// The index of each student's counting file, in order of the students' first files.
QVector<int> counting_files(const MarkedBatch& batch);

// The students with more than one file, in order of their first file, with their files' indexes.
struct SeveralFiles {
    QString student;
    QVector<int> files;  // in batch order
    int counts = -1;     // the one of `files` that counts
};
// Before marking, nobody has chosen yet: the one handed in last counts.
QVector<SeveralFiles> students_with_several_files(const QVector<SubmissionInput>& inputs);
QVector<SeveralFiles> students_with_several_files(const MarkedBatch& batch);
