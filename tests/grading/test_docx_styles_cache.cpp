#include "docx_builder.h"
#include "essay_generator.h"

#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "grading/docx_styles_cache.h"
#include "storage/result_json.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <thread>
#include <vector>

using docx::StylesCache;

namespace {

using B = DocxBuilder;

// Everything a reading gives the marks and the evidence, as text: each paragraph and run as the
// reader passes them, what the styles model resolves for them, the work counted, or the failure.
QString reading(const QByteArray& docx, bool read_styles)
{
    DocxReader reader = DocxReader::from_bytes(docx);
    reader.read_styles = read_styles;
    QString out;
    QString paragraph_style;
    try {
        reader.read(
            [&](const DocxParagraph& p) {
                out += QStringLiteral("P[") + p.style_name + QLatin1Char('|') + p.style_id + QLatin1Char('|') +
                       QString::number(p.line_spacing.value_or(-1)) + QLatin1Char('|') +
                       QString::number(p.spacing ? p.spacing->line : -1) + QStringLiteral("] ") + p.text +
                       QLatin1Char('\n');
                const DocxStyles::Resolved<DocxStyles::LineSpacing> seen =
                    reader.styles().line_spacing(p.spacing, p.style_id);
                out += QStringLiteral("  spacing ") + QString::number(seen.value ? seen.value->line : -1) +
                       QLatin1Char(' ') + QString::number(int(seen.source)) + QLatin1Char(' ') + seen.style_name +
                       QLatin1Char('\n');
            },
            [&](const DocxRun& r) {
                DocxStyles::RunOwn own;
                if (r.typeface)
                    own.typeface = QString::fromUtf8(r.typeface->data(), int(r.typeface->size()));
                own.theme = r.theme;
                own.character_style = QString::fromUtf8(r.character_style.data(), int(r.character_style.size()));
                paragraph_style = QString::fromUtf8(r.paragraph_style.data(), int(r.paragraph_style.size()));
                const auto typeface = reader.styles().typeface(own, paragraph_style);
                const auto size = reader.styles().size_half_points(own, paragraph_style);
                out += QStringLiteral("  R ") + typeface.value.value_or(QStringLiteral("-")) + QLatin1Char(' ') +
                       QString::number(int(typeface.source)) + QLatin1Char(' ') + typeface.style_name +
                       QLatin1Char(' ') + QString::number(size.value.value_or(-1)) + QLatin1Char(' ') +
                       QString::number(int(size.source)) + QLatin1Char('\n');
            });
    } catch (const DocxError& e) {
        out += QStringLiteral("failed: ") + e.text + QLatin1Char('\n');
    }
    return out + QStringLiteral("work ") + QString::number(reader.work_done()) + QStringLiteral(", styles ") +
           QString::number(reader.styles().style_count());
}

// What marking gives: the marks, the feedback, the breakdown and the evidence, under the
// program's rules and under a scheme that judges what a reader sees.
QString marking(const QByteArray& docx)
{
    QString out;
    for (const MarkingScheme::Judge judge : {MarkingScheme::Judge::Own, MarkingScheme::Judge::Seen}) {
        DocxReader reader = DocxReader::from_bytes(docx);
        MarkingScheme scheme;
        scheme.judge = judge;
        scheme.content.keywords = QStringList{QStringLiteral("essay"), QStringLiteral("evidence")};
        const GradingResult result = mark_docx(reader, scheme);
        out += QString::number(int(result.outcome)) + QLatin1Char(' ') + QString::number(result.grade) +
               QLatin1Char('\n') + result.feedback + QLatin1Char('\n') +
               QString::fromUtf8(breakdown_to_json(result.breakdown)) + QLatin1Char('\n') +
               QString::fromUtf8(evidence_to_json(result.evidence)) + QLatin1Char('\n');
    }
    return out;
}

QString everything(const QByteArray& docx)
{
    return reading(docx, false) + QLatin1Char('\n') + reading(docx, true) + QLatin1Char('\n') + marking(docx);
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A styles part naming the heading style `name` and a Times New Roman Normal, then `filler`.
QByteArray heading_styles(const QString& name, const QString& filler = QString())
{
    return B::styles(QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                                    "w:val=\"Normal\"/><w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:sz "
                                    "w:val=\"24\"/></w:rPr></w:style>") +
                     B::paragraph_style(QStringLiteral("Heading1"), name) + QStringLiteral("<!--") + filler +
                     QStringLiteral("-->"));
}

QByteArray heading_document(const QByteArray& styles)
{
    return DocxBuilder()
        .set_document(B::document(B::paragraph(B::run(QStringLiteral("Title")), QStringLiteral("Heading1")) +
                                  B::paragraph(B::run(B::words(30, QStringLiteral("essay"))))))
        .set_styles(styles)
        .bytes();
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `part` with some of the 'a's at `from` (inside a comment) turned into 'c's so that its CRC-32 is
// `target`, its length unchanged. CRC-32 is affine in the bits of a message of one length, so the
// letters to change are a solution of 32 linear equations over GF(2).
QByteArray forge_crc(QByteArray part, int from, int count, quint32 target)
{
    const quint32 base = crc32(part);
    struct Row {
        quint32 effect;
        std::vector<int> flips;
    };
    std::array<Row, 32> pivots{};
    std::array<bool, 32> has{};
    for (int i = 0; i < count; ++i) {
        QByteArray flipped = part;
        flipped[from + i] = char(flipped[from + i] ^ 0x02);  // 'a' <-> 'c'
        Row row{crc32(flipped) ^ base, {from + i}};
        for (int bit = 31; bit >= 0 && row.effect; --bit) {
            if (!(row.effect >> bit & 1u))
                continue;
            if (!has[bit]) {
                pivots[bit] = row;
                has[bit] = true;
                break;
            }
            row.effect ^= pivots[bit].effect;
            for (const int f : pivots[bit].flips) {
                const auto at = std::find(row.flips.begin(), row.flips.end(), f);
                if (at == row.flips.end())
                    row.flips.push_back(f);
                else
                    row.flips.erase(at);
            }
        }
    }
    quint32 want = base ^ target;
    std::vector<int> flips;
    for (int bit = 31; bit >= 0; --bit) {
        if (!(want >> bit & 1u))
            continue;
        if (!has[bit])
            qFatal("no solution for the CRC");
        want ^= pivots[bit].effect;
        for (const int f : pivots[bit].flips) {
            const auto at = std::find(flips.begin(), flips.end(), f);
            if (at == flips.end())
                flips.push_back(f);
            else
                flips.erase(at);
        }
    }
    for (const int f : flips)
        part[f] = char(part[f] ^ 0x02);
    return part;
}

struct Stated {
    quint32 crc = 0;
    quint64 size = 0;
};

// The CRC-32 and size the archive states for its styles part.
Stated stated_styles(const QByteArray& docx)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(docx.constData(), zip_uint64_t(docx.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    Stated stated;
    zip_stat_t st;
    if (zip && zip_stat(zip, "word/styles.xml", 0, &st) == 0)
        stated = {st.crc, st.size};
    if (zip)
        zip_discard(zip);
    else if (source)
        zip_source_free(source);
    zip_error_fini(&error);
    return stated;
}

}  // namespace

class TestDocxStylesCache : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        StylesCache::shared().set_capacity(StylesCache::DEFAULT_CAPACITY);
        StylesCache::shared().clear();
    }
    void cleanupTestCase() { init(); }

    void same_as_without_data();
    void same_as_without();
    void not_shared_by_stated_checksum();
    void bounded_by_capacity();
    void shared_by_threads();
};

void TestDocxStylesCache::same_as_without_data()
{
    QTest::addColumn<QByteArray>("docx");
    const QDir fixtures(QStringLiteral(BRINMOOR_FIXTURES_DIR "/docx"));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << file_bytes(fixtures.filePath(name));
    for (const EssayTypeface typeface : {EssayTypeface::Direct, EssayTypeface::NormalStyle, EssayTypeface::Calibri}) {
        EssayOptions options{400, 3, typeface};
        QTest::addRow("generated essay, typeface kind %d", int(typeface)) << make_essay_docx(options);
        options.template_styles = 40;
        QTest::addRow("generated essay with a template, typeface kind %d", int(typeface)) << make_essay_docx(options);
    }
    QTest::newRow("no styles part")
        << DocxBuilder().set_document(B::document(B::paragraph(B::run(QStringLiteral("x"))))).bytes();
    QTest::newRow("malformed styles part") << heading_document(
        B::styles(B::paragraph_style(QStringLiteral("A"), QStringLiteral("a"))).replace("</w:styles>", "</w:style>"));
    QTest::newRow("headings") << heading_document(heading_styles(QStringLiteral("heading 1")));
}

// Read with the cache off, then with it (the part read, then found: without the model first,
// which a reading with the model reads again), everything the reader and the marks give is the same.
void TestDocxStylesCache::same_as_without()
{
    QFETCH(QByteArray, docx);
    StylesCache& cache = StylesCache::shared();
    cache.set_capacity(0);
    const QString plain = reading(docx, false);
    const QString with_model = reading(docx, true);
    const QString marks = marking(docx);
    cache.set_capacity(StylesCache::DEFAULT_CAPACITY);
    QCOMPARE(reading(docx, false), plain);
    QCOMPARE(reading(docx, false), plain);
    QCOMPARE(reading(docx, true), with_model);
    QCOMPARE(reading(docx, true), with_model);
    QCOMPARE(reading(docx, false), plain);
    QCOMPARE(marking(docx), marks);
    cache.clear();
    QCOMPARE(marking(docx), marks);
    QCOMPARE(marking(docx), marks);
}

// Two styles parts of one length whose zip entries state one CRC-32: the second document is read
// with its own styles, not the first one's.
void TestDocxStylesCache::not_shared_by_stated_checksum()
{
    const QString filler(64, QLatin1Char('a'));
    const QByteArray first = heading_styles(QStringLiteral("heading 1"), filler);
    QByteArray second = heading_styles(QStringLiteral("Heading X"), filler);
    QCOMPARE(second.size(), first.size());
    second = forge_crc(second, second.indexOf("<!--") + 4, filler.size(), crc32(first));
    QVERIFY(second != first);
    const QByteArray first_docx = heading_document(first);
    const QByteArray second_docx = heading_document(second);
    const Stated a = stated_styles(first_docx);
    const Stated b = stated_styles(second_docx);
    QCOMPARE(b.crc, a.crc);
    QCOMPARE(b.size, a.size);

    StylesCache& cache = StylesCache::shared();
    cache.set_capacity(0);
    const QString second_alone = everything(second_docx);
    QVERIFY(second_alone.contains(QStringLiteral("P[Heading X|")));
    cache.set_capacity(StylesCache::DEFAULT_CAPACITY);
    const QString first_read = everything(first_docx);
    QVERIFY(first_read.contains(QStringLiteral("P[heading 1|")));
    QCOMPARE(everything(second_docx), second_alone);
    QCOMPARE(cache.stats().entries, size_t(2));
}

// Parts past the capacity push out the least recently used; what stays never costs more than it.
void TestDocxStylesCache::bounded_by_capacity()
{
    std::vector<QByteArray> documents;
    for (int i = 0; i < 4; ++i)
        documents.push_back(heading_document(
            heading_styles(QStringLiteral("heading ") + QString::number(i), QString(1000, QLatin1Char('a')))));
    StylesCache& cache = StylesCache::shared();
    cache.set_capacity(0);
    std::vector<QString> expected;
    for (const QByteArray& docx : documents)
        expected.push_back(reading(docx, true));
    const size_t part = size_t(heading_styles(QStringLiteral("heading 0"), QString(1000, QLatin1Char('a'))).size());
    cache.set_capacity(2 * part + part / 2);  // room for two
    for (size_t i = 0; i < documents.size(); ++i) {
        QCOMPARE(reading(documents[i], true), expected[i]);
        QVERIFY(cache.stats().cost <= cache.capacity());
    }
    QCOMPARE(cache.stats().entries, size_t(2));
    const StylesCache::Stats before = cache.stats();
    QCOMPARE(reading(documents[3], true), expected[3]);  // kept
    QCOMPARE(cache.stats().hits, before.hits + 1);
    QCOMPARE(reading(documents[0], true), expected[0]);  // pushed out: read again
    QCOMPARE(cache.stats().misses, before.misses + 1);
    QCOMPARE(cache.stats().entries, size_t(2));
    QCOMPARE(reading(documents[2], true), expected[2]);  // the least recently used of the two went
    QCOMPARE(cache.stats().misses, before.misses + 2);

    cache.set_capacity(part / 2);  // smaller than one part: nothing held, all still read right
    QCOMPARE(cache.stats().entries, size_t(0));
    QCOMPARE(reading(documents[1], true), expected[1]);
    QCOMPARE(cache.stats().entries, size_t(0));
}

// Marking threads read the same parts at once, each getting its own document's reading.
void TestDocxStylesCache::shared_by_threads()
{
    std::vector<QByteArray> documents;
    for (int i = 0; i < 3; ++i)
        documents.push_back(heading_document(heading_styles(QStringLiteral("heading ") + QString::number(i))));
    StylesCache& cache = StylesCache::shared();
    cache.set_capacity(0);
    std::vector<QString> expected;
    std::vector<QString> expected_plain;
    for (const QByteArray& docx : documents) {
        expected.push_back(reading(docx, true));
        expected_plain.push_back(reading(docx, false));
    }
    cache.set_capacity(StylesCache::DEFAULT_CAPACITY);
    constexpr int THREADS = 6;
    constexpr int READS = 20;
    std::vector<int> wrong(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < READS; ++i) {
                const size_t which = size_t(t + i) % documents.size();
                const bool with_model = i % 3 != 0;
                if (reading(documents[which], with_model) != (with_model ? expected : expected_plain)[which])
                    ++wrong[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong, std::vector<int>(THREADS, 0));
    QCOMPARE(cache.stats().entries, documents.size());
}

QTEST_GUILESS_MAIN(TestDocxStylesCache)
#include "test_docx_styles_cache.moc"
