#include "cli/evidence_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString TNR = QStringLiteral("Times New Roman");

EvidenceGroup group(const QString& shown, DocxStyles::Source source, const QString& style, qint64 count,
                    QVector<EvidencePlace> places)
{
    EvidenceGroup g;
    g.shown = shown;
    g.source = source;
    g.style_name = style;
    g.count = count;
    g.places = std::move(places);
    return g;
}

// A DOCX's evidence as the collector leaves it for a result that lost every criterion: ten runs in
// Times New Roman through the style "Normal", one in Calibri of its own.
Evidence docx_evidence()
{
    Evidence e;
    e.kind = Evidence::Kind::Docx;
    e.paragraphs = 8;
    e.runs = 13;
    e.font_name_misses = {group(TNR, DocxStyles::Source::ParagraphStyle, QStringLiteral("Normal"), 10,
                                {{1, QStringLiteral("Paragraph 1 opens with these words")},
                                 {2, QStringLiteral("Paragraph 2 opens with these words")},
                                 {3, QStringLiteral("Paragraph 3 opens with these words")}}),
                          group(QStringLiteral("Calibri"), DocxStyles::Source::Own, QString(), 1,
                                {{6, QStringLiteral("Sixth \u2014 caf\u00e9")}})};
    e.words = 40;
    e.keywords_found = QStringList{QStringLiteral("essay")};
    e.keywords_missing = QStringList{QStringLiteral("method")};
    e.keywords_found_count = 1;
    e.keywords_missing_count = 1;
    e.p_font = 2.0 / 13;
    e.p_size = 2.0 / 13;
    e.p_spacing = 1.0 / 7;
    return e;
}

QJsonObject parsed(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

}  // namespace

// The evidence beside a result line of brinmoor-grade: JSON in ASCII, whatever the document holds.
class TestEvidenceJson : public QObject
{
    Q_OBJECT

private slots:
    void json_is_valid_ascii();
    void pdf_and_none();
};

void TestEvidenceJson::json_is_valid_ascii()
{
    Evidence e = docx_evidence();
    e.keywords_missing.append(QStringLiteral("caf\u00e9 \"quoted\"\n\U0001F600"));
    const QString json = evidence_json(e);
    for (const QChar c : json)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(json));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    QCOMPARE(o.value(QStringLiteral("kind")).toString(), QStringLiteral("docx"));
    QCOMPARE(o.value(QStringLiteral("runs")).toInt(), 13);
    const QJsonObject first = o.value(QStringLiteral("font_name")).toArray().at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("shown")).toString(), TNR);
    QCOMPARE(first.value(QStringLiteral("source")).toString(), QStringLiteral("paragraph style"));
    QCOMPARE(first.value(QStringLiteral("count")).toInt(), 10);
    QCOMPARE(
        first.value(QStringLiteral("places")).toArray().at(1).toObject().value(QStringLiteral("paragraph")).toInt(), 2);
    const QJsonObject second = o.value(QStringLiteral("font_name")).toArray().at(1).toObject();
    QCOMPARE(second.value(QStringLiteral("source")).toString(), QStringLiteral("own"));
    QCOMPARE(
        second.value(QStringLiteral("places")).toArray().at(0).toObject().value(QStringLiteral("opening")).toString(),
        QStringLiteral("Sixth \u2014 caf\u00e9"));
    QCOMPARE(o.value(QStringLiteral("keywords_missing")).toArray().last().toString(),
             QStringLiteral("caf\u00e9 \"quoted\"\n\U0001F600"));
}

void TestEvidenceJson::pdf_and_none()
{
    const QJsonObject pdf = parsed(evidence_json(EvidenceCollector::pdf({3, 4})));
    QCOMPARE(pdf.value(QStringLiteral("words_per_page")).toArray(), (QJsonArray{3, 4}));
    const QJsonObject none = parsed(evidence_json(Evidence()));
    QCOMPARE(none.value(QStringLiteral("kind")).toString(), QStringLiteral("none"));
}

QTEST_GUILESS_MAIN(TestEvidenceJson)
#include "test_evidence_json.moc"
