#pragma once

#include "lms/return_pack.h"
#include "lms/submission_name.h"

#include <QString>
#include <QStringList>

#include <vector>

// A marked submission from an LMS download with its receipt, as the pack tests build them.
struct Packed {
    SubmissionOrigin origin;
    GradingResult result;
    QString receipt_path;
};

inline MarkedBatch batch_of(const std::vector<Packed>& packed)
{
    MarkedBatch batch;
    for (const Packed& p : packed) {
        MarkedSubmission m;
        m.input.path = QStringLiteral("/extracted/") + p.origin.entry_name;
        m.input.given = QStringLiteral("download.zip/") + p.origin.entry_name;
        m.input.zip = QStringLiteral("download.zip");
        m.input.student = student_key(p.origin);
        m.input.display = display_text(p.origin);
        m.input.file_name = p.origin.original_name;
        m.input.origin = p.origin;
        m.result = p.result;
        batch.append(m);
    }
    return batch;
}

inline QStringList receipts_of(const std::vector<Packed>& packed)
{
    QStringList receipts;
    for (const Packed& p : packed)
        receipts.append(p.receipt_path);
    return receipts;
}

// The pack of `format`'s LMS, as the front ends write it.
template <typename Format, typename Options>
PackOutcome write_pack_of(const std::vector<Packed>& packed, const Options& options, const QString& folder)
{
    return write_return_pack(Format(options), batch_of(packed), receipts_of(packed), folder);
}
