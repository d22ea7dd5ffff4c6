#pragma once

#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"
#include "submission/submission_input.h"

#include <QString>
#include <QVector>

#include <functional>

// Marks `inputs` by `scheme` with AssignmentGrader on up to `jobs` threads, with no pause between files, and
// hands each result to `deliver` on the calling thread in input order, as soon as it and every
// result before it are ready.
void mark_submissions(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                      const std::function<void(int index, const GradingResult& result)>& deliver);

// One input marked by `scheme`, with the digest of the file it was marked from: taken before and
// after marking, and left unknown when the two differ (the file changed while it was read), so that
// a digest never vouches for bytes that were not the ones marked.
MarkedSubmission mark_one(const SubmissionInput& input, const MarkingScheme& scheme);

// With `plain_text`, the text a marked file was marked from goes there too (empty otherwise).
MarkedSubmission mark_one(const SubmissionInput& input, const MarkingScheme& scheme, QString* plain_text);

// As mark_submissions, each result delivered with its input and its file's digest (mark_one).
void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int index, const MarkedSubmission& marked)>& deliver);

// As mark_batch, and `read_text` is called on the marking thread, before the file's delivery, with
// the text each marked file was marked from (empty for one not marked): for work on the text that
// should run on all the threads, such as its similarity fingerprints. The file is read once.
void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int index, const MarkedSubmission& marked)>& deliver,
                const std::function<void(int index, const QString& text)>& read_text);

// As mark_batch with `read_text` (none when empty), until `stopped` says so: it is asked on every
// thread before a file is begun and before each delivery, and once it says yes (and it must go on
// saying so) no file is begun and nothing more is delivered. The files being read then are finished
// (or cut short by their readers' abort) and dropped; `read_text` may already have had their text.
void mark_batch(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                const std::function<void(int index, const MarkedSubmission& marked)>& deliver,
                const std::function<void(int index, const QString& text)>& read_text,
                const std::function<bool()>& stopped);

// The CPUs this process may run on (its affinity mask), at least 1: how many files both front ends
// mark at once unless told otherwise.
int usable_cpu_count();
