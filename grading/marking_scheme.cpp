#include "grading/marking_scheme.h"

#include "text/words.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <cmath>

namespace {

// A value as the comments write it: 12, 1.5, 11.5.
QString number_text(double value)
{
    return QString::number(value, 'g', 15);
}

QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" or "));
}

}  // namespace

bool operator==(const MarkingScheme& a, const MarkingScheme& b)
{
    auto same_lists = [](const std::optional<MarkingScheme::Lists>& x, const std::optional<MarkingScheme::Lists>& y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->above_share == y->above_share && x->deduction == y->deduction));
    };
    auto same_cap = [](const std::optional<MarkingScheme::Cap>& x, const std::optional<MarkingScheme::Cap>& y) {
        return x.has_value() == y.has_value() &&
               (!x || (x->perfect_above_share == y->perfect_above_share && x->cap == y->cap));
    };
    return a.name == b.name && a.judge == b.judge && a.typeface.points == b.typeface.points &&
           a.typeface.accepted == b.typeface.accepted && a.size.points == b.size.points &&
           a.size.accepted_pt == b.size.accepted_pt && a.spacing.points == b.spacing.points &&
           a.spacing.accepted == b.spacing.accepted && a.pass_share == b.pass_share &&
           a.length.points == b.length.points && a.length.min_words == b.length.min_words &&
           a.length.max_words == b.length.max_words &&
           a.length.over_penalty_per_10_percent == b.length.over_penalty_per_10_percent &&
           a.content.points == b.content.points && a.content.keywords == b.content.keywords &&
           a.content.no_keywords_share == b.content.no_keywords_share && same_lists(a.lists, b.lists) &&
           same_cap(a.cap, b.cap) && a.pdf.words_per_point == b.pdf.words_per_point && a.pdf.cap == b.pdf.cap;
}

MarkingScheme default_scheme()
{
    return MarkingScheme();
}

QStringList rubric_keywords(const QString& rubric)
{
    return split_words(rubric.toLower());
}

MarkingScheme default_scheme_with_rubric(const QString& rubric)
{
    MarkingScheme scheme;
    scheme.content.keywords = rubric_keywords(rubric);
    return scheme;
}

bool marks_as_default(const MarkingScheme& scheme)
{
    MarkingScheme same = scheme;
    const MarkingScheme standard;
    same.name = standard.name;
    same.content.keywords.clear();
    return same == standard;
}

QString accepted_typefaces_text(const MarkingScheme& scheme)
{
    return joined(scheme.typeface.accepted);
}

QString accepted_sizes_text(const MarkingScheme& scheme)
{
    QStringList sizes;
    for (const double size : scheme.size.accepted_pt)
        sizes.append(number_text(size) + QStringLiteral("pt"));
    return joined(sizes);
}

QString accepted_spacings_text(const MarkingScheme& scheme)
{
    QStringList spacings;
    for (const double spacing : scheme.spacing.accepted)
        spacings.append(number_text(spacing));
    const bool one_line = scheme.spacing.accepted.size() == 1 && scheme.spacing.accepted.first() == 1.0;
    return joined(spacings) + (one_line ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

namespace {

constexpr int MAX_POINTS = 100;

bool is_share(double value)
{
    return value >= 0.0 && value <= 1.0;
}

bool is_half_points(double size)
{
    return size > 0.0 && size <= 1638.0 && std::floor(size * 2.0) == size * 2.0;
}

QString points_problem(const QString& key, int points)
{
    if (points < 0 || points > MAX_POINTS)
        return key + QStringLiteral(": ") + QString::number(points) + QStringLiteral(" is not between 0 and 100");
    return QString();
}

QString share_problem(const QString& key, double share)
{
    if (!is_share(share))
        return key + QStringLiteral(": ") + number_text(share) + QStringLiteral(" is not a share between 0 and 1");
    return QString();
}

}  // namespace

QString scheme_problem(const MarkingScheme& scheme)
{
    if (scheme.name.trimmed().isEmpty())
        return QStringLiteral("name: the scheme has no name");
    // The name is printed on receipts and in one-line lists.
    for (const QChar c : scheme.name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("name: the name has a line break or another control character");
    }
    const struct {
        const char* key;
        int points;
    } criteria[] = {{"typeface.points", scheme.typeface.points},
                    {"size.points", scheme.size.points},
                    {"spacing.points", scheme.spacing.points},
                    {"length.points", scheme.length.points},
                    {"content.points", scheme.content.points}};
    int total = 0;
    for (const auto& criterion : criteria) {
        const QString problem = points_problem(QLatin1String(criterion.key), criterion.points);
        if (!problem.isEmpty())
            return problem;
        total += criterion.points;
    }
    if (total != MAX_POINTS)
        return QStringLiteral("points: the five criteria give ") + QString::number(total) + QStringLiteral(", not 100");

    if (scheme.typeface.accepted.isEmpty())
        return QStringLiteral("typeface.accepted: the list is empty");
    for (const QString& typeface : scheme.typeface.accepted) {
        if (typeface.trimmed().isEmpty())
            return QStringLiteral("typeface.accepted: a typeface has no name");
    }
    if (scheme.size.accepted_pt.isEmpty())
        return QStringLiteral("size.accepted_pt: the list is empty");
    for (const double size : scheme.size.accepted_pt) {
        if (!is_half_points(size))
            return QStringLiteral("size.accepted_pt: ") + number_text(size) +
                   QStringLiteral(" is not a size in points (a positive number in halves, such as 11 or 11.5)");
    }
    if (scheme.spacing.accepted.isEmpty())
        return QStringLiteral("spacing.accepted: the list is empty");
    for (const double spacing : scheme.spacing.accepted) {
        if (!(spacing > 0.0 && spacing <= 10.0))
            return QStringLiteral("spacing.accepted: ") + number_text(spacing) +
                   QStringLiteral(" is not a line spacing (a multiple of single, above 0 and at most 10)");
    }
    if (const QString problem = share_problem(QStringLiteral("pass_share"), scheme.pass_share); !problem.isEmpty())
        return problem;

    if (scheme.length.min_words < 1)
        return QStringLiteral("length.min_words: ") + QString::number(scheme.length.min_words) +
               QStringLiteral(" is not a number of words (at least 1)");
    if (scheme.length.max_words && *scheme.length.max_words < scheme.length.min_words)
        return QStringLiteral("length.max_words: ") + QString::number(*scheme.length.max_words) +
               QStringLiteral(" is below min_words (") + QString::number(scheme.length.min_words) + QStringLiteral(")");
    if (const int penalty = scheme.length.over_penalty_per_10_percent; penalty < 0 || penalty > MAX_POINTS)
        return QStringLiteral("length.over_penalty_per_10_percent: ") + QString::number(penalty) +
               QStringLiteral(" is not between 0 and 100");

    for (const QString& keyword : scheme.content.keywords) {
        if (keyword.trimmed().isEmpty())
            return QStringLiteral("content.keywords: a keyword is empty");
    }
    if (const QString problem =
            share_problem(QStringLiteral("content.no_keywords_share"), scheme.content.no_keywords_share);
        !problem.isEmpty())
        return problem;

    if (scheme.lists) {
        if (const QString problem = share_problem(QStringLiteral("lists.above_share"), scheme.lists->above_share);
            !problem.isEmpty())
            return problem;
        if (const QString problem = points_problem(QStringLiteral("lists.deduction"), scheme.lists->deduction);
            !problem.isEmpty())
            return problem;
    }
    if (scheme.cap) {
        if (const QString problem =
                share_problem(QStringLiteral("cap.perfect_above_share"), scheme.cap->perfect_above_share);
            !problem.isEmpty())
            return problem;
        if (const QString problem = points_problem(QStringLiteral("cap.cap"), scheme.cap->cap); !problem.isEmpty())
            return problem;
    }
    if (scheme.pdf.words_per_point < 1)
        return QStringLiteral("pdf.words_per_point: ") + QString::number(scheme.pdf.words_per_point) +
               QStringLiteral(" is not a number of words (at least 1)");
    if (const QString problem = points_problem(QStringLiteral("pdf.cap"), scheme.pdf.cap); !problem.isEmpty())
        return problem;
    return QString();
}

namespace {

// Reading stops at the first problem; `SchemeProblem` carries it out of the nested reads.
struct SchemeProblem {
    QString text;
};

[[noreturn]] void refuse(const QString& key, const QString& problem)
{
    throw SchemeProblem{key + QStringLiteral(": ") + problem};
}

QString type_name(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// One object of the document: every key read must be there with its type, and no other key may be.
class ObjectReader
{
public:
    ObjectReader(const QJsonObject& object, const QString& path)
        : object_(object)
        , path_(path)
    {
    }

    QJsonValue take(const char* name)
    {
        const QString key = QLatin1String(name);
        const auto found = object_.constFind(key);
        if (found == object_.constEnd())
            refuse(full(key), QStringLiteral("missing"));
        seen_.append(key);
        return found.value();
    }

    QString text(const char* name)
    {
        const QJsonValue value = take(name);
        if (!value.isString())
            wrong(name, value, QStringLiteral("text"));
        return value.toString();
    }

    double number(const char* name)
    {
        const QJsonValue value = take(name);
        if (!value.isDouble())
            wrong(name, value, QStringLiteral("a number"));
        return value.toDouble();
    }

    int whole(const char* name) { return whole_of(take(name), full(QLatin1String(name))); }

    std::optional<int> whole_or_null(const char* name)
    {
        const QJsonValue value = take(name);
        if (value.isNull())
            return std::nullopt;
        return whole_of(value, full(QLatin1String(name)), QStringLiteral("a whole number or null"));
    }

    QJsonArray list(const char* name)
    {
        const QJsonValue value = take(name);
        if (!value.isArray())
            wrong(name, value, QStringLiteral("a list"));
        return value.toArray();
    }

    QStringList texts(const char* name)
    {
        QStringList texts;
        for (const QJsonValue& item : list(name)) {
            if (!item.isString())
                refuse(full(QLatin1String(name)), QStringLiteral("expected a list of texts, found ") + type_name(item));
            texts.append(item.toString());
        }
        return texts;
    }

    QVector<double> numbers(const char* name)
    {
        QVector<double> numbers;
        for (const QJsonValue& item : list(name)) {
            if (!item.isDouble())
                refuse(full(QLatin1String(name)),
                       QStringLiteral("expected a list of numbers, found ") + type_name(item));
            numbers.append(item.toDouble());
        }
        return numbers;
    }

    // An object, or nullopt for null when `nullable`.
    std::optional<ObjectReader> object(const char* name, bool nullable = false)
    {
        const QJsonValue value = take(name);
        if (nullable && value.isNull())
            return std::nullopt;
        if (!value.isObject())
            wrong(name, value, nullable ? QStringLiteral("an object or null") : QStringLiteral("an object"));
        return ObjectReader(value.toObject(), full(QLatin1String(name)));
    }

    // Every key of the object has been read.
    void done() const
    {
        for (auto it = object_.constBegin(); it != object_.constEnd(); ++it) {
            if (!seen_.contains(it.key()))
                refuse(full(it.key()), QStringLiteral("unknown key"));
        }
    }

private:
    QString full(const QString& key) const { return path_.isEmpty() ? key : path_ + QLatin1Char('.') + key; }

    [[noreturn]] void wrong(const char* name, const QJsonValue& value, const QString& expected) const
    {
        refuse(full(QLatin1String(name)),
               QStringLiteral("expected ") + expected + QStringLiteral(", found ") + type_name(value));
    }

    static int whole_of(const QJsonValue& value, const QString& key,
                        const QString& expected = QStringLiteral("a whole number"))
    {
        if (!value.isDouble())
            refuse(key, QStringLiteral("expected ") + expected + QStringLiteral(", found ") + type_name(value));
        const double number = value.toDouble();
        if (std::floor(number) != number || std::abs(number) > 1e9)
            refuse(key, QStringLiteral("expected ") + expected + QStringLiteral(", found ") + number_text(number));
        return static_cast<int>(number);
    }

    QJsonObject object_;
    QString path_;
    QStringList seen_;
};

MarkingScheme scheme_of(const QJsonObject& document)
{
    ObjectReader top(document, QString());
    if (const QString format = top.text("format"); format != MARKING_SCHEME_FORMAT)
        refuse(QStringLiteral("format"), QStringLiteral("\"") + format + QStringLiteral("\" is not \"") +
                                             MARKING_SCHEME_FORMAT + QStringLiteral("\""));
    const int version = top.whole("version");
    if (version > MARKING_SCHEME_VERSION)
        refuse(QStringLiteral("version"), QStringLiteral("version ") + QString::number(version) +
                                              QStringLiteral(" is newer than this program reads (version ") +
                                              QString::number(MARKING_SCHEME_VERSION) + QStringLiteral(")"));
    if (version < 1)
        refuse(QStringLiteral("version"), QString::number(version) + QStringLiteral(" is not a version"));

    MarkingScheme scheme;
    scheme.name = top.text("name");
    const QString judge = top.text("judge");
    if (judge == QLatin1String("own"))
        scheme.judge = MarkingScheme::Judge::Own;
    else if (judge == QLatin1String("seen"))
        scheme.judge = MarkingScheme::Judge::Seen;
    else
        refuse(QStringLiteral("judge"),
               QStringLiteral("\"") + judge + QStringLiteral("\" is neither \"own\" nor \"seen\""));

    {
        ObjectReader typeface = *top.object("typeface");
        scheme.typeface.points = typeface.whole("points");
        scheme.typeface.accepted = typeface.texts("accepted");
        typeface.done();
    }
    {
        ObjectReader size = *top.object("size");
        scheme.size.points = size.whole("points");
        scheme.size.accepted_pt = size.numbers("accepted_pt");
        size.done();
    }
    {
        ObjectReader spacing = *top.object("spacing");
        scheme.spacing.points = spacing.whole("points");
        scheme.spacing.accepted = spacing.numbers("accepted");
        spacing.done();
    }
    scheme.pass_share = top.number("pass_share");
    {
        ObjectReader length = *top.object("length");
        scheme.length.points = length.whole("points");
        scheme.length.min_words = length.whole("min_words");
        scheme.length.max_words = length.whole_or_null("max_words");
        scheme.length.over_penalty_per_10_percent = length.whole("over_penalty_per_10_percent");
        length.done();
    }
    {
        ObjectReader content = *top.object("content");
        scheme.content.points = content.whole("points");
        // Matched against the lower-cased text, as the rubric's words always were.
        scheme.content.keywords.clear();
        for (const QString& keyword : content.texts("keywords"))
            scheme.content.keywords.append(keyword.toLower());
        scheme.content.no_keywords_share = content.number("no_keywords_share");
        content.done();
    }
    if (std::optional<ObjectReader> lists = top.object("lists", true)) {
        scheme.lists = MarkingScheme::Lists{lists->number("above_share"), lists->whole("deduction")};
        lists->done();
    } else {
        scheme.lists.reset();
    }
    if (std::optional<ObjectReader> cap = top.object("cap", true)) {
        scheme.cap = MarkingScheme::Cap{cap->number("perfect_above_share"), cap->whole("cap")};
        cap->done();
    } else {
        scheme.cap.reset();
    }
    {
        ObjectReader pdf = *top.object("pdf");
        scheme.pdf.words_per_point = pdf.whole("words_per_point");
        scheme.pdf.cap = pdf.whole("cap");
        pdf.done();
    }
    top.done();
    return scheme;
}

// The shortest text that reads back as `value`: 12, 1.5, 0.85.
QByteArray json_number(double value)
{
    for (int precision = 1; precision <= 17; ++precision) {
        const QByteArray text = QByteArray::number(value, 'g', precision);
        if (text.toDouble() == value)
            return text;
    }
    return QByteArray::number(value, 'g', 17);
}

QByteArray json_text(const QString& text)
{
    QByteArray out = "\"";
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '"') {
            out += "\\\"";
        } else if (u == '\\') {
            out += "\\\\";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u == '\r') {
            out += "\\r";
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else if (u < 0x20 || QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8: escaped, it reads back as it was.
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        } else {
            out += QString(text.at(i)).toUtf8();
        }
    }
    return out + '"';
}

QByteArray json_texts(const QStringList& texts)
{
    QByteArrayList items;
    for (const QString& text : texts)
        items.append(json_text(text));
    return '[' + items.join(", ") + ']';
}

QByteArray json_numbers(const QVector<double>& numbers)
{
    QByteArrayList items;
    for (const double number : numbers)
        items.append(json_number(number));
    return '[' + items.join(", ") + ']';
}

QByteArray json_whole(int value)
{
    return QByteArray::number(value);
}

// The first key that appears twice in one object of `json`, with its path ("cap.cap"); empty when
// none does. A scheme with a key twice is ambiguous, and Qt's parser would keep one silently (and,
// for objects, not free the other). Reads only as far as the text is well formed: past that,
// the parser reports the document's fault.
QString duplicate_key(const QByteArray& json)
{
    struct Level {
        bool object = false;
        bool expect_key = false;
        QString key;  // the key whose value is being read
        QSet<QString> keys;
    };
    QVector<Level> levels;
    auto path = [&](const QString& last) {
        QStringList parts;
        for (const Level& level : levels) {
            if (level.object && &level != &levels.last())
                parts.append(level.key);
        }
        parts.append(last);
        return parts.join(QLatin1Char('.'));
    };
    const int size = json.size();
    for (int i = 0; i < size; ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            levels.append({c == '{', c == '{', QString(), {}});
        } else if (c == '}' || c == ']') {
            if (levels.isEmpty())
                return QString();
            levels.removeLast();
        } else if (c == ',') {
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expect_key = true;
        } else if (c == '"') {
            // A string: decoded, for a key, as the parser will.
            QByteArray raw;
            int j = i + 1;
            for (; j < size && json.at(j) != '"'; ++j) {
                if (json.at(j) == '\\' && j + 1 < size)
                    raw.append(json.at(j++));
                raw.append(json.at(j));
            }
            if (j >= size)
                return QString();
            if (!levels.isEmpty() && levels.last().object && levels.last().expect_key) {
                const QJsonDocument decoded = QJsonDocument::fromJson("[\"" + raw + "\"]");
                const QString key = decoded.isArray() ? decoded.array().at(0).toString() : QString::fromUtf8(raw);
                Level& level = levels.last();
                if (level.keys.contains(key))
                    return path(key);
                level.keys.insert(key);
                level.key = key;
                level.expect_key = false;
            }
            i = j;
        }
    }
    return QString();
}

}  // namespace

SchemeRead read_scheme(const QByteArray& json)
{
    if (const QString key = duplicate_key(json); !key.isEmpty())
        return {std::nullopt, key + QStringLiteral(": the key is given twice")};
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return {std::nullopt, QStringLiteral("not a JSON document: ") + parse_error.errorString() +
                                  QStringLiteral(" at byte ") + QString::number(parse_error.offset)};
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("not a marking scheme: the document is not a JSON object")};
    try {
        MarkingScheme scheme = scheme_of(document.object());
        if (const QString problem = scheme_problem(scheme); !problem.isEmpty())
            return {std::nullopt, problem};
        return {std::move(scheme), QString()};
    } catch (const SchemeProblem& problem) {
        return {std::nullopt, problem.text};
    }
}

QByteArray scheme_json(const MarkingScheme& scheme)
{
    QByteArrayList lines;
    lines.append("  \"format\": " + json_text(MARKING_SCHEME_FORMAT));
    lines.append("  \"version\": " + json_whole(MARKING_SCHEME_VERSION));
    lines.append("  \"name\": " + json_text(scheme.name));
    lines.append(QByteArray("  \"judge\": ") + (scheme.judge == MarkingScheme::Judge::Seen ? "\"seen\"" : "\"own\""));
    lines.append("  \"typeface\": {\"points\": " + json_whole(scheme.typeface.points) +
                 ", \"accepted\": " + json_texts(scheme.typeface.accepted) + '}');
    lines.append("  \"size\": {\"points\": " + json_whole(scheme.size.points) +
                 ", \"accepted_pt\": " + json_numbers(scheme.size.accepted_pt) + '}');
    lines.append("  \"spacing\": {\"points\": " + json_whole(scheme.spacing.points) +
                 ", \"accepted\": " + json_numbers(scheme.spacing.accepted) + '}');
    lines.append("  \"pass_share\": " + json_number(scheme.pass_share));
    lines.append("  \"length\": {\"points\": " + json_whole(scheme.length.points) +
                 ", \"min_words\": " + json_whole(scheme.length.min_words) + ", \"max_words\": " +
                 (scheme.length.max_words ? json_whole(*scheme.length.max_words) : QByteArray("null")) +
                 ", \"over_penalty_per_10_percent\": " + json_whole(scheme.length.over_penalty_per_10_percent) + '}');
    lines.append("  \"content\": {\"points\": " + json_whole(scheme.content.points) +
                 ", \"keywords\": " + json_texts(scheme.content.keywords) +
                 ", \"no_keywords_share\": " + json_number(scheme.content.no_keywords_share) + '}');
    lines.append("  \"lists\": " + (scheme.lists ? "{\"above_share\": " + json_number(scheme.lists->above_share) +
                                                       ", \"deduction\": " + json_whole(scheme.lists->deduction) + '}'
                                                 : QByteArray("null")));
    lines.append("  \"cap\": " + (scheme.cap
                                      ? "{\"perfect_above_share\": " + json_number(scheme.cap->perfect_above_share) +
                                            ", \"cap\": " + json_whole(scheme.cap->cap) + '}'
                                      : QByteArray("null")));
    lines.append("  \"pdf\": {\"words_per_point\": " + json_whole(scheme.pdf.words_per_point) +
                 ", \"cap\": " + json_whole(scheme.pdf.cap) + '}');
    return "{\n" + lines.join(",\n") + "\n}\n";
}

QString scheme_sha256(const MarkingScheme& scheme)
{
    return QString::fromLatin1(QCryptographicHash::hash(scheme_json(scheme), QCryptographicHash::Sha256).toHex());
}
