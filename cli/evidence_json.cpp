#include "cli/evidence_json.h"

#include "storage/breakdown_json.h"

#include <QStringList>

namespace {

using Source = DocxStyles::Source;

QString source_name(Source source)
{
    switch (source) {
    case Source::Own:
        return QStringLiteral("own");
    case Source::CharacterStyle:
        return QStringLiteral("character style");
    case Source::ParagraphStyle:
        return QStringLiteral("paragraph style");
    case Source::Defaults:
        return QStringLiteral("defaults");
    case Source::Theme:
        return QStringLiteral("theme");
    case Source::None:
        break;
    }
    return QStringLiteral("none");
}

QString kind_name(Evidence::Kind kind)
{
    switch (kind) {
    case Evidence::Kind::Docx:
        return QStringLiteral("docx");
    case Evidence::Kind::Pdf:
        return QStringLiteral("pdf");
    case Evidence::Kind::Failure:
        return QStringLiteral("failure");
    case Evidence::Kind::Unsupported:
        return QStringLiteral("unsupported");
    case Evidence::Kind::None:
        break;
    }
    return QStringLiteral("none");
}

// A ratio with up to four decimals; JSON has no NaN or infinity, and these are never either.
QString number(double value)
{
    return QString::number(value, 'g', 4);
}

QString member(const char* name, const QString& value)
{
    return json_string(QString::fromLatin1(name)) + QStringLiteral(": ") + value;
}

QString strings(const QStringList& items)
{
    QStringList parts;
    for (const QString& item : items)
        parts.append(json_string(item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString groups(const QVector<EvidenceGroup>& list)
{
    QStringList parts;
    for (const EvidenceGroup& group : list) {
        QStringList places;
        for (const EvidencePlace& place : group.places)
            places.append(QLatin1Char('{') + member("paragraph", QString::number(place.paragraph)) +
                          QStringLiteral(", ") + member("opening", json_string(place.opening)) + QLatin1Char('}'));
        parts.append(
            QLatin1Char('{') + member("shown", json_string(group.shown)) + QStringLiteral(", ") +
            member("source", json_string(group.others ? QStringLiteral("others") : source_name(group.source))) +
            QStringLiteral(", ") + member("style", json_string(group.style_name)) + QStringLiteral(", ") +
            member("count", QString::number(group.count)) + QStringLiteral(", ") +
            member("places", QLatin1Char('[') + places.join(QStringLiteral(", ")) + QLatin1Char(']')) +
            QLatin1Char('}'));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QString evidence_json(const Evidence& e)
{
    QStringList members{member("kind", json_string(kind_name(e.kind)))};
    switch (e.kind) {
    case Evidence::Kind::Docx: {
        members << member("paragraphs", QString::number(e.paragraphs)) << member("runs", QString::number(e.runs))
                << member("font_name", groups(e.font_name_misses)) << member("font_size", groups(e.font_size_misses))
                << member("spacing", groups(e.spacing_misses)) << member("list_items", groups(e.list_items))
                << member("list_item_count", QString::number(e.list_item_count))
                << member("words", QString::number(e.words)) << member("keywords_found", strings(e.keywords_found))
                << member("keywords_found_count", QString::number(e.keywords_found_count))
                << member("keywords_missing", strings(e.keywords_missing))
                << member("keywords_missing_count", QString::number(e.keywords_missing_count))
                << member("p_font", number(e.p_font)) << member("p_size", number(e.p_size))
                << member("p_spacing", number(e.p_spacing));
        break;
    }
    case Evidence::Kind::Pdf: {
        QStringList counts;
        for (int words : e.words_per_page)
            counts.append(QString::number(words));
        members << member("pages", QString::number(e.pages)) << member("words", QString::number(e.words))
                << member("words_per_page", QLatin1Char('[') + counts.join(QStringLiteral(", ")) + QLatin1Char(']'));
        break;
    }
    case Evidence::Kind::Failure:
    case Evidence::Kind::Unsupported:
        members << member("reason", json_string(e.reason));
        break;
    case Evidence::Kind::None:
        break;
    }
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}
