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

QVector<SeveralFiles> only_several(QVector<SeveralFiles> students)
{
    QVector<SeveralFiles> several;
    for (SeveralFiles& s : students) {
        if (s.files.size() > 1)
            several.append(std::move(s));
    }
    return several;
}

}  // namespace

bool counts_instead(const MarkedSubmission& candidate, const MarkedSubmission& held)
{
    if (candidate.chosen != held.chosen)
        return candidate.chosen;
    const QDateTime& later = candidate.input.submitted;
    const QDateTime& earlier = held.input.submitted;
    return !(later.isValid() && earlier.isValid() && later < earlier);
}

QVector<int> counting_files(const MarkedBatch& batch)
{
    QVector<int> counting;
    for (const SeveralFiles& s : group_by_student(batch.size(), [&](int i) { return batch.at(i).input.student; })) {
        int counts = s.files.first();
        for (const int i : s.files.mid(1)) {
            if (counts_instead(batch.at(i), batch.at(counts)))
                counts = i;
        }
        counting.append(counts);
    }
    return counting;
}

QVector<SeveralFiles> students_with_several_files(const QVector<SubmissionInput>& inputs)
{
    return only_several(group_by_student(inputs.size(), [&](int i) { return inputs.at(i).student; }));
}

QVector<SeveralFiles> students_with_several_files(const MarkedBatch& batch)
{
    return only_several(group_by_student(batch.size(), [&](int i) { return batch.at(i).input.student; }));
}
