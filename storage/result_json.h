#pragma once

#include "submission/marked_submission.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A marked submission as the results database keeps it, in JSON (QJsonDocument's compact form,
// UTF-8), so that a result read back days later is the result that was shown: the input with its
// origin, the outcome, the typed breakdown and the evidence with the scheme it names. Every reader
// gives back exactly what its writer was given, or says why not, naming the key
// ("evidence.font_name_misses[1].source: unknown value \"x\""). Keys a reader does not know are
// left alone: what it knows is still read.

template <typename T>
struct JsonRead {
    std::optional<T> value;
    QString error;  // empty when `value` is set
};

// "marked", "not_marked", "unsupported", "not_installed".
QString outcome_name(GradingResult::Outcome outcome);
std::optional<GradingResult::Outcome> outcome_from_name(const QString& name);

// [{"category": ..., "kind": "criterion", "points": 15, "maximum": 15, "deduction": 0, "comment": ...}, ...]
QByteArray breakdown_to_json(const Breakdown& breakdown);
JsonRead<Breakdown> breakdown_from_json(const QByteArray& json);

// Every field of the evidence; "scheme" is null for the default scheme, else the scheme's own
// document (scheme_json) as an object.
QByteArray evidence_to_json(const Evidence& evidence);
JsonRead<Evidence> evidence_from_json(const QByteArray& json);

// The input, its origin and when it was handed in (the instant with its time zone or offset), and
// whether the lecturer chose it as the file that counts.
struct StoredInput {
    SubmissionInput input;
    bool chosen = false;
};
QByteArray input_to_json(const SubmissionInput& input, bool chosen);
JsonRead<StoredInput> input_from_json(const QByteArray& json);

// The whole of it in one document: {"input": {...}, "chosen": false, "result": {"outcome": ...,
// "grade": ..., "feedback": ..., "course_code": ..., "breakdown": [...], "evidence": {...}}}.
QByteArray marked_submission_to_json(const MarkedSubmission& marked);
JsonRead<MarkedSubmission> marked_submission_from_json(const QByteArray& json);
