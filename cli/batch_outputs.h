#pragma once

#include "grading/grading_result.h"
#include "lms/canvas_pack.h"
#include "lms/moodle_pack.h"
#include "lms/submission_name.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One marked file of the batch, in input order.
struct MarkedFile {
    QString file;     // as given
    QString student;  // its identifier
    GradingResult result;
};

// Makes sure the results database can take results: the table exists and the file takes a write
// (not read-only, not locked past the busy timeout). Empty, or the reason it cannot.
QString open_results_database();

// Stores one result under `course` as the window's run does. Empty, or the reason it was not stored.
QString store_result(const QString& course, const MarkedFile& marked);

// The batch's grade sheet at `path`. Empty, or the reason it was not written.
QString write_batch_grade_sheet(const QString& path, const QVector<MarkedFile>& batch);

// One receipt per file, "{student}.pdf" in `folder` (created when missing), with the class position
// and level over the batch; never over one of the batch's own input files. Returns one line per
// receipt that was not written.
QStringList write_batch_receipts(const QString& folder, const QString& course, const QString& lecturer,
                                 const QVector<MarkedFile>& batch);

// The return pack of an --lms-out run: what the LMS imports back, written into `folder`.
struct LmsPackRequest {
    LmsKind kind = LmsKind::None;
    QString folder;
    QString receipts;  // the --receipts folder, whose receipts go in the pack; empty: written for the pack alone
    QString course;
    QString lecturer;
    moodle::PackOptions moodle;
    canvas::PackOptions canvas;
};
struct LmsPackReport {
    QStringList notes;  // what the lecturer should know before uploading
    QStringList files;  // the files written
    QString error;      // empty when the pack was written; nothing is written otherwise
};
// `origins` go with `batch`, one each, in order.
LmsPackReport write_lms_pack(const LmsPackRequest& request, const QVector<MarkedFile>& batch,
                             const QVector<SubmissionOrigin>& origins);
