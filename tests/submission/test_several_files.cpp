#include "submission/several_files.h"

#include <QTest>

namespace {

MarkedBatch batch_of(const QStringList& students)
{
    MarkedBatch batch;
    for (const QString& student : students) {
        MarkedSubmission marked;
        marked.input.student = student;
        batch.append(marked);
    }
    return batch;
}

}  // namespace

// A student with several files has one result that counts: the lecturer's choice, else the one
// handed in last, else the last in batch order.
class TestSeveralFiles : public QObject
{
    Q_OBJECT

private slots:
    void counting_data()
    {
        QTest::addColumn<QStringList>("students");
        QTest::addColumn<QVector<int>>("counting");
        QTest::addColumn<QStringList>("several");
        QTest::addRow("none") << QStringList() << QVector<int>() << QStringList();
        QTest::addRow("one file each") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QVector<int>{0, 1}
                                       << QStringList();
        QTest::addRow("the last counts, in first-file order")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"),
                           QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}
            << QVector<int>{5, 4, 3} << QStringList{QStringLiteral("a:0,2,5"), QStringLiteral("b:1,4")};
        QTest::addRow("keys differ by case")
            << QStringList{QStringLiteral("S1"), QStringLiteral("s1")} << QVector<int>{0, 1} << QStringList();
    }
    void counting()
    {
        QFETCH(QStringList, students);
        QFETCH(QVector<int>, counting);
        QFETCH(QStringList, several);
        const MarkedBatch batch = batch_of(students);
        QCOMPARE(counting_files(batch), counting);
        QStringList found;
        for (const SeveralFiles& s : students_with_several_files(batch)) {
            QStringList files;
            for (const int i : s.files)
                files.append(QString::number(i));
            found.append(s.student + QLatin1Char(':') + files.join(QLatin1Char(',')));
        }
        QCOMPARE(found, several);
        // The inputs alone give the same students.
        QVector<SubmissionInput> inputs;
        for (const MarkedSubmission& m : batch)
            inputs.append(m.input);
        QCOMPARE(students_with_several_files(inputs).size(), several.size());
    }

    // By when each was handed in, then the lecturer's choice: `files` as "student:minute[:chosen]",
    // a minute of -1 unknown.
    void which_counts_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QVector<int>>("counting");
        QTest::addRow("handed in last, though first in the batch")
            << QStringList{QStringLiteral("a:20"), QStringLiteral("a:10")} << QVector<int>{0};
        QTest::addRow("handed in last, last in the batch")
            << QStringList{QStringLiteral("a:10"), QStringLiteral("a:20")} << QVector<int>{1};
        QTest::addRow("same time: the later in the batch")
            << QStringList{QStringLiteral("a:10"), QStringLiteral("a:10")} << QVector<int>{1};
        QTest::addRow("a time unknown: the later in the batch")
            << QStringList{QStringLiteral("a:20"), QStringLiteral("a:-1")} << QVector<int>{1};
        QTest::addRow("the lecturer's choice over the times")
            << QStringList{QStringLiteral("a:10:chosen"), QStringLiteral("a:20"), QStringLiteral("a:30")}
            << QVector<int>{0};
        QTest::addRow("each student apart") << QStringList{QStringLiteral("a:30"), QStringLiteral("b:10"),
                                                           QStringLiteral("a:20"), QStringLiteral("b:20")}
                                            << QVector<int>{0, 3};
    }
    void which_counts()
    {
        QFETCH(QStringList, files);
        QFETCH(QVector<int>, counting);
        const QDateTime start(QDate(2026, 12, 1), QTime(9, 0));
        MarkedBatch batch;
        for (const QString& file : files) {
            const QStringList parts = file.split(QLatin1Char(':'));
            MarkedSubmission marked;
            marked.input.student = parts.at(0);
            if (parts.at(1).toInt() >= 0)
                marked.input.submitted = start.addSecs(60 * parts.at(1).toInt());
            marked.chosen = parts.size() > 2;
            batch.append(marked);
        }
        QCOMPARE(counting_files(batch), counting);
        // The students listed as having several files name the same file as the one that counts.
        for (const SeveralFiles& s : students_with_several_files(batch))
            QVERIFY(counting.contains(s.counts));
        // Before marking nobody has chosen: the inputs alone go by the times.
        QVector<SubmissionInput> inputs;
        for (const MarkedSubmission& m : batch)
            inputs.append(m.input);
        for (const SeveralFiles& s : students_with_several_files(inputs)) {
            MarkedBatch unchosen = batch;
            for (MarkedSubmission& m : unchosen)
                m.chosen = false;
            QVERIFY(counting_files(unchosen).contains(s.counts));
        }
    }
};

QTEST_GUILESS_MAIN(TestSeveralFiles)
#include "test_several_files.moc"
