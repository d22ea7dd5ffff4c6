#pragma once

#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/submission_input.h"

#include <QString>
#include <QVector>

#include <functional>

// Marks `inputs` by `scheme` with AssignmentGrader on up to `jobs` threads, with no pause between files, and
// hands each result to `deliver` on the calling thread in input order, as soon as it and every
// result before it are ready.
void mark_submissions(const QVector<SubmissionInput>& inputs, const MarkingScheme& scheme, int jobs,
                      const std::function<void(int index, const GradingResult& result)>& deliver);
