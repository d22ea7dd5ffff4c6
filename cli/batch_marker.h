#pragma once

#include "grading/grading_result.h"

#include <QString>
#include <QStringList>

#include <functional>

// Marks `files` with AssignmentGrader on up to `jobs` threads, with no pause between files, and
// hands each result to `deliver` on the calling thread in input order, as soon as it and every
// result before it are ready.
void mark_files(const QStringList& files, const QString& rubric, int jobs,
                const std::function<void(int index, const GradingResult& result)>& deliver);
