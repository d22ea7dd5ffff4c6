/*
 * Checks how essays become fingerprints and how shared fingerprints become pairs of students. The
 * early tests compare word lists, hashes and places with fixed expectations or with a reference
 * implementation. The later ones generate a class with known copying, turn it into SimilarityText
 * with fingerprint_class, pass that to check_similarity together with the question's hashes, and
 * inspect the result through pairs_of and find_pair. Texts come from numeric seeds, so a failure
 * can be repeated.
 */
#include "planted_class.h"
#include "reference_fingerprints.h"
#include "similarity/similarity_check.h"
#include "similarity/stored_work.h"

#include <QtTest>

#include <set>

namespace {

// The output keeps the order of the class, so the a and b of a SimilarPair can be used as indexes
// into c.students and c.texts. Both lists must run in parallel.
std::vector<SimilarityText> fingerprint_class(const PlantedClass& c, const FingerprintOptions& options = {})
{
    std::vector<SimilarityText> texts;
    for (int i = 0; i < c.texts.size(); ++i)
        texts.push_back(fingerprint_text(c.students[i], c.texts[i], options));
    return texts;
}

// A set makes the comparison independent of the order by strength. The order inside a pair still
// counts: {1, 0} would not equal a planted {0, 1}.
std::set<std::pair<int, int>> pairs_of(const SimilarityResult& r)
{
    std::set<std::pair<int, int>> out;
    for (const SimilarPair& p : r.pairs)
        out.insert({p.a, p.b});
    return out;
}

// Matches a and b in the order given, so asking for (1, 0) does not find a pair listed as (0, 1).
// Returns null when the pair is not listed; callers check that before reading it.
const SimilarPair* find_pair(const SimilarityResult& r, int a, int b)
{
    for (const SimilarPair& p : r.pairs)
        if (p.a == a && p.b == b)
            return &p;
    return nullptr;
}
// It points into the result, which must outlive it.
const SimilarPair* find_pair(SimilarityResult&&, int, int) = delete;

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name without the suffix then runs once per row. The class has no fields, so
// no test depends on what another one left behind.
class TestSimilarity : public QObject
{
    Q_OBJECT

private slots:
    void normalises_words_data();
    void normalises_words();
    void fingerprints_as_first_written_data();
    void fingerprints_as_first_written();
    void winnowing_finds_every_long_enough_shared_run_data();
    void winnowing_finds_every_long_enough_shared_run();
    void lists_exactly_the_planted_pairs_data();
    void lists_exactly_the_planted_pairs();
    void given_text_alone_pairs_no_one();
    void common_fingerprints_count_as_given_text();
    void index_agrees_with_comparing_every_pair();
    void counts_the_passages_data();
    void counts_the_passages();
    void shows_the_copied_paragraph();
    void describes_a_pair();
};

void TestSimilarity::normalises_words_data()
{
    // The names and types of the columns must match the QFETCH lines of normalises_words, which
    // looks them up by name at run time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("skip_short");
    QTest::addColumn<QStringList>("words");
    const QStringList plain{QStringLiteral("the"), QStringLiteral("cat"), QStringLiteral("sat")};
    QTest::addRow("plain") << QStringLiteral("the cat sat") << false << plain;
    QTest::addRow("capitals") << QStringLiteral("The CAT Sat") << false << plain;
    QTest::addRow("punctuation") << QStringLiteral("\"The cat\" -- sat!") << false << plain;
    // Runs of mixed white space and the trailing spaces must not give empty words.
    QTest::addRow("white space of every kind") << QStringLiteral("the\u00A0cat\n\n\tsat  ") << false << plain;
    // The three full-width characters are T, H and E, so this needs both compatibility folding and
    // lower-casing.
    QTest::addRow("full-width letters") << QStringLiteral("\uFF34\uFF28\uFF25 cat sat") << false << plain;
    // One character becomes two letters here: three characters of text give a word of four.
    // Offsets in the normalised word are therefore not offsets in the text.
    QTest::addRow("ligature") << QStringLiteral("\uFB01sh") << false << QStringList{QStringLiteral("fish")};
    QTest::addRow("apostrophes inside a word")
        << QStringLiteral("don't can\u2019t") << false << QStringList{QStringLiteral("dont"), QStringLiteral("cant")};
    QTest::addRow("hyphen separates") << QStringLiteral("well-known") << false
                                      << QStringList{QStringLiteral("well"), QStringLiteral("known")};
    QTest::addRow("short words kept") << QStringLiteral("a cat is on it") << false
                                      << QStringList{QStringLiteral("a"), QStringLiteral("cat"), QStringLiteral("is"),
                                                     QStringLiteral("on"), QStringLiteral("it")};
    QTest::addRow("short words left out")
        << QStringLiteral("a cat is on it") << true << QStringList{QStringLiteral("cat")};
    // The first word has the accent composed with its letter, the second has it as a separate
    // combining mark. Both must end as the same word, or the same essay typed on two systems would
    // not match.
    QTest::addRow("accented letters") << QStringLiteral("Caf\u00E9 CAFE\u0301") << false
                                      << QStringList{QStringLiteral("caf\u00E9"), QStringLiteral("caf\u00E9")};
    QTest::addRow("apostrophes at the edges") << QStringLiteral("'tis the students' 'work'") << false
                                              << QStringList{QStringLiteral("tis"), QStringLiteral("the"),
                                                             QStringLiteral("students"), QStringLiteral("work")};
    // The trade mark sign folds to the letters TM and joins the word before it, giving "chipstm".
    // The curly apostrophe vanishes inside a word, while the curly quotes separate.
    QTest::addRow("plain and other words mixed")
        << QStringLiteral("Caf\u00E9\u2019s \u201Cgood\u201D \uFB01sh\u00A0and CHIPS\u2122, 2nd") << false
        << QStringList{QStringLiteral("caf\u00E9s"), QStringLiteral("good"),    QStringLiteral("fish"),
                       QStringLiteral("and"),        QStringLiteral("chipstm"), QStringLiteral("2nd")};
    // The mark U+0338 composes with the equals sign into a single symbol, which still separates a
    // from b. The accent after the space has no letter to join and stays as the start of the next
    // word.
    QTest::addRow("a mark composing with a separator")
        << QStringLiteral("a=\u0338b \u0301x") << false
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\u0301x")};
    QTest::addRow("nothing but punctuation") << QStringLiteral(" -- ... ") << false << QStringList{};
}

void TestSimilarity::normalises_words()
{
    QFETCH(QString, text);
    QFETCH(bool, skip_short);
    QFETCH(QStringList, words);
    QCOMPARE(normalized_words(text, skip_short), words);
    // The fingerprints' own reading, fast for plain ASCII, finds the same words.
    const SimilarityText read = fingerprint_text(QString(), text, {4, 5, skip_short});
    // The read words are stored only as hashes, so the expected words are hashed too. Comparing
    // the lists in order also catches a word that is missing, doubled or out of place.
    std::vector<std::uint64_t> hashes;
    for (const QString& word : words)
        hashes.push_back(word_hash(word));
    QCOMPARE(read.words, hashes);
    QCOMPARE(read.word_start.size(), hashes.size());
}

// Fingerprints are stored and compared with those of later years: the fast reading must give the
// very hashes and places the first one gave, on any text.
void TestSimilarity::fingerprints_as_first_written_data()
{
    // These rows state no expected words: the reference supplies them. A row can therefore hold
    // text whose normal form is hard to write down, such as the sharp s or the dotted capital I.
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QString();
    QTest::addRow("generated essay") << make_similarity_essay(1500, 11);
    QTest::addRow("essay with its paragraphs")
        << make_planted_class({4, 300, 600, 5}).texts.join(QStringLiteral("\n\n"));
    QTest::addRow("accents, precomposed and combining")
        << QStringLiteral("Caf\u00E9 CAFE\u0301 na\u00EFve r\u00E9sum\u00E9 co\u00F6perate Stra\u00DFe STRASSE");
    QTest::addRow("compatibility forms") << QStringLiteral(
        "\uFF34\uFF28\uFF25 \uFB01sh \uFB02ow x\u00B2 \u2460 \u2122 \u00BD \u3000 \u2163 \uFF10\uFF11");
    QTest::addRow("apostrophes of every kind")
        << QStringLiteral("'tis don't can\u2019t o\u02BCclock students' '' \u2019 ''word'' x'");
    QTest::addRow("marks after separators")
        << QStringLiteral("\u0301start a=\u0338b -\u0308x \u0301 end\u0301 .\u20DD");
    QTest::addRow("other scripts") << QStringLiteral(
        "\u0395\u039B\u039B\u0397\u039D\u0399\u039A\u0391 \u03A3\u039F\u03A6\u039F\u03A3 \u0418\u0432\u0430\u043D "
        "\u4E2D\u6587\u5B57 \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0939\u093F\u0928\u094D\u0926\u0940 "
        "\u0130stanbul I\u0307");
    // Each of these characters takes two QChars, a surrogate pair, so places counted in QChars and
    // in characters differ.
    QTest::addRow("outside the basic plane")
        << QStringLiteral("\U0001D400\U0001D401 \U0001F600 smile\U0001F600face \U00020000 \U0001D7CE");
    // The null character is part of the text: QStringLiteral takes its length from the literal, so
    // "ten" after it must still be read.
    QTest::addRow("white space and controls")
        << QStringLiteral("one\u00A0two\u2007three\u202Ffour\u200Bfive\uFEFFsix\tseven\r\neight\u2028nine\u0000ten");
    QTest::addRow("digits and short words") << QStringLiteral("a 1 22 333 of is 2nd 3rd 10th A. B. C. I am ok");
    // The sentence has 13 words, so with n = 4 and short words kept only 13 different n-grams come
    // round again and again. Windows then meet equal hashes, and the distinct fingerprints have
    // many duplicates to drop.
    QTest::addRow("one sentence over and over")
        << QStringLiteral("The cat sat on the mat, and the dog sat on the log. ").repeated(300);
    QTest::addRow("a long word") << QString(5000, QLatin1Char('x')) + QStringLiteral(" y ") +
                                        QString(300, QChar(0x00E9));
    // A half surrogate cannot be written as an escape in a literal, so these are built from QChar
    // values.
    QTest::addRow("lone surrogates") << QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd ") + QChar(0xDC00) +
                                            QStringLiteral(" ef");
    // Characters borrowed from a longer text, with no null after them: the words end where it does.
    static const QChar borrowed[] = {QLatin1Char('a'), QLatin1Char('b'), QLatin1Char(' '), QLatin1Char('c'),
                                     QLatin1Char('d'), QLatin1Char('e'), QLatin1Char('f')};
    // fromRawData does not copy, so the array is static to outlive this function until the row is
    // run. The length of 5 gives "ab cd"; a reading that ran past the end would find "cdef"
    // instead.
    QTest::addRow("borrowed characters") << QString::fromRawData(borrowed, 5);
    // Random texts over characters that each take another path, from a fixed seed.
    const QString pool = QStringLiteral("aZ09 '.-\u2019\u02BC\u00E9\u0301\u0338\uFB01\uFF34\u00A0\u03A3\u4E2D"
                                        "\u00DF\u0130\u2122\u00B2\n=");
    // Unsigned arithmetic wraps in a defined way, so this generator gives the same texts on each
    // platform.
    std::uint32_t state = 12345;
    for (int t = 0; t < 40; ++t) {
        QString text;
        // Lengths run from 20 characters for the first text to 527 for the last.
        const int length = 20 + t * 13;
        for (int k = 0; k < length; ++k) {
            state = state * 1664525U + 1013904223U;
            // The lowest bits of such a generator repeat after a short period, so they are shifted
            // out before the remainder is taken.
            text.append(pool.at(static_cast<int>((state >> 8) % static_cast<std::uint32_t>(pool.size()))));
        }
        QTest::addRow("random %d", t) << text;
    }
}

void TestSimilarity::fingerprints_as_first_written()
{
    QFETCH(QString, text);
    // The options are n, window and skip_short_words. The last set, {1, 1, true}, is the smallest
    // case: each word is its own n-gram and each window holds a single hash.
    for (const FingerprintOptions& options : {FingerprintOptions{4, 5, false}, FingerprintOptions{4, 5, true},
                                              FingerprintOptions{3, 8, false}, FingerprintOptions{1, 1, true}}) {
        const SimilarityText now = fingerprint_text(QStringLiteral("S1"), text, options);
        const SimilarityText first = reference::fingerprint_text(QStringLiteral("S1"), text, options);
        QCOMPARE(now.student, first.student);
        QCOMPARE(now.text, first.text);
        QCOMPARE(now.words, first.words);
        QCOMPARE(now.words.size(), static_cast<std::size_t>(normalized_words(text, options.skip_short_words).size()));
        QCOMPARE(now.word_start, first.word_start);
        QCOMPARE(now.word_end, first.word_end);
        // The sizes must agree before the loop indexes both lists. QCOMPARE leaves the function
        // when it fails, so the loop never runs past the shorter one.
        QCOMPARE(now.prints.size(), first.prints.size());
        for (std::size_t i = 0; i < now.prints.size(); ++i) {
            QCOMPARE(now.prints[i].hash, first.prints[i].hash);
            QCOMPARE(now.prints[i].position, first.prints[i].position);
        }
        QCOMPARE(normalized_words(text, options.skip_short_words),
                 reference::normalized_words(text, options.skip_short_words));
        // What the database keeps of them: sorted, each hash once.
        QCOMPARE(distinct_fingerprints(now), reference::distinct_fingerprints(first));
        // Without the places, as the saving takes them.
        const SimilarityText dropped = fingerprint_text(QStringLiteral("S1"), text, options, WordPlaces::Dropped);
        QCOMPARE(dropped.words, first.words);
        QCOMPARE(distinct_fingerprints(dropped), reference::distinct_fingerprints(first));
        // Dropping the places drops the text as well, while the words and fingerprints above stay
        // the same. The string must be null, not merely empty.
        QVERIFY(dropped.text.isNull());
        QVERIFY(dropped.word_start.empty() && dropped.word_end.empty());
    }
}

void TestSimilarity::winnowing_finds_every_long_enough_shared_run_data()
{
    // The shared run to be found has n + window - 1 words: 8, 8, 10 and 4 for the four rows. With
    // a window of 1, each n-gram is kept.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("window");
    QTest::addRow("n 4 window 5") << 4 << 5;
    QTest::addRow("n 5 window 4") << 5 << 4;
    QTest::addRow("n 3 window 8") << 3 << 8;
    QTest::addRow("n 4 window 1") << 4 << 1;
}

// A run of n + window - 1 words holds exactly window n-grams, which is one full window. With n = 4
// and window = 5, 8 words hold five n-grams. The same window occurs in both essays, so the
// smallest hash picked from it is in both lists of prints, whatever surrounds the run.
void TestSimilarity::winnowing_finds_every_long_enough_shared_run()
{
    QFETCH(int, n);
    QFETCH(int, window);
    const FingerprintOptions options{n, window, false};
    const QStringList source = normalized_words(make_similarity_essay(2000, 7));
    // Runs of exactly n + window - 1 words, set in two unrelated essays: each pair must share one.
    for (int start = 0; start + n + window < source.size(); start += 97) {
        // The loop's bound keeps the whole run inside the source, so mid never returns a shorter
        // one, for which the guarantee would not hold.
        const QString run = source.mid(start, n + window - 1).join(QLatin1Char(' '));
        // The essays around the run use four different seeds, and the run lies in the middle, so
        // windows that straddle its edges differ between a and b.
        const SimilarityText a = fingerprint_text(QStringLiteral("a"),
                                                  make_similarity_essay(300, 11) + QLatin1Char(' ') + run +
                                                      QLatin1Char(' ') + make_similarity_essay(300, 12),
                                                  options);
        const SimilarityText b = fingerprint_text(QStringLiteral("b"),
                                                  make_similarity_essay(300, 13) + QLatin1Char(' ') + run +
                                                      QLatin1Char(' ') + make_similarity_essay(300, 14),
                                                  options);
        std::set<std::uint64_t> in_a;
        for (const Fingerprint& f : a.prints)
            in_a.insert(f.hash);
        bool shared = false;
        for (const Fingerprint& f : b.prints)
            shared = shared || in_a.count(f.hash) != 0;
        QVERIFY2(shared, qPrintable(QStringLiteral("no fingerprint for: ") + run));
    }
    // Winnowing keeps about 2 / (window + 1) of the n-grams, and never fewer than one per window.
    const std::vector<std::uint64_t> hashes = ngram_hashes(source, n);
    const std::vector<Fingerprint> prints = winnow(hashes, window);
    // Windows that do not overlap each need a print of their own. For example, 1997 hashes with a
    // window of 5 need at least 399.
    QVERIFY(prints.size() >= hashes.size() / static_cast<std::size_t>(window));
    for (std::size_t i = 1; i < prints.size(); ++i) {
        // The same n-gram may be the smallest of several windows in a row but is recorded once, so
        // positions rise strictly.
        QVERIFY(prints[i].position > prints[i - 1].position);
        // A larger gap would leave a window with no print: with a window of 5, prints at 0 and 6
        // would leave positions 1 to 5 uncovered.
        QVERIFY(prints[i].position - prints[i - 1].position <= window);
    }
}

void TestSimilarity::lists_exactly_the_planted_pairs_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("min_words");
    QTest::addColumn<int>("max_words");
    QTest::addRow("class 1") << 1U << 1000 << 3000;
    QTest::addRow("class 2") << 2U << 1000 << 3000;
    QTest::addRow("class 3, short essays") << 3U << 600 << 1000;
}

void TestSimilarity::lists_exactly_the_planted_pairs()
{
    QFETCH(unsigned, seed);
    QFETCH(int, min_words);
    QFETCH(int, max_words);
    const PlantedClass c = make_planted_class({40, min_words, max_words, seed});
    const SimilarityResult r = check_similarity(fingerprint_class(c), given_text_hashes(c.question));
    const std::set<std::pair<int, int>> planted(c.planted.begin(), c.planted.end());
    // Equality works both ways: a planted pair that is missed and an innocent pair that is listed
    // both fail.
    QCOMPARE(pairs_of(r), planted);
    // Strongest first, and the whole copies nearly whole on both sides.
    for (std::size_t i = 1; i < r.pairs.size(); ++i)
        QVERIFY(r.pairs[i - 1].strength() >= r.pairs[i].strength());
    for (const std::pair<int, int>& whole : {std::pair<int, int>{0, 1}, {6, 7}, {8, 9}}) {
        const SimilarPair* p = find_pair(r, whole.first, whole.second);
        // Must come before the shares are read: find_pair returns null for a pair that is not
        // listed, and QVERIFY returns from the test.
        QVERIFY(p != nullptr);
        QVERIFY2(p->share_a > 0.95 && p->share_b > 0.95, qPrintable(c.students[whole.first]));
    }
    // The loop above has already shown that this pair is listed, so the pointer can be read
    // directly. QCOMPARE allows doubles a tiny relative difference.
    QCOMPARE(find_pair(r, 0, 1)->share_a, 1.0);
}

void TestSimilarity::given_text_alone_pairs_no_one()
{
    // S2011 and S2012 share the question and nothing else: once it is given text, they share no
    // more than any two essays do.
    const PlantedClass c = make_planted_class({40, 300, 500, 4});
    const std::vector<SimilarityText> texts = fingerprint_class(c);
    // The results are kept: find_pair points into them.
    const SimilarityResult without_question = check_similarity(texts, {});
    // Without the question's hashes the pair must be listed, which shows that the question alone
    // is enough to join these two essays.
    const SimilarPair* ungiven = find_pair(without_question, 10, 11);
    QVERIFY(ungiven != nullptr);
    QCOMPARE(ungiven->passages.size(), std::size_t{1});
    SimilarityOptions everything;
    // A threshold of zero lets weak pairs into the list, so what is left between the two essays
    // can be examined instead of just being absent.
    everything.threshold = 0.0;
    const SimilarityResult all_pairs = check_similarity(texts, given_text_hashes(c.question), everything);
    const SimilarPair* given = find_pair(all_pairs, 10, 11);
    // The pair may be missing even at threshold zero, if nothing shared is left. Otherwise up to
    // two chance fingerprints are accepted, as long as they form no passage.
    QVERIFY(given == nullptr || (given->shared <= 2 && given->passages.empty()));
    const SimilarityResult with_question = check_similarity(texts, given_text_hashes(c.question));
    QVERIFY(find_pair(with_question, 10, 11) == nullptr);
}

void TestSimilarity::common_fingerprints_count_as_given_text()
{
    // The same 60 words in a third of the class: no one pairs on them, given or not.
    PlantedClass c = make_planted_class({30, 300, 400, 5});
    const QString shared = make_similarity_essay(60, 99);
    // Essays 12 to 21 are ten of the thirty. The text is changed before fingerprint_class runs,
    // since the fingerprints are taken from c.texts at that moment.
    for (int i = 12; i < 22; ++i)
        c.texts[i] = shared + QStringLiteral("\n\n") + c.texts[i];
    SimilarityOptions options;
    const SimilarityResult r = check_similarity(fingerprint_class(c), given_text_hashes(c.question), options);
    for (const SimilarPair& p : r.pairs)
        QVERIFY2(p.a < 12 && p.b < 12, qPrintable(c.students[p.a] + QLatin1Char('/') + c.students[p.b]));
    // Ten essays in thirty are a share of 0.33. With the limit raised to 0.5 the added words are
    // no longer common, so they count again and essays 12 and 13 pair on them.
    options.common_share = 0.5;
    const SimilarityResult rarer = check_similarity(fingerprint_class(c), given_text_hashes(c.question), options);
    QVERIFY(find_pair(rarer, 12, 13) != nullptr);
}

// Holds the indexed search to the plain comparison of all pairs, which serves as the yardstick.
// The two must agree in the counted fingerprints and in the order of the pairs, ties included,
// because the lists are compared place by place.
void TestSimilarity::index_agrees_with_comparing_every_pair()
{
    const PlantedClass c = make_planted_class({40, 1000, 2000, 6});
    SimilarityOptions options;
    options.threshold = 0.0;  // every pair sharing anything
    const std::vector<SimilarityText> texts = fingerprint_class(c);
    const std::vector<std::uint64_t> given = given_text_hashes(c.question);
    // The number of threads may change the speed but not the result or its order.
    for (const int threads : {1, 3}) {
        options.threads = threads;
        const SimilarityResult index = check_similarity(texts, given, options);
        const SimilarityResult all = check_similarity_all_pairs(texts, given, options);
        QCOMPARE(index.counted, all.counted);
        QCOMPARE(index.pairs.size(), all.pairs.size());
        // Makes sure the comparison covers weak pairs too, and not just the planted ones.
        QVERIFY(index.pairs.size() > c.planted.size());
        for (std::size_t i = 0; i < index.pairs.size(); ++i) {
            QCOMPARE(index.pairs[i].a, all.pairs[i].a);
            QCOMPARE(index.pairs[i].b, all.pairs[i].b);
            QCOMPARE(index.pairs[i].shared, all.pairs[i].shared);
        }
    }
}

void TestSimilarity::counts_the_passages_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    QTest::addRow("verbatim copy") << 0 << 1 << 1 << 1;
    QTest::addRow("two paragraphs") << 2 << 3 << 2 << 2;
    // Changed words break up the shared n-grams, so the number of passages is held to a range
    // here. The other rows expect an exact count, with fewest and most equal.
    QTest::addRow("every fifth word changed") << 4 << 5 << 1 << 3;
    QTest::addRow("reformatted") << 8 << 9 << 1 << 1;
}

void TestSimilarity::counts_the_passages()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, fewest);
    QFETCH(int, most);
    // The same arguments as the row "class 1" of lists_exactly_the_planted_pairs, so the pairs
    // looked up here are known to be listed there.
    const PlantedClass c = make_planted_class({40, 1000, 3000, 1});
    const SimilarityResult r = check_similarity(fingerprint_class(c), given_text_hashes(c.question));
    const SimilarPair* p = find_pair(r, a, b);
    QVERIFY(p != nullptr);
    const int passages = static_cast<int>(p->passages.size());
    QVERIFY2(passages >= fewest && passages <= most, qPrintable(QString::number(passages)));
}

void TestSimilarity::shows_the_copied_paragraph()
{
    const QString question = QStringLiteral("Discuss the role of rivers.");
    const QString copied = make_similarity_essay(120, 31);
    const QString a = make_similarity_essay(400, 32) + QStringLiteral("\n\n") + copied + QStringLiteral("\n\n") +
                      make_similarity_essay(400, 33);
    // The copy is in capitals in the second essay. It must match by its normalised words, yet be
    // shown in capitals when the passage is cut from that essay.
    const QString b = make_similarity_essay(200, 34) + QStringLiteral("\n\n") + copied.toUpper();
    const std::vector<SimilarityText> texts{fingerprint_text(QStringLiteral("A"), a),
                                            fingerprint_text(QStringLiteral("B"), b)};
    const SimilarityResult r = check_similarity(texts, given_text_hashes(question));
    QCOMPARE(r.pairs.size(), std::size_t{1});
    QCOMPARE(r.pairs[0].passages.size(), std::size_t{1});
    // As each wrote it, up to the passage's last word.
    const Passage& passage = r.pairs[0].passages[0];
    // The last character of the generated paragraph comes after its last word, and a passage ends
    // with the word, so chopped(1) takes that character off the expected text.
    QCOMPARE(passage_text(texts[0], passage), copied.chopped(1));
    // passage_text reads the first two places of a passage, those of side a. To show side b, its
    // start and end are moved there.
    QCOMPARE(passage_text(texts[1], {passage.start_b, passage.end_b, 0, 0}), copied.toUpper().chopped(1));
    // The 120 copied words are about 120 of 320 in the second essay but only 120 of 920 in the
    // first, so the shares must differ in this direction.
    QVERIFY(r.pairs[0].share_b > r.pairs[0].share_a);
}

void TestSimilarity::describes_a_pair()
{
    SimilarPair p;
    p.share_a = 0.456;
    p.share_b = 0.51;
    // Only the number of passages appears in the sentence, so empty ones will do.
    p.passages.resize(9);
    QCOMPARE(describe_pair(QStringLiteral("S2017"), QStringLiteral("S2031"), p),
             QStringLiteral("S2017 and S2031 share 46 % / 51 % of their text, in 9 passages"));
    p.passages.resize(1);
    // A student's name may itself contain "%1". It must come out unchanged, which chained calls of
    // QString::arg would not ensure, since a later call would fill the marker in the name. This
    // also covers the singular "1 passage".
    QCOMPARE(describe_pair(QStringLiteral("S%1"), QStringLiteral("S2"), p),
             QStringLiteral("S%1 and S2 share 46 % / 51 % of their text, in 1 passage"));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestSimilarity)
#include "test_similarity.moc"
