#include "batch/class_similarity.h"
#include "batch/result_store.h"
#include "docx_builder.h"
#include "planted_class.h"
#include "support/stdout_capture.h"
#include "support/temp_database.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

using B = DocxBuilder;

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 2026");
const QString EARLIER = QStringLiteral("Essay 2025");

bool write_docx(const QString& path, const QString& text)
{
    QString body;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n")))
        body += B::paragraph(B::run(paragraph.toHtmlEscaped(), QStringLiteral("Times New Roman"), 24));
    return DocxBuilder().set_document(B::document(body)).write(path);
}

// A pair as "A/B", an earlier side with its course and assessment.
QStringList named(const ClassSimilarity& check)
{
    QStringList out;
    for (const SimilarPair& p : check.pairs)
        out.append(describe_side(check.sides.at(std::size_t(p.a))) + QLatin1Char('/') +
                   describe_side(check.sides.at(std::size_t(p.b))));
    out.sort();
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(EarlierWork)

class TestClassSimilarity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pairs_with_earlier_work_data();
    void pairs_with_earlier_work();
    void passages_need_the_earlier_file();
    void stored_assessment_on_demand();
    void report_of_an_earlier_pair();

private:
    // Stores `text` as `student`'s result of course/assessment, from a DOCX written for it, with its
    // fingerprints. Returns the file's path.
    QString store(const QString& course, const QString& assessment, const QString& student, const QString& text);
    // The class of this year: C1 to C4, their own essays, in memory.
    ClassSimilarity check(EarlierWork earlier);

    std::unique_ptr<TempDatabase> db_;
    QStringList class_texts_;
};

void TestClassSimilarity::init()
{
    StdoutCapture quiet;
    db_ = std::make_unique<TempDatabase>();
    class_texts_.clear();
    for (int i = 1; i <= 4; ++i)
        class_texts_.append(make_similarity_essay(600, 700 + unsigned(i)));
    // Last year: E1 handed in what C1 hands in now; E9 wrote their own.
    store(COURSE, EARLIER, QStringLiteral("E1"), class_texts_.at(0));
    store(COURSE, EARLIER, QStringLiteral("E9"), make_similarity_essay(600, 799));
    // Another course: M3 has C3's essay.
    store(QStringLiteral("MA20"), EARLIER, QStringLiteral("M3"), class_texts_.at(2));
    // This year's own stored results never pair the class with itself.
    store(COURSE, ESSAY, QStringLiteral("C2"), class_texts_.at(1));
}

void TestClassSimilarity::cleanup()
{
    db_.reset();
}

QString TestClassSimilarity::store(const QString& course, const QString& assessment, const QString& student,
                                   const QString& text)
{
    const QString path = db_->dir() + QLatin1Char('/') + course + QLatin1Char('-') + student + QStringLiteral(".docx");
    if (!write_docx(path, text))
        return QString();
    MarkedSubmission m;
    m.input.student = student;
    m.input.display = student;
    m.input.path = path;
    m.result.grade = 70;
    m.result.course_code = course;
    const StoreOutcome stored =
        store_marked(m, assessment, default_scheme(), DatabaseManager::BUSY_TIMEOUT_MS,
                     stored_fingerprints(fingerprint_text(student, text), FingerprintOptions()));
    return stored.error.isEmpty() ? path : QString();
}

ClassSimilarity TestClassSimilarity::check(EarlierWork earlier)
{
    std::vector<SimilarityText> texts;
    std::vector<SimilaritySide> sides;
    for (int i = 0; i < class_texts_.size(); ++i) {
        const QString student = QStringLiteral("C") + QString::number(i + 1);
        texts.push_back(fingerprint_text(student, class_texts_.at(i)));
        SimilaritySide side;
        side.student = student;
        side.course = COURSE;
        side.assessment = ESSAY;
        side.text_read = true;
        sides.push_back(side);
    }
    return check_class_similarity(std::move(texts), std::move(sides), {}, COURSE, ESSAY, earlier, SimilarityOptions());
}

void TestClassSimilarity::pairs_with_earlier_work_data()
{
    QTest::addColumn<EarlierWork>("earlier");
    QTest::addColumn<QStringList>("pairs");
    QTest::addRow("none") << EarlierWork::None << QStringList{};
    QTest::addRow("the course's") << EarlierWork::SameCourse
                                  << QStringList{QStringLiteral("C1/E1 (CS101, Essay 2025)")};
    QTest::addRow("every course's") << EarlierWork::AllCourses
                                    << QStringList{QStringLiteral("C1/E1 (CS101, Essay 2025)"),
                                                   QStringLiteral("C3/M3 (MA20, Essay 2025)")};
}

// Each submission against the stored fingerprints of the other assessments, never its own.
void TestClassSimilarity::pairs_with_earlier_work()
{
    QFETCH(EarlierWork, earlier);
    QFETCH(QStringList, pairs);
    const ClassSimilarity c = check(earlier);
    QCOMPARE(named(c), pairs);
    QCOMPARE(c.class_size, 4);
    QCOMPARE(c.earlier_pairs(), pairs.size());
    for (const SimilarPair& p : c.pairs) {
        QCOMPARE(p.share_a, 1.0);
        QCOMPARE(p.share_b, 1.0);
        QCOMPARE(int(p.passages.size()), 1);  // read again from the earlier file, which is there
        QVERIFY(c.sides.at(std::size_t(p.b)).text_read);
    }
}

// An earlier essay whose file is gone pairs all the same, by its stored fingerprints, with no
// passages; the check says so.
void TestClassSimilarity::passages_need_the_earlier_file()
{
    QVERIFY(QFile::remove(db_->dir() + QStringLiteral("/CS101-E1.docx")));
    const ClassSimilarity c = check(EarlierWork::SameCourse);
    QCOMPARE(named(c), QStringList{QStringLiteral("C1/E1 (CS101, Essay 2025)")});
    const SimilarPair& p = c.pairs.front();
    QCOMPARE(p.share_a, 1.0);
    QCOMPARE(int(p.passages.size()), 0);
    QVERIFY(!c.sides.at(std::size_t(p.b)).text_read);
    QVERIFY2(c.notes.join(QLatin1Char(' '))
                 .contains(QStringLiteral("1 earlier essay's file is no longer where it was "
                                          "marked from")),
             qPrintable(c.notes.join(QLatin1Char('\n'))));
    const SimilarityReport report = similarity_report(c, p);
    QVERIFY2(report.passages_note.contains(QStringLiteral("the passages cannot be shown")),
             qPrintable(report.passages_note));
}

// On demand: the stored results of an assessment, with its stored given text, against each other
// and earlier work; a file that is gone is compared by its fingerprints.
void TestClassSimilarity::stored_assessment_on_demand()
{
    const QString question = make_similarity_essay(200, 900);
    store(COURSE, ESSAY, QStringLiteral("C1"), class_texts_.at(0));
    const QString c3 =
        store(COURSE, ESSAY, QStringLiteral("C3"), question + QStringLiteral("\n\n") + class_texts_.at(2));
    store(COURSE, ESSAY, QStringLiteral("C4"), question + QStringLiteral("\n\n") + class_texts_.at(3));
    store(COURSE, ESSAY, QStringLiteral("C5"), class_texts_.at(1));  // C2's essay
    QVERIFY(QFile::remove(c3));
    const QStringList pairs =
        named(check_stored_assessment(COURSE, ESSAY, EarlierWork::SameCourse, SimilarityOptions()));
    QCOMPARE(pairs, (QStringList{QStringLiteral("C1/E1 (CS101, Essay 2025)"), QStringLiteral("C2/C5"),
                                 QStringLiteral("C3/C4")}));
    DatabaseManager::add_given_text(COURSE, ESSAY, QStringLiteral("question.txt"), question);
    const ClassSimilarity given = check_stored_assessment(COURSE, ESSAY, EarlierWork::None, SimilarityOptions());
    QCOMPARE(named(given), QStringList{QStringLiteral("C2/C5")});
    QVERIFY2(given.notes.join(QLatin1Char(' ')).contains(QStringLiteral("1 file of the class is no longer")),
             qPrintable(given.notes.join(QLatin1Char('\n'))));
    QVERIFY2(given.notes.contains(QStringLiteral("Left out as given text, as kept for the assessment: question.txt.")),
             qPrintable(given.notes.join(QLatin1Char('\n'))));
}

// The case file's report names both sides and carries each passage as each of them wrote it.
void TestClassSimilarity::report_of_an_earlier_pair()
{
    const ClassSimilarity c = check(EarlierWork::SameCourse);
    QCOMPARE(int(c.pairs.size()), 1);
    const SimilarityReport report = similarity_report(c, c.pairs.front());
    QCOMPARE(report.a.student, QStringLiteral("C1"));
    QCOMPARE(report.a.course, QString());  // of the class
    QCOMPARE(report.b.student, QStringLiteral("E1"));
    QCOMPARE(report.b.course, COURSE);
    QCOMPARE(report.b.assessment, EARLIER);
    QCOMPARE(report.b.file, QStringLiteral("CS101-E1.docx"));
    QCOMPARE(report.passage_count, 1);
    QCOMPARE(int(report.passages.size()), 1);
    // The whole essay, to its last word, on both sides: the earlier one as read again from its file.
    QCOMPARE(report.passages.front().text_a.simplified() + QLatin1Char('.'), class_texts_.at(0).simplified());
    QCOMPARE(report.passages.front().text_b.simplified() + QLatin1Char('.'), class_texts_.at(0).simplified());
    QCOMPARE(report.passages_note, QString());
    QVERIFY(!report.caveat.isEmpty());
}

QTEST_GUILESS_MAIN(TestClassSimilarity)
#include "test_class_similarity.moc"
