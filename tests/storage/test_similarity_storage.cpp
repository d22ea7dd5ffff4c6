#include "marked_fixtures.h"
#include "storage/database_manager.h"
#include "support/raw_database.h"
#include "support/stdout_capture.h"
#include "support/temp_database.h"

#include <QtTest>

#include <memory>

namespace {

using namespace fixtures;

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 2026");

StoredFingerprints prints(std::vector<std::uint64_t> hashes)
{
    StoredFingerprints p;
    p.n = 4;
    p.window = 5;
    p.hashes = std::move(hashes);
    return p;
}

// A marked result of `student` from a file of digest `digest` (one hex digit, repeated).
MarkedSubmission result_of(const QString& student, char digest)
{
    MarkedSubmission m = docx_marked();
    m.input.student = student;
    m.input.display = student;
    m.input.path = QStringLiteral("/home/lecturer/CS101/") + student + QStringLiteral(".docx");
    m.file = FileDigest::from_hex(QString(64, QLatin1Char(digest)), 1234);
    return m;
}

std::vector<std::uint64_t> stored_hashes(const QString& course, const QString& assessment, const QString& student)
{
    for (const FingerprintRecord& r : DatabaseManager::get_fingerprints(course, assessment)) {
        if (r.student == student)
            return r.prints.hashes;
    }
    return {};
}

}  // namespace

class TestSimilarityStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fingerprints_round_trip();
    void fingerprints_follow_their_result_data();
    void fingerprints_follow_their_result();
    void earlier_work_leaves_out_the_assessment_itself();
    void given_texts_added_listed_removed();

private:
    std::unique_ptr<TempDatabase> db_;
};

void TestSimilarityStorage::init()
{
    StdoutCapture quiet;
    db_ = std::make_unique<TempDatabase>();
}

void TestSimilarityStorage::cleanup()
{
    db_.reset();
}

// Every bit of every hash comes back, with what made them and what names the result; the blob
// is a few KB for an essay's 700 fingerprints.
void TestSimilarityStorage::fingerprints_round_trip()
{
    std::vector<std::uint64_t> hashes;
    std::uint64_t h = 0x8000000000000001ULL;
    for (int i = 0; i < 700; ++i) {
        hashes.push_back(h);
        h = h * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    hashes.push_back(0);
    hashes.push_back(~std::uint64_t(0));
    std::sort(hashes.begin(), hashes.end());
    StoredFingerprints p = prints(hashes);
    p.skip_short_words = true;
    p.window = 6;
    const MarkedSubmission marked = result_of(QStringLiteral("S1"), 'a');
    DatabaseManager::save_marked_result(COURSE, ESSAY, marked, default_scheme(), DatabaseManager::BUSY_TIMEOUT_MS, p);

    const QVector<FingerprintRecord> records = DatabaseManager::get_fingerprints(COURSE, ESSAY);
    QCOMPARE(records.size(), 1);
    const FingerprintRecord& r = records.first();
    QCOMPARE(r.course_code, COURSE);
    QCOMPARE(r.assessment, ESSAY);
    QCOMPARE(r.student, QStringLiteral("S1"));
    QCOMPARE(r.path, marked.input.path);
    QCOMPARE(r.file_sha256, QString(64, QLatin1Char('a')));
    QCOMPARE(r.prints.n, 4);
    QCOMPARE(r.prints.window, 6);
    QCOMPARE(r.prints.skip_short_words, true);
    QVERIFY(r.prints.hashes == hashes);
    const int bytes =
        raw_query(db_->path(), QStringLiteral("SELECT length(hashes) FROM fingerprints")).at(0).at(0).toInt();
    QCOMPARE(bytes, 1 + 8 * 702);
    QCOMPARE(DatabaseManager::count_without_fingerprints(COURSE, ESSAY), 0);
}

void TestSimilarityStorage::fingerprints_follow_their_result_data()
{
    QTest::addColumn<char>("digest");       // of the file stored the second time
    QTest::addColumn<bool>("marked");       // whether that result is marked
    QTest::addColumn<bool>("with_prints");  // whether that store brings fingerprints ({7, 8})
    QTest::addColumn<QVector<quint64>>("kept");
    QTest::addRow("same file, none given: kept") << 'a' << true << false << QVector<quint64>{1, 2, 3};
    QTest::addRow("same file, new ones: replaced") << 'a' << true << true << QVector<quint64>{7, 8};
    QTest::addRow("other file, none given: gone") << 'b' << true << false << QVector<quint64>{};
    QTest::addRow("other file, its own: replaced") << 'b' << true << true << QVector<quint64>{7, 8};
    QTest::addRow("other file not marked: gone") << 'b' << false << true << QVector<quint64>{};
}

// A result replaced by another file's replaces its fingerprints (or has none); a result not marked
// has none; the same file stored again keeps them.
void TestSimilarityStorage::fingerprints_follow_their_result()
{
    QFETCH(char, digest);
    QFETCH(bool, marked);
    QFETCH(bool, with_prints);
    QFETCH(QVector<quint64>, kept);
    const int timeout = DatabaseManager::BUSY_TIMEOUT_MS;
    DatabaseManager::save_marked_result(COURSE, ESSAY, result_of(QStringLiteral("S1"), 'a'), default_scheme(), timeout,
                                        prints({1, 2, 3}));
    DatabaseManager::save_marked_result(COURSE, ESSAY, result_of(QStringLiteral("S2"), 'c'), default_scheme(), timeout,
                                        prints({4, 5}));
    MarkedSubmission again = result_of(QStringLiteral("S1"), digest);
    if (!marked) {
        MarkedSubmission broken = not_marked();
        broken.input = again.input;
        broken.file = again.file;
        again = broken;
    }
    DatabaseManager::save_marked_result(COURSE, ESSAY, again, default_scheme(), timeout,
                                        with_prints ? prints({7, 8}) : StoredFingerprints());

    const std::vector<std::uint64_t> s1 = stored_hashes(COURSE, ESSAY, QStringLiteral("S1"));
    QCOMPARE(QVector<quint64>(s1.begin(), s1.end()), kept);
    // The other student's are untouched.
    QVERIFY(stored_hashes(COURSE, ESSAY, QStringLiteral("S2")) == (std::vector<std::uint64_t>{4, 5}));
    QCOMPARE(raw_query(db_->path(), QStringLiteral("SELECT count(*) FROM fingerprints")).at(0).at(0).toInt(),
             kept.isEmpty() ? 1 : 2);
    QCOMPARE(DatabaseManager::count_without_fingerprints(COURSE, ESSAY), kept.isEmpty() && marked ? 1 : 0);
}

// Earlier work is every other assessment's, of the course or of every course, in batches.
void TestSimilarityStorage::earlier_work_leaves_out_the_assessment_itself()
{
    const int timeout = DatabaseManager::BUSY_TIMEOUT_MS;
    const struct {
        const char* course;
        const char* assessment;
        const char* student;
    } stored[] = {{"CS101", "Essay 2026", "S1"},
                  {"CS101", "Essay 2025", "S1"},
                  {"CS101", "Essay 2025", "S9"},
                  {"CS101", "", "S7"},
                  {"MA20", "Essay 2026", "S1"}};
    quint64 h = 1;
    for (const auto& s : stored) {
        MarkedSubmission m = result_of(QString::fromLatin1(s.student), 'a');
        m.result.course_code = QString::fromLatin1(s.course);
        DatabaseManager::save_marked_result(QString::fromLatin1(s.course), QString::fromLatin1(s.assessment), m,
                                            default_scheme(), timeout, prints({h++}));
    }
    const auto seen = [&](const QString& course, int batch) {
        QStringList names;
        int batches = 0;
        DatabaseManager::for_each_fingerprints(course, COURSE, ESSAY, batch, [&](const QVector<FingerprintRecord>& b) {
            ++batches;
            QVERIFY(b.size() <= batch);
            for (const FingerprintRecord& r : b)
                names.append(r.course_code + QLatin1Char('/') + r.assessment + QLatin1Char('/') + r.student +
                             QLatin1Char('=') + QString::number(r.prints.hashes.at(0)));
        });
        return qMakePair(names, batches);
    };
    const auto course = seen(COURSE, 2);
    QCOMPARE(course.first, (QStringList{QStringLiteral("CS101//S7=4"), QStringLiteral("CS101/Essay 2025/S1=2"),
                                        QStringLiteral("CS101/Essay 2025/S9=3")}));
    QCOMPARE(course.second, 2);
    const auto every = seen(QString(), 100);
    QCOMPARE(every.first,
             (QStringList{QStringLiteral("CS101//S7=4"), QStringLiteral("CS101/Essay 2025/S1=2"),
                          QStringLiteral("CS101/Essay 2025/S9=3"), QStringLiteral("MA20/Essay 2026/S1=5")}));
    QCOMPARE(every.second, 1);
}

void TestSimilarityStorage::given_texts_added_listed_removed()
{
    DatabaseManager::add_given_text(COURSE, ESSAY, QStringLiteral("question.docx"), QStringLiteral("Discuss %1 the"));
    DatabaseManager::add_given_text(COURSE, ESSAY, QStringLiteral("a template.txt"), QStringLiteral("Name: Date:"));
    DatabaseManager::add_given_text(COURSE, QString(), QStringLiteral("question.docx"), QStringLiteral("other"));
    // The same name again replaces its text.
    DatabaseManager::add_given_text(COURSE, ESSAY, QStringLiteral("question.docx"), QStringLiteral("Discuss \u00e9"));
    QVector<GivenText> texts = DatabaseManager::given_texts(COURSE, ESSAY);
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0).name, QStringLiteral("a template.txt"));
    QCOMPARE(texts.at(1).name, QStringLiteral("question.docx"));
    QCOMPARE(texts.at(1).text, QStringLiteral("Discuss \u00e9"));
    QVERIFY(!texts.at(1).added.isEmpty());
    QVERIFY(DatabaseManager::remove_given_text(COURSE, ESSAY, QStringLiteral("question.docx")));
    QVERIFY(!DatabaseManager::remove_given_text(COURSE, ESSAY, QStringLiteral("question.docx")));
    texts = DatabaseManager::given_texts(COURSE, ESSAY);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.at(0).name, QStringLiteral("a template.txt"));
    QCOMPARE(DatabaseManager::given_texts(COURSE, QString()).size(), 1);
}

QTEST_GUILESS_MAIN(TestSimilarityStorage)
#include "test_similarity_storage.moc"
