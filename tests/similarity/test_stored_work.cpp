#include "planted_class.h"
#include "similarity/stored_work.h"

#include <QtTest>

#include <set>

namespace {

// The planted class split in two: the even essays are the class, the odd ones stored earlier, so
// that each planted pair has one side in each.
struct Split {
    PlantedClass planted;
    std::vector<std::vector<std::uint64_t>> texts;   // the class's distinct fingerprints
    std::vector<std::vector<std::uint64_t>> stored;  // the stored essays'
};

const Split& split()
{
    static const Split s = [] {
        Split out;
        out.planted = make_planted_class({40, 600, 1500, 3});
        for (int i = 0; i < out.planted.texts.size(); ++i) {
            const SimilarityText t = fingerprint_text(out.planted.students.at(i), out.planted.texts.at(i));
            (i % 2 == 0 ? out.texts : out.stored).push_back(distinct_fingerprints(t));
        }
        return out;
    }();
    return s;
}

std::vector<const std::vector<std::uint64_t>*> pointers(const std::vector<std::vector<std::uint64_t>>& v,
                                                        std::size_t from, std::size_t to)
{
    std::vector<const std::vector<std::uint64_t>*> out;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        out.push_back(&v[i]);
    return out;
}

// Pairs as "S2001/S2002" by student.
std::set<QString> named(const std::vector<StoredMatch>& matches)
{
    std::set<QString> out;
    for (const StoredMatch& m : matches)
        out.insert(split().planted.students.at(2 * m.text) + QLatin1Char('/') +
                   split().planted.students.at(2 * m.stored + 1));
    return out;
}

}  // namespace

class TestStoredWork : public QObject
{
    Q_OBJECT

private slots:
    void finds_the_planted_pairs_data();
    void finds_the_planted_pairs();
    void index_agrees_with_comparing_every_pair();
    void own_given_text_is_not_counted();
};

void TestStoredWork::finds_the_planted_pairs_data()
{
    QTest::addColumn<bool>("question_given");
    QTest::addColumn<int>("batch");
    QTest::addRow("all stored at once") << true << 1000;
    QTest::addRow("three at a time") << true << 3;
    QTest::addRow("the question not given") << false << 1000;
}

// Every copying pair across the class and the stored essays, nothing else; the question pairs its
// two students only when it is not given. Streaming the stored essays in batches changes nothing.
void TestStoredWork::finds_the_planted_pairs()
{
    QFETCH(bool, question_given);
    QFETCH(int, batch);
    const Split& s = split();
    const std::vector<std::uint64_t> given =
        question_given ? given_text_hashes(s.planted.question) : std::vector<std::uint64_t>();
    const StoredWorkIndex index(s.texts, given, SimilarityOptions());
    std::vector<StoredMatch> all;
    for (std::size_t from = 0; from < s.stored.size(); from += std::size_t(batch)) {
        const std::vector<StoredMatch> found =
            index.match(pointers(s.stored, from, from + std::size_t(batch)), static_cast<int>(from));
        all.insert(all.end(), found.begin(), found.end());
    }
    std::set<QString> expected;
    for (const auto& [a, b] : s.planted.planted)
        expected.insert(s.planted.students.at(a) + QLatin1Char('/') + s.planted.students.at(b));
    if (!question_given)
        expected.insert(QStringLiteral("S2011/S2012"));
    QCOMPARE(named(all), expected);
    // A whole copy is whole on both sides.
    const auto whole = std::find_if(all.begin(), all.end(), [](const StoredMatch& m) { return m.text == 0; });
    QVERIFY(whole != all.end());
    QCOMPARE(whole->share_text, 1.0);
    QCOMPARE(whole->share_stored, 1.0);
}

void TestStoredWork::index_agrees_with_comparing_every_pair()
{
    const Split& s = split();
    SimilarityOptions low;
    low.threshold = 0.001;  // every pair that shares anything
    const std::vector<std::uint64_t> given = given_text_hashes(s.planted.question);
    const StoredWorkIndex index(s.texts, given, low);
    const std::vector<StoredMatch> by_index = index.match(pointers(s.stored, 0, s.stored.size()), 0);
    const std::vector<StoredMatch> by_pairs = match_stored_all_pairs(s.texts, index.excluded(), index.counted(),
                                                                     pointers(s.stored, 0, s.stored.size()), 0, low);
    QCOMPARE(by_index.size(), by_pairs.size());
    QVERIFY(by_index.size() > s.planted.planted.size());
    for (std::size_t i = 0; i < by_index.size(); ++i) {
        QCOMPARE(by_index[i].text, by_pairs[i].text);
        QCOMPARE(by_index[i].stored, by_pairs[i].stored);
        QCOMPARE(by_index[i].shared, by_pairs[i].shared);
        QCOMPARE(by_index[i].share_text, by_pairs[i].share_text);
        QCOMPARE(by_index[i].share_stored, by_pairs[i].share_stored);
    }
}

// A stored essay's own assessment's given text (its question) is taken out of it as well.
void TestStoredWork::own_given_text_is_not_counted()
{
    const Split& s = split();
    const StoredWorkIndex index(s.texts, {}, SimilarityOptions());
    const std::vector<std::uint64_t> question = given_text_hashes(s.planted.question);
    std::vector<const std::vector<std::uint64_t>*> own(s.stored.size(), nullptr);
    own[5] = &question;  // S2012
    const std::set<QString> found = named(index.match(pointers(s.stored, 0, s.stored.size()), 0, own));
    QVERIFY(found.count(QStringLiteral("S2001/S2002")) == 1);
    QVERIFY(found.count(QStringLiteral("S2011/S2012")) == 0);
}

QTEST_GUILESS_MAIN(TestStoredWork)
#include "test_stored_work.moc"
