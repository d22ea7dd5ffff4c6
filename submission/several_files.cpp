#include "submission/several_files.h"

#include <QHash>

namespace {

template <typename Key>
QVector<SeveralFiles> group_by_student(int count, Key key)
{
    QVector<SeveralFiles> students;
    QHash<QString, int> index_of;
    for (int i = 0; i < count; ++i) {
        const QString student = key(i);
        const auto found = index_of.constFind(student);
        if (found == index_of.constEnd()) {
            index_of.insert(student, students.size());
            students.append({student, {i}});
        } else {
            students[found.value()].files.append(i);
        }
    }
    return students;
}

// Every student of `batch`, each with the file that counts.
QVector<SeveralFiles> students_of(const MarkedBatch& batch);

}  // namespace

bool counts_instead(const MarkedSubmission& candidate, const MarkedSubmission& held)
{
    if (candidate.chosen != held.chosen)
        return candidate.chosen;
    const QDateTime& later = candidate.input.submitted;
    const QDateTime& earlier = held.input.submitted;
    return !(later.isValid() && earlier.isValid() && later < earlier);
}

namespace {

QVector<SeveralFiles> students_of(const MarkedBatch& batch)
{
    QVector<SeveralFiles> students = group_by_student(batch.size(), [&](int i) { return batch.at(i).input.student; });
    for (SeveralFiles& s : students) {
        s.counts = s.files.first();
        for (const int i : s.files.mid(1)) {
            if (counts_instead(batch.at(i), batch.at(s.counts)))
                s.counts = i;
        }
    }
    return students;
}

}  // namespace

QVector<int> counting_files(const MarkedBatch& batch)
{
    QVector<int> counting;
    for (const SeveralFiles& s : students_of(batch))
        counting.append(s.counts);
    return counting;
}

QVector<SeveralFiles> students_with_several_files(const QVector<SubmissionInput>& inputs)
{
    MarkedBatch batch;
    batch.reserve(inputs.size());
    for (const SubmissionInput& input : inputs)
        batch.append({input, {}});
    return students_with_several_files(batch);
}

QVector<SeveralFiles> students_with_several_files(const MarkedBatch& batch)
{
    QVector<SeveralFiles> several;
    for (SeveralFiles& s : students_of(batch)) {
        if (s.files.size() > 1)
            several.append(std::move(s));
    }
    return several;
}
