#include "grading/marking_scheme.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// The document a colleague would write for the default rules, keys in any order.
const char* const STANDARD = R"({"format": "brinmoor-marking-scheme", "version": 1, "name": "CS101 Essay 1",
 "judge": "own",
 "typeface": {"points": 15, "accepted": ["Times New Roman"]},
 "size":     {"points": 15, "accepted_pt": [12]},
 "spacing":  {"points": 10, "accepted": [1.5]},
 "pass_share": 0.85,
 "length":   {"points": 20, "min_words": 500, "max_words": null, "over_penalty_per_10_percent": 0},
 "content":  {"points": 40, "keywords": [], "no_keywords_share": 0.8},
 "lists":    {"above_share": 0.2, "deduction": 40},
 "cap":      {"perfect_above_share": 0.9, "cap": 80},
 "pdf":      {"words_per_point": 10, "cap": 75}})";

// STANDARD with `from` replaced by `to` (which must be there).
QByteArray edited(const char* from, const char* to)
{
    QByteArray json(STANDARD);
    const int at = json.indexOf(from);
    if (at < 0)
        qFatal("no \"%s\" in the document", from);
    return json.replace(at, int(qstrlen(from)), to);
}

MarkingScheme edited_scheme()
{
    MarkingScheme scheme;
    scheme.name = QStringLiteral("Hist 2 \"Sources\" \\ — Ü");
    scheme.judge = MarkingScheme::Judge::Seen;
    scheme.typeface = {25, {QStringLiteral("Arial"), QStringLiteral("Calibri")}};
    scheme.size = {10, {11.0, 11.5, 12.0}};
    scheme.spacing = {5, {2.0}};
    scheme.pass_share = 0.9;
    scheme.length = {20, 1500, 2000, 5};
    scheme.content = {40, {QStringLiteral("empire"), QStringLiteral("trade routes")}, 0.75};
    scheme.lists.reset();
    scheme.cap = MarkingScheme::Cap{0.95, 70};
    scheme.pdf = {12, 60};
    return scheme;
}

}  // namespace

// A scheme is a shared document: what the program writes it reads back, and what it refuses it
// says why, naming the key.
class TestMarkingScheme : public QObject
{
    Q_OBJECT

private slots:
    void a_colleagues_document_reads_as_the_default()
    {
        const SchemeRead read = read_scheme(STANDARD);
        QVERIFY2(read.scheme, qPrintable(read.error));
        QCOMPARE(read.scheme->name, QStringLiteral("CS101 Essay 1"));
        QVERIFY(marks_as_default(*read.scheme));
        MarkingScheme renamed = *read.scheme;
        renamed.name = default_scheme().name;
        QCOMPARE(renamed, default_scheme());
    }

    void round_trip_data()
    {
        QTest::addColumn<MarkingScheme>("scheme");
        QTest::addRow("default") << default_scheme();
        QTest::addRow("with keywords") << default_scheme_with_rubric(QStringLiteral("Photosynthesis chlorophyll"));
        QTest::addRow("every value moved") << edited_scheme();
        MarkingScheme odd = default_scheme();
        odd.pass_share = 0.1 + 0.2;  // not short in decimal: written with every digit it needs
        odd.cap.reset();
        QTest::addRow("odd share, no cap") << odd;
        // A lone surrogate has no UTF-8 of its own; the pair of an emoji has.
        MarkingScheme surrogates = default_scheme();
        surrogates.name = QStringLiteral("Essay \U0001F4DD ") + QChar(0xD800) + QStringLiteral(" end");
        surrogates.typeface.accepted = QStringList{QString(QChar(0xDC00)) + QStringLiteral("Times")};
        QTest::addRow("surrogates") << surrogates;
    }
    void round_trip()
    {
        QFETCH(MarkingScheme, scheme);
        QCOMPARE(scheme_problem(scheme), QString());
        const QByteArray json = scheme_json(scheme);
        const SchemeRead read = read_scheme(json);
        QVERIFY2(read.scheme, qPrintable(read.error));
        QCOMPARE(*read.scheme, scheme);
        QCOMPARE(scheme_json(*read.scheme), json);
        QCOMPARE(scheme_sha256(*read.scheme), scheme_sha256(scheme));
    }

    // The canonical form is what the digest stored with every result is taken of: it must not drift.
    void the_default_is_written_canonically()
    {
        const QByteArray expected = "{\n"
                                    "  \"format\": \"brinmoor-marking-scheme\",\n"
                                    "  \"version\": 1,\n"
                                    "  \"name\": \"Brinmoor standard\",\n"
                                    "  \"judge\": \"own\",\n"
                                    "  \"typeface\": {\"points\": 15, \"accepted\": [\"Times New Roman\"]},\n"
                                    "  \"size\": {\"points\": 15, \"accepted_pt\": [12]},\n"
                                    "  \"spacing\": {\"points\": 10, \"accepted\": [1.5]},\n"
                                    "  \"pass_share\": 0.85,\n"
                                    "  \"length\": {\"points\": 20, \"min_words\": 500, \"max_words\": null, "
                                    "\"over_penalty_per_10_percent\": 0},\n"
                                    "  \"content\": {\"points\": 40, \"keywords\": [], \"no_keywords_share\": 0.8},\n"
                                    "  \"lists\": {\"above_share\": 0.2, \"deduction\": 40},\n"
                                    "  \"cap\": {\"perfect_above_share\": 0.9, \"cap\": 80},\n"
                                    "  \"pdf\": {\"words_per_point\": 10, \"cap\": 75}\n"
                                    "}\n";
        QCOMPARE(scheme_json(default_scheme()), expected);
        QCOMPARE(scheme_sha256(default_scheme()),
                 QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
        QVERIFY(scheme_sha256(default_scheme()) != scheme_sha256(default_scheme_with_rubric(QStringLiteral("x"))));
    }

    void switches_and_keywords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("lists");
        QTest::addColumn<bool>("cap");
        QTest::addColumn<QStringList>("keywords");
        QTest::addRow("lists off") << edited(R"({"above_share": 0.2, "deduction": 40})", "null") << false << true
                                   << QStringList();
        QTest::addRow("cap off") << edited(R"({"perfect_above_share": 0.9, "cap": 80})", "null") << true << false
                                 << QStringList();
        // Keywords are matched against the lower-cased text; an upper-case one would never match.
        QTest::addRow("keywords lower-cased")
            << edited(R"("keywords": [])", R"("keywords": ["Mitochondria", "cell Wall"])") << true << true
            << QStringList{QStringLiteral("mitochondria"), QStringLiteral("cell wall")};
    }
    void switches_and_keywords()
    {
        QFETCH(QByteArray, json);
        const SchemeRead read = read_scheme(json);
        QVERIFY2(read.scheme, qPrintable(read.error));
        QTEST(read.scheme->lists.has_value(), "lists");
        QTEST(read.scheme->cap.has_value(), "cap");
        QTEST(read.scheme->content.keywords, "keywords");
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::addRow("not JSON") << QByteArray("{\"format\": ") << QStringLiteral("not a JSON document: ");
        QTest::addRow("not an object") << QByteArray("[1]") << QStringLiteral("not a marking scheme: ");
        QTest::addRow("another format") << edited("\"brinmoor-marking-scheme\"", "\"rubric\"")
                                        << QStringLiteral("format: \"rubric\" is not \"brinmoor-marking-scheme\"");
        QTest::addRow("newer version") << edited("\"version\": 1", "\"version\": 2")
                                       << QStringLiteral("version: version 2 is newer than this program reads");
        QTest::addRow("unknown key") << edited("\"judge\"", "\"colour\": \"red\", \"judge\"")
                                     << QStringLiteral("colour: unknown key");
        QTest::addRow("unknown nested key")
            << edited("\"cap\": 80}", "\"cap\": 80, \"floor\": 10}") << QStringLiteral("cap.floor: unknown key");
        // Which one would count is anybody's guess: refused, not one of them taken silently.
        QTest::addRow("key twice") << edited("\"lists\"", "\"content\": {\"points\": 40}, \"lists\"")
                                   << QStringLiteral("content: the key is given twice");
        QTest::addRow("nested key twice") << edited("\"cap\": 80}", "\"cap\": 80, \"c\\u0061p\": 70}")
                                          << QStringLiteral("cap.cap: the key is given twice");
        QTest::addRow("missing key") << edited("\"min_words\": 500, ", "")
                                     << QStringLiteral("length.min_words: missing");
        QTest::addRow("text for a number")
            << edited("\"points\": 15, \"accepted\": [\"T", "\"points\": \"15\", \"accepted\": [\"T")
            << QStringLiteral("typeface.points: expected a whole number, found text");
        QTest::addRow("fraction for a whole number")
            << edited("\"min_words\": 500", "\"min_words\": 500.5")
            << QStringLiteral("length.min_words: expected a whole number, found 500.5");
        QTest::addRow("a number in the typefaces")
            << edited("[\"Times New Roman\"]", "[12]")
            << QStringLiteral("typeface.accepted: expected a list of texts, found a number");
        QTest::addRow("lists as true") << edited(R"({"above_share": 0.2, "deduction": 40})", "true")
                                       << QStringLiteral("lists: expected an object or null, found true or false");
        QTest::addRow("bad judge") << edited("\"own\"", "\"lenient\"")
                                   << QStringLiteral("judge: \"lenient\" is neither \"own\" nor \"seen\"");
        QTest::addRow("points not 100") << edited("\"points\": 40", "\"points\": 35")
                                        << QStringLiteral("points: the five criteria give 95, not 100");
        QTest::addRow("no typeface") << edited("[\"Times New Roman\"]", "[]")
                                     << QStringLiteral("typeface.accepted: the list is empty");
        QTest::addRow("no size") << edited("[12]", "[]") << QStringLiteral("size.accepted_pt: the list is empty");
        QTest::addRow("size not in halves")
            << edited("[12]", "[11.3]") << QStringLiteral("size.accepted_pt: 11.3 is not a size in points");
        QTest::addRow("share above one") << edited("\"pass_share\": 0.85", "\"pass_share\": 85")
                                         << QStringLiteral("pass_share: 85 is not a share between 0 and 1");
        QTest::addRow("maximum below minimum") << edited("\"max_words\": null", "\"max_words\": 400")
                                               << QStringLiteral("length.max_words: 400 is below min_words (500)");
        QTest::addRow("no name") << edited("\"CS101 Essay 1\"", "\" \"")
                                 << QStringLiteral("name: the scheme has no name");
        QTest::addRow("name over two lines")
            << edited("\"CS101 Essay 1\"", "\"CS101\\nEssay 1\"") << QStringLiteral("name: the name has a line break");
    }
    void refused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const SchemeRead read = read_scheme(json);
        QVERIFY(!read.scheme);
        QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
    }
};

QTEST_GUILESS_MAIN(TestMarkingScheme)
#include "test_marking_scheme.moc"
