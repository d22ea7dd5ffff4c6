/*
 * Turns marked submissions, and inputs, breakdowns and evidence on their own, into compact JSON
 * and reads them back strictly. The work is done by matching helpers, a writer that builds Qt JSON
 * values and a reader that fills a struct, and the public functions at the end wrap them; the key
 * names and the name tables are the contract between the two sides. One Reader is passed by
 * reference through a whole read and keeps the first problem with its path. Reading goes on to the
 * end even after a problem, and `finish` alone decides whether the caller gets the value or the
 * error.
 */
#include "storage/result_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

// An enumeration's values by the names they are stored under. The names are the stored form: never
// rename one.
template <typename E>
using Names = std::initializer_list<std::pair<E, QLatin1String>>;

// The first row of a table doubles as the fallback that `Reader::choice` returns after a problem,
// so a table must have at least one row, and the order of the first row matters.
const Names<GradingResult::Outcome> OUTCOMES{
    {GradingResult::Outcome::Marked, QLatin1String("marked")},
    {GradingResult::Outcome::NotMarked, QLatin1String("not_marked")},
    {GradingResult::Outcome::Unsupported, QLatin1String("unsupported")},
    {GradingResult::Outcome::NotInstalled, QLatin1String("not_installed")},
};

const Names<BreakdownEntry::Kind> ENTRY_KINDS{
    {BreakdownEntry::Kind::Criterion, QLatin1String("criterion")},
    {BreakdownEntry::Kind::Share, QLatin1String("share")},
    {BreakdownEntry::Kind::Score, QLatin1String("score")},
    {BreakdownEntry::Kind::Deduction, QLatin1String("deduction")},
    {BreakdownEntry::Kind::NotAssessed, QLatin1String("not_assessed")},
    {BreakdownEntry::Kind::Failure, QLatin1String("failure")},
};

// Names need to differ only within one table: "failure" is also in ENTRY_KINDS and "unsupported"
// in OUTCOMES, but every lookup is given the one table it searches.
const Names<Evidence::Kind> EVIDENCE_KINDS{
    {Evidence::Kind::None, QLatin1String("none")},
    {Evidence::Kind::Docx, QLatin1String("docx")},
    {Evidence::Kind::Pdf, QLatin1String("pdf")},
    {Evidence::Kind::Failure, QLatin1String("failure")},
    {Evidence::Kind::Unsupported, QLatin1String("unsupported")},
};

const Names<DocxStyles::Source> SOURCES{
    {DocxStyles::Source::Own, QLatin1String("own")},
    {DocxStyles::Source::CharacterStyle, QLatin1String("character_style")},
    {DocxStyles::Source::ParagraphStyle, QLatin1String("paragraph_style")},
    {DocxStyles::Source::Defaults, QLatin1String("defaults")},
    {DocxStyles::Source::Theme, QLatin1String("theme")},
    {DocxStyles::Source::None, QLatin1String("none")},
};

const Names<DocxStyles::Theme> THEMES{
    {DocxStyles::Theme::None, QLatin1String("none")},
    {DocxStyles::Theme::Minor, QLatin1String("minor")},
    {DocxStyles::Theme::Major, QLatin1String("major")},
    {DocxStyles::Theme::MinorEastAsia, QLatin1String("minor_east_asia")},
    {DocxStyles::Theme::MajorEastAsia, QLatin1String("major_east_asia")},
    {DocxStyles::Theme::MinorComplexScript, QLatin1String("minor_complex_script")},
    {DocxStyles::Theme::MajorComplexScript, QLatin1String("major_complex_script")},
};

const Names<LmsKind> LMS_KINDS{
    {LmsKind::None, QLatin1String("none")},
    {LmsKind::Moodle, QLatin1String("moodle")},
    {LmsKind::Canvas, QLatin1String("canvas")},
    {LmsKind::Blackboard, QLatin1String("blackboard")},
    {LmsKind::Brightspace, QLatin1String("brightspace")},
};

// Stored by name, so the text does not depend on the numbers Qt gives these enumerators.
// `read_time` has one case for each row: a row added here needs a case there, and `time_value`
// must write whatever further key that case reads.
const Names<Qt::TimeSpec> TIME_KINDS{
    {Qt::LocalTime, QLatin1String("local")},
    {Qt::UTC, QLatin1String("utc")},
    {Qt::OffsetFromUTC, QLatin1String("offset")},
    {Qt::TimeZone, QLatin1String("zone")},
};

template <typename E>
QString name_of(const Names<E>& names, E value)
{
    for (const auto& [v, name] : names) {
        if (v == value)
            return name;
    }
    // A value with no row gives a null string, which JSON holds as "". Nothing is reported while
    // writing; reading the text back then fails with: unknown value "". A new enumerator therefore
    // needs its row before it is first stored.
    return QString();
}

// The match is exact and case-sensitive: "Marked" does not find "marked". An unknown name is left
// to the caller: `Reader::choice` makes a problem of it, `outcome_from_name` hands the nullopt on.
template <typename E>
std::optional<E> value_of(const Names<E>& names, const QString& name)
{
    for (const auto& [v, n] : names) {
        if (n == name)
            return v;
    }
    return std::nullopt;
}

// Qt keeps an object's keys sorted, so the order in which the writers below list them does not
// show in the text.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads values out of a document, keeping the first problem with the key it is at. After a
// problem every read still returns a value (a default), so a reader runs to its end and the
// caller looks at `error` once.
class Reader
{
public:
    // Empty means no problem so far, which is what `ok` tests; a problem must therefore go through
    // `fail`, whose text is never empty.
    QString error;

    bool ok() const { return error.isEmpty(); }

    // Later problems are dropped because they are often only consequences of the first. If
    // "evidence" is missing from a result, it is read as an empty object in which every key is
    // missing as well; the message stays "result.evidence: missing".
    void fail(const QString& key, const QString& problem)
    {
        if (error.isEmpty())
            error = key + QStringLiteral(": ") + problem;
    }

    // An empty `where` stands for the top level and adds no dot: "chosen" stays "chosen", while
    // "result" and "grade" give "result.grade".
    static QString key(const QString& where, QLatin1String name)
    {
        return where.isEmpty() ? QString(name) : where + QLatin1Char('.') + name;
    }
    // Counts from 0 and combines with `key`: a problem with the points of the third entry is
    // reported at "breakdown[2].points".
    static QString index(const QString& where, int i)
    {
        return where + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
    }

    // Every key asked for is required, while extra keys go unnoticed. So a key added to both a
    // writer and its reader makes all texts stored without it unreadable, unless the reader is
    // written to allow for that.
    QJsonValue value(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const auto it = object.constFind(name);
        if (it == object.constEnd()) {
            fail(key(where, name), QStringLiteral("missing"));
            // This is null, not undefined, so the type check of the calling method fails too. That
            // second problem is dropped by `fail`, and "missing" remains the one reported.
            return QJsonValue();
        }
        return it.value();
    }

    QString text(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const QJsonValue v = value(object, where, name);
        if (!v.isUndefined() && !v.isString())
            fail(key(where, name), QStringLiteral("not a string"));
        // Nothing is converted: a number 12 is not read as "12" but is a problem, and the value
        // returned is then a null string.
        return v.toString();
    }

    bool boolean(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const QJsonValue v = value(object, where, name);
        if (!v.isUndefined() && !v.isBool())
            fail(key(where, name), QStringLiteral("not true or false"));
        return v.toBool();
    }

    double number(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const QJsonValue v = value(object, where, name);
        if (!v.isUndefined() && !v.isDouble())
            fail(key(where, name), QStringLiteral("not a number"));
        return v.toDouble();
    }

    // A whole number within [low, high]; a double holds every integer up to 2^53 exactly.
    qint64 whole(const QJsonValue& v, const QString& at, qint64 low, qint64 high)
    {
        // Undefined is what Qt gives for an element outside an array; a missing key arrives here
        // as null and is caught by the next check.
        if (v.isUndefined())
            return 0;
        // Anything but a number becomes NaN, which differs from itself, so the comparison with its
        // floor refuses it as well. A fraction is refused rather than rounded: 2.5 has the floor 2
        // and is "not a whole number".
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::floor(d) != d) {
            fail(at, QStringLiteral("not a whole number"));
            return 0;
        }
        // Must come before the cast below, since converting a double that does not fit the integer
        // type is undefined behaviour. Both bounds are included.
        if (d < double(low) || d > double(high)) {
            fail(at, QStringLiteral("out of range"));
            return 0;
        }
        return qint64(d);
    }

    // For counts wider than an int, which the writers store through a double. The limits are those
    // within which a double holds every integer exactly; negative numbers are let through.
    qint64 count(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        return whole(value(object, where, name), key(where, name), -(qint64(1) << 53), qint64(1) << 53);
    }

    // The narrowing loses nothing, because `whole` has already refused what an int cannot hold:
    // 2147483648 gives "out of range" and the value 0.
    int integer(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        return int(whole(value(object, where, name), key(where, name), std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max()));
    }

    QJsonArray array(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const QJsonValue v = value(object, where, name);
        if (!v.isUndefined() && !v.isArray())
            fail(key(where, name), QStringLiteral("not a list"));
        return v.toArray();
    }

    // For a value already at hand, such as an element of a list, whose path the caller has built
    // with `index`. Anything else than an object is read as an empty one, so the caller can go on
    // asking for keys.
    QJsonObject object(const QJsonValue& v, const QString& at)
    {
        if (!v.isUndefined() && !v.isObject())
            fail(at, QStringLiteral("not an object"));
        return v.toObject();
    }

    QJsonObject object(const QJsonObject& parent, const QString& where, QLatin1String name)
    {
        return object(value(parent, where, name), key(where, name));
    }

    QStringList texts(const QJsonObject& object, const QString& where, QLatin1String name)
    {
        const QJsonArray list = array(object, where, name);
        QStringList out;
        out.reserve(list.size());
        for (int i = 0; i < list.size(); ++i) {
            // A wrong item is still appended, as a null string, so the list keeps its length; the
            // whole result is dropped by `finish` in that case.
            if (!list.at(i).isString())
                fail(index(key(where, name), i), QStringLiteral("not a string"));
            out.append(list.at(i).toString());
        }
        return out;
    }

    // Reads an enumeration by its stored name. After a problem the table's first value is
    // returned, so the caller always has a valid enumerator to store or switch on.
    template <typename E>
    E choice(const QJsonObject& object, const QString& where, QLatin1String name, const Names<E>& names)
    {
        const QJsonValue v = value(object, where, name);
        if (v.isUndefined())
            return names.begin()->first;
        const std::optional<E> e = v.isString() ? value_of(names, v.toString()) : std::nullopt;
        if (!e) {
            // The unknown name is quoted in the message, which tells a name this table does not
            // have from a value of the wrong JSON type.
            fail(key(where, name), v.isString() ? QStringLiteral("unknown value \"") + v.toString() + QLatin1Char('"')
                                                : QStringLiteral("not a string"));
            return names.begin()->first;
        }
        return *e;
    }

    // The document's top level, which must be an object (or an array, for `array_document`).
    QJsonDocument document(const QByteArray& json)
    {
        // Only the syntax is judged here; whether the top level is a list or an object is checked
        // by the callers. After a syntax error the document is null, and its array() and object()
        // are empty, so they can read on without a special case.
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
        if (parse.error != QJsonParseError::NoError)
            fail(QStringLiteral("(document)"),
                 parse.errorString() + QStringLiteral(" at offset ") + QString::number(parse.offset));
        return doc;
    }
};

// ---- the breakdown

QJsonArray breakdown_array(const Breakdown& breakdown)
{
    QJsonArray out;
    for (const BreakdownEntry& e : breakdown) {
        // All six keys are written whatever the kind, because `read_breakdown` asks for all six
        // without looking at the kind.
        out.append(QJsonObject{
            {QStringLiteral("category"), e.category},
            {QStringLiteral("kind"), name_of(ENTRY_KINDS, e.kind)},
            {QStringLiteral("points"), e.points},
            {QStringLiteral("maximum"), e.maximum},
            {QStringLiteral("deduction"), e.deduction},
            {QStringLiteral("comment"), e.comment},
        });
    }
    return out;
}

// Is handed the list rather than its parent, since a breakdown stored on its own is the top level
// and has no key to be looked up by. `where` serves only for the paths in messages.
Breakdown read_breakdown(Reader& r, const QJsonArray& list, const QString& where)
{
    Breakdown out;
    out.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString at = Reader::index(where, i);
        const QJsonObject o = r.object(list.at(i), at);
        BreakdownEntry e;
        e.category = r.text(o, at, QLatin1String("category"));
        e.kind = r.choice(o, at, QLatin1String("kind"), ENTRY_KINDS);
        e.points = r.integer(o, at, QLatin1String("points"));
        e.maximum = r.integer(o, at, QLatin1String("maximum"));
        e.deduction = r.integer(o, at, QLatin1String("deduction"));
        e.comment = r.text(o, at, QLatin1String("comment"));
        out.append(e);
    }
    return out;
}

// ---- the evidence

QJsonArray texts_array(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

QJsonArray groups_array(const QVector<EvidenceGroup>& groups)
{
    // Each group carries its places as a nested list. The order of groups and places is kept both
    // ways, as JSON arrays are ordered.
    QJsonArray out;
    for (const EvidenceGroup& g : groups) {
        QJsonArray places;
        for (const EvidencePlace& p : g.places)
            places.append(
                QJsonObject{{QStringLiteral("paragraph"), p.paragraph}, {QStringLiteral("opening"), p.opening}});
        out.append(QJsonObject{
            {QStringLiteral("shown"), g.shown},
            {QStringLiteral("source"), name_of(SOURCES, g.source)},
            {QStringLiteral("style_name"), g.style_name},
            {QStringLiteral("theme"), name_of(THEMES, g.theme)},
            {QStringLiteral("count"), double(g.count)},
            {QStringLiteral("paragraphs"), double(g.paragraphs)},
            {QStringLiteral("places"), places},
            {QStringLiteral("others"), g.others},
        });
    }
    return out;
}

// Looks the list up under `name` itself, because evidence holds four lists of this shape that
// differ only in their key.
QVector<EvidenceGroup> read_groups(Reader& r, const QJsonObject& parent, const QString& where, QLatin1String name)
{
    const QJsonArray list = r.array(parent, where, name);
    const QString base = Reader::key(where, name);
    QVector<EvidenceGroup> out;
    out.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString at = Reader::index(base, i);
        const QJsonObject o = r.object(list.at(i), at);
        EvidenceGroup g;
        g.shown = r.text(o, at, QLatin1String("shown"));
        g.source = r.choice(o, at, QLatin1String("source"), SOURCES);
        g.style_name = r.text(o, at, QLatin1String("style_name"));
        g.theme = r.choice(o, at, QLatin1String("theme"), THEMES);
        g.count = r.count(o, at, QLatin1String("count"));
        g.paragraphs = r.count(o, at, QLatin1String("paragraphs"));
        const QJsonArray places = r.array(o, at, QLatin1String("places"));
        const QString places_at = Reader::key(at, QLatin1String("places"));
        for (int k = 0; k < places.size(); ++k) {
            const QString place_at = Reader::index(places_at, k);
            const QJsonObject p = r.object(places.at(k), place_at);
            // The two values fill the place by position, so their order must follow that of its
            // members. A braced list is evaluated from left to right, so a problem with
            // "paragraph" is reported before one with "opening".
            g.places.append(
                {r.integer(p, place_at, QLatin1String("paragraph")), r.text(p, place_at, QLatin1String("opening"))});
        }
        g.others = r.boolean(o, at, QLatin1String("others"));
        out.append(g);
    }
    return out;
}

QJsonObject evidence_object(const Evidence& e)
{
    QJsonArray words_per_page;
    for (const int words : e.words_per_page)
        words_per_page.append(words);
    // Evidence without a scheme is written as an explicit null. Leaving the key out would make the
    // text unreadable, as the reader requires it.
    QJsonValue scheme = QJsonValue::Null;
    // The scheme's own writer gives text; parsing it again nests it as an object instead of a
    // quoted string inside the JSON.
    if (e.scheme)
        scheme = QJsonDocument::fromJson(scheme_json(*e.scheme)).object();
    return QJsonObject{
        {QStringLiteral("kind"), name_of(EVIDENCE_KINDS, e.kind)},
        {QStringLiteral("paragraphs"), double(e.paragraphs)},
        {QStringLiteral("runs"), double(e.runs)},
        {QStringLiteral("font_name_misses"), groups_array(e.font_name_misses)},
        {QStringLiteral("font_size_misses"), groups_array(e.font_size_misses)},
        {QStringLiteral("spacing_misses"), groups_array(e.spacing_misses)},
        {QStringLiteral("list_items"), groups_array(e.list_items)},
        {QStringLiteral("list_item_count"), double(e.list_item_count)},
        {QStringLiteral("words"), e.words},
        {QStringLiteral("keywords_found"), texts_array(e.keywords_found)},
        {QStringLiteral("keywords_missing"), texts_array(e.keywords_missing)},
        {QStringLiteral("keywords_found_count"), e.keywords_found_count},
        {QStringLiteral("keywords_missing_count"), e.keywords_missing_count},
        {QStringLiteral("p_font"), e.p_font},
        {QStringLiteral("p_size"), e.p_size},
        {QStringLiteral("p_spacing"), e.p_spacing},
        {QStringLiteral("pages"), e.pages},
        {QStringLiteral("words_per_page"), words_per_page},
        {QStringLiteral("reason"), e.reason},
        {QStringLiteral("scheme"), scheme},
    };
}

// Fills the evidence key by key in the order `evidence_object` writes them, which also decides
// which of several problems is reported.
Evidence read_evidence(Reader& r, const QJsonObject& o, const QString& where)
{
    Evidence e;
    e.kind = r.choice(o, where, QLatin1String("kind"), EVIDENCE_KINDS);
    e.paragraphs = r.count(o, where, QLatin1String("paragraphs"));
    e.runs = r.count(o, where, QLatin1String("runs"));
    e.font_name_misses = read_groups(r, o, where, QLatin1String("font_name_misses"));
    e.font_size_misses = read_groups(r, o, where, QLatin1String("font_size_misses"));
    e.spacing_misses = read_groups(r, o, where, QLatin1String("spacing_misses"));
    e.list_items = read_groups(r, o, where, QLatin1String("list_items"));
    e.list_item_count = r.count(o, where, QLatin1String("list_item_count"));
    e.words = r.integer(o, where, QLatin1String("words"));
    e.keywords_found = r.texts(o, where, QLatin1String("keywords_found"));
    e.keywords_missing = r.texts(o, where, QLatin1String("keywords_missing"));
    e.keywords_found_count = r.integer(o, where, QLatin1String("keywords_found_count"));
    e.keywords_missing_count = r.integer(o, where, QLatin1String("keywords_missing_count"));
    e.p_font = r.number(o, where, QLatin1String("p_font"));
    e.p_size = r.number(o, where, QLatin1String("p_size"));
    e.p_spacing = r.number(o, where, QLatin1String("p_spacing"));
    e.pages = r.integer(o, where, QLatin1String("pages"));
    const QJsonArray pages = r.array(o, where, QLatin1String("words_per_page"));
    const QString pages_at = Reader::key(where, QLatin1String("words_per_page"));
    // Word counts may not be negative: a -1 for the second page is reported as
    // "evidence.words_per_page[1]: out of range" when the evidence is read on its own.
    for (int i = 0; i < pages.size(); ++i)
        e.words_per_page.append(
            int(r.whole(pages.at(i), Reader::index(pages_at, i), 0, std::numeric_limits<int>::max())));
    e.reason = r.text(o, where, QLatin1String("reason"));
    const QJsonValue scheme = r.value(o, where, QLatin1String("scheme"));
    const QString scheme_at = Reader::key(where, QLatin1String("scheme"));
    // Turned back into text so that `read_scheme` stays the one place that knows a scheme's
    // layout. Its error is put behind the path of the scheme in this document.
    if (scheme.isObject()) {
        const SchemeRead read = read_scheme(compact(scheme.toObject()));
        if (read.scheme)
            e.scheme = std::make_shared<const MarkingScheme>(*read.scheme);
        else
            r.fail(scheme_at, read.error);
    } else if (!scheme.isNull() && !scheme.isUndefined()) {
        // A missing key does not reach this: it arrives as null and has been recorded already.
        // What does is a string, a number, a list or a truth value.
        r.fail(scheme_at, QStringLiteral("neither null nor a scheme"));
    }
    return e;
}

// ---- the input

// The instant in milliseconds since the epoch, with how it is told: local time, UTC, an offset or
// a time zone. "text" is for a person reading the file; the reader goes by the others.
QJsonValue time_value(const QDateTime& time)
{
    // An invalid time becomes null, and `read_time` turns null back into an invalid time, so "not
    // known" survives the round trip.
    if (!time.isValid())
        return QJsonValue::Null;
    QJsonObject o{
        {QStringLiteral("msecs"), double(time.toMSecsSinceEpoch())},
        {QStringLiteral("kind"), name_of(TIME_KINDS, time.timeSpec())},
        {QStringLiteral("text"), time.toString(Qt::ISODateWithMs)},
    };
    // Written in seconds, and only for this kind: +01:00 is 3600. `read_time` asks for the key
    // only after reading the kind "offset".
    if (time.timeSpec() == Qt::OffsetFromUTC)
        o.insert(QStringLiteral("offset"), time.offsetFromUtc());
    if (time.timeSpec() == Qt::TimeZone)
        o.insert(QStringLiteral("zone"), QString::fromUtf8(time.timeZone().id()));
    return o;
}

QDateTime read_time(Reader& r, const QJsonObject& parent, const QString& where, QLatin1String name)
{
    const QJsonValue v = r.value(parent, where, name);
    // Also taken when the key is missing, which `value` has already recorded as a problem.
    if (v.isNull() || v.isUndefined())
        return QDateTime();
    const QString at = Reader::key(where, name);
    const QJsonObject o = r.object(v, at);
    const qint64 msecs = r.count(o, at, QLatin1String("msecs"));
    // If the kind cannot be read, `choice` gives the first row, local time; the date made from it
    // is dropped by `finish`.
    switch (r.choice(o, at, QLatin1String("kind"), TIME_KINDS)) {
    case Qt::LocalTime:
        // The instant is what is kept, not the clock time: read on a machine in another time zone,
        // it shows another hour than the stored "text".
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    case Qt::UTC:
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    case Qt::OffsetFromUTC:
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, r.integer(o, at, QLatin1String("offset")));
    case Qt::TimeZone: {
        const QString id = r.text(o, at, QLatin1String("zone"));
        const QTimeZone zone(id.toUtf8());
        // A zone is stored by its identifier, which the machine reading it has to know too. An
        // unknown one is a problem rather than a silent change to another zone.
        if (!zone.isValid()) {
            r.fail(Reader::key(at, QLatin1String("zone")),
                   QStringLiteral("unknown time zone \"") + id + QLatin1Char('"'));
            return QDateTime();
        }
        return QDateTime::fromMSecsSinceEpoch(msecs, zone);
    }
    }
    // Not reached: `choice` returns only values from TIME_KINDS, and each of them has a case
    // above.
    return QDateTime();
}

// Written in full whatever the kind, with empty strings and false where a field does not apply,
// because `read_origin` requires every key.
QJsonObject origin_object(const SubmissionOrigin& o)
{
    return QJsonObject{
        {QStringLiteral("kind"), name_of(LMS_KINDS, o.kind)},
        {QStringLiteral("participant_id"), o.participant_id},
        {QStringLiteral("default_group"), o.default_group},
        {QStringLiteral("user_id"), o.user_id},
        {QStringLiteral("anonymous_id"), o.anonymous_id},
        {QStringLiteral("attachment_id"), o.attachment_id},
        {QStringLiteral("name"), o.name},
        {QStringLiteral("original_name"), o.original_name},
        {QStringLiteral("late"), o.late},
        {QStringLiteral("download_prefix"), o.download_prefix},
        {QStringLiteral("entry_name"), o.entry_name},
    };
}

SubmissionOrigin read_origin(Reader& r, const QJsonObject& o, const QString& where)
{
    SubmissionOrigin origin;
    origin.kind = r.choice(o, where, QLatin1String("kind"), LMS_KINDS);
    origin.participant_id = r.text(o, where, QLatin1String("participant_id"));
    origin.default_group = r.boolean(o, where, QLatin1String("default_group"));
    origin.user_id = r.text(o, where, QLatin1String("user_id"));
    origin.anonymous_id = r.text(o, where, QLatin1String("anonymous_id"));
    origin.attachment_id = r.text(o, where, QLatin1String("attachment_id"));
    origin.name = r.text(o, where, QLatin1String("name"));
    origin.original_name = r.text(o, where, QLatin1String("original_name"));
    origin.late = r.boolean(o, where, QLatin1String("late"));
    origin.download_prefix = r.text(o, where, QLatin1String("download_prefix"));
    origin.entry_name = r.text(o, where, QLatin1String("entry_name"));
    return origin;
}

// "chosen" is left out here because its place differs: `input_to_json` adds it among the input's
// own keys, `marked_submission_to_json` puts it beside "input".
QJsonObject input_object(const SubmissionInput& input)
{
    return QJsonObject{
        {QStringLiteral("path"), input.path},
        {QStringLiteral("given"), input.given},
        {QStringLiteral("student"), input.student},
        {QStringLiteral("display"), input.display},
        {QStringLiteral("file_name"), input.file_name},
        {QStringLiteral("zip"), input.zip},
        {QStringLiteral("origin"), origin_object(input.origin)},
        {QStringLiteral("submitted"), time_value(input.submitted)},
    };
}

SubmissionInput read_input(Reader& r, const QJsonObject& o, const QString& where)
{
    SubmissionInput input;
    input.path = r.text(o, where, QLatin1String("path"));
    input.given = r.text(o, where, QLatin1String("given"));
    input.student = r.text(o, where, QLatin1String("student"));
    input.display = r.text(o, where, QLatin1String("display"));
    input.file_name = r.text(o, where, QLatin1String("file_name"));
    input.zip = r.text(o, where, QLatin1String("zip"));
    // The path given to `read_origin` must name the same key as the lookup, or messages would
    // point to the wrong place.
    input.origin =
        read_origin(r, r.object(o, where, QLatin1String("origin")), Reader::key(where, QLatin1String("origin")));
    input.submitted = read_time(r, o, where, QLatin1String("submitted"));
    return input;
}

// The value is handed over only when nothing went wrong, so the defaults that stood in for
// unreadable fields never reach a caller; otherwise only the first problem is.
template <typename T>
JsonRead<T> finish(const Reader& r, T value)
{
    JsonRead<T> read;
    if (r.ok())
        read.value = std::move(value);
    else
        read.error = r.error;
    return read;
}

}  // namespace

QString outcome_name(GradingResult::Outcome outcome)
{
    return name_of(OUTCOMES, outcome);
}

// Uses the same table as the stored results, so a name from `outcome_name` finds its way back; any
// other gives nullopt without a message.
std::optional<GradingResult::Outcome> outcome_from_name(const QString& name)
{
    return value_of(OUTCOMES, name);
}

QByteArray breakdown_to_json(const Breakdown& breakdown)
{
    return compact(breakdown_array(breakdown));
}

JsonRead<Breakdown> breakdown_from_json(const QByteArray& json)
{
    Reader r;
    const QJsonDocument doc = r.document(json);
    // Needed for correctness: array() of an object is an empty list, so without this check {}
    // would be read as a valid breakdown with no entries. "[]" is one.
    if (r.ok() && !doc.isArray())
        r.fail(QStringLiteral("(document)"), QStringLiteral("not a list"));
    const Breakdown breakdown = read_breakdown(r, doc.array(), QStringLiteral("breakdown"));
    return finish(r, breakdown);
}

QByteArray evidence_to_json(const Evidence& evidence)
{
    return compact(evidence_object(evidence));
}

JsonRead<Evidence> evidence_from_json(const QByteArray& json)
{
    Reader r;
    const QJsonDocument doc = r.document(json);
    // Without this a list would still be refused, but as "evidence.kind: missing"; checked first,
    // the message says what is really wrong.
    if (r.ok() && !doc.isObject())
        r.fail(QStringLiteral("(document)"), QStringLiteral("not an object"));
    const Evidence evidence = read_evidence(r, doc.object(), QStringLiteral("evidence"));
    return finish(r, evidence);
}

QByteArray input_to_json(const SubmissionInput& input, bool chosen)
{
    QJsonObject o = input_object(input);
    o.insert(QStringLiteral("chosen"), chosen);
    return compact(o);
}

JsonRead<StoredInput> input_from_json(const QByteArray& json)
{
    Reader r;
    const QJsonDocument doc = r.document(json);
    if (r.ok() && !doc.isObject())
        r.fail(QStringLiteral("(document)"), QStringLiteral("not an object"));
    StoredInput stored;
    stored.input = read_input(r, doc.object(), QStringLiteral("input"));
    // Read from the same object as the input, where `input_to_json` put it; "input" in the path is
    // only a label, as this text has no such key.
    stored.chosen = r.boolean(doc.object(), QStringLiteral("input"), QLatin1String("chosen"));
    return finish(r, stored);
}

// Only the input, the choice and the result are written. The review and the file digest that a
// marked submission also carries are not part of this text, and `marked_submission_from_json`
// leaves them as constructed.
QByteArray marked_submission_to_json(const MarkedSubmission& marked)
{
    const GradingResult& result = marked.result;
    const QJsonObject result_object{
        {QStringLiteral("outcome"), outcome_name(result.outcome)},
        {QStringLiteral("grade"), result.grade},
        {QStringLiteral("feedback"), result.feedback},
        {QStringLiteral("course_code"), result.course_code},
        {QStringLiteral("breakdown"), breakdown_array(result.breakdown)},
        {QStringLiteral("evidence"), evidence_object(result.evidence)},
    };
    return compact(QJsonObject{
        {QStringLiteral("input"), input_object(marked.input)},
        {QStringLiteral("chosen"), marked.chosen},
        {QStringLiteral("result"), result_object},
    });
}

JsonRead<MarkedSubmission> marked_submission_from_json(const QByteArray& json)
{
    Reader r;
    const QJsonDocument doc = r.document(json);
    if (r.ok() && !doc.isObject())
        r.fail(QStringLiteral("(document)"), QStringLiteral("not an object"));
    const QJsonObject top = doc.object();
    MarkedSubmission marked;
    marked.input = read_input(r, r.object(top, QString(), QLatin1String("input")), QStringLiteral("input"));
    // The empty path marks a top-level key, so a problem is reported as "chosen: missing", not
    // "input.chosen".
    marked.chosen = r.boolean(top, QString(), QLatin1String("chosen"));
    const QString at = QStringLiteral("result");
    const QJsonObject o = r.object(top, QString(), QLatin1String("result"));
    // A reference, so the fields read below land in `marked`, which is what `finish` hands over.
    GradingResult& result = marked.result;
    result.outcome = r.choice(o, at, QLatin1String("outcome"), OUTCOMES);
    result.grade = r.integer(o, at, QLatin1String("grade"));
    result.feedback = r.text(o, at, QLatin1String("feedback"));
    result.course_code = r.text(o, at, QLatin1String("course_code"));
    result.breakdown =
        read_breakdown(r, r.array(o, at, QLatin1String("breakdown")), Reader::key(at, QLatin1String("breakdown")));
    result.evidence =
        read_evidence(r, r.object(o, at, QLatin1String("evidence")), Reader::key(at, QLatin1String("evidence")));
    return finish(r, marked);
}
