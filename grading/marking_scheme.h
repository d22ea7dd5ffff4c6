#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The rules an assessment is marked by. The default, "Brinmoor standard", is the program's own
// fixed rules: it gives exactly the marks, texts and files the program has always given. A scheme
// is shared as a JSON document (scheme_json, read_scheme):
//   {"format": "brinmoor-marking-scheme", "version": 1, "name": "CS101 Essay 1", "judge": "own",
//    "typeface": {"points": 15, "accepted": ["Times New Roman"]},
//    "size": {"points": 15, "accepted_pt": [12]},
//    "spacing": {"points": 10, "accepted": [1.5]},
//    "pass_share": 0.85,
//    "length": {"points": 20, "min_words": 500, "max_words": null, "over_penalty_per_10_percent": 0},
//    "content": {"points": 40, "keywords": [], "no_keywords_share": 0.8},
//    "lists": {"above_share": 0.2, "deduction": 40},
//    "cap": {"perfect_above_share": 0.9, "cap": 80},
//    "pdf": {"words_per_point": 10, "cap": 75}}
struct MarkingScheme {
    // What typeface, size and spacing a run or paragraph is judged by: only what the text sets
    // itself (Own), or what a reader of the document sees (Seen: the run's own value, else its
    // character style, its paragraph style and those it is based on, the document defaults, the
    // theme).
    enum class Judge { Own, Seen };

    // A counted run passes when its typeface contains one of `accepted` (case-sensitive).
    struct Typeface {
        int points = 15;
        QStringList accepted{QStringLiteral("Times New Roman")};
    };
    // A counted run passes when its size is one of `accepted_pt` (points, in halves).
    struct Size {
        int points = 15;
        QVector<double> accepted_pt{12.0};
    };
    // A paragraph passes when its line spacing (a multiple of single) is one of `accepted`.
    struct Spacing {
        int points = 10;
        QVector<double> accepted{1.5};
    };
    // Below `min_words`: points × words / min_words, truncated. Above `max_words` (when set):
    // `over_penalty_per_10_percent` points off for each started 10 % of max_words over it, down to 0.
    struct Length {
        int points = 20;
        int min_words = 500;
        std::optional<int> max_words;
        int over_penalty_per_10_percent = 0;
    };
    // points × the share of `keywords` found (lower-cased substrings of the text); without keywords,
    // points × no_keywords_share.
    struct Content {
        int points = 40;
        QStringList keywords;
        double no_keywords_share = 0.8;
    };
    // More than `above_share` of the paragraphs as list items takes `deduction` off the total.
    struct Lists {
        double above_share = 0.2;
        int deduction = 40;
    };
    // A total above `cap` is capped there unless typeface, size and spacing each pass on more than
    // `perfect_above_share`.
    struct Cap {
        double perfect_above_share = 0.9;
        int cap = 80;
    };
    // A PDF is marked on its length alone: words / words_per_point, at most `cap`.
    struct Pdf {
        int words_per_point = 10;
        int cap = 75;
    };

    QString name = QStringLiteral("Brinmoor standard");
    Judge judge = Judge::Own;
    Typeface typeface;
    Size size;
    Spacing spacing;
    double pass_share = 0.85;  // a criterion earns its points when its share is greater
    Length length;
    Content content;
    std::optional<Lists> lists = Lists{};  // nullopt: the rule is off
    std::optional<Cap> cap = Cap{};        // nullopt: the rule is off
    Pdf pdf;

    friend bool operator==(const MarkingScheme& a, const MarkingScheme& b);
    friend bool operator!=(const MarkingScheme& a, const MarkingScheme& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(MarkingScheme)

inline const QString MARKING_SCHEME_FORMAT = QStringLiteral("brinmoor-marking-scheme");
constexpr int MARKING_SCHEME_VERSION = 1;

// The program's own rules, "Brinmoor standard", with no keywords.
MarkingScheme default_scheme();

// The keywords a lecturer typed (the dashboard's keyword box, the scheme dialog, --rubric): the
// lower-cased words of `rubric`, as the marks have always taken them.
QStringList rubric_keywords(const QString& rubric);

// The default scheme with rubric_keywords(rubric).
MarkingScheme default_scheme_with_rubric(const QString& rubric);

// Whether `scheme` marks as the default does, whatever its name and keywords: its outputs then
// stay exactly as they have always been.
bool marks_as_default(const MarkingScheme& scheme);

// The first problem that makes `scheme` unusable, naming the key ("typeface.accepted: the list is
// empty", "points: the five criteria give 95, not 100"); empty when it is valid.
QString scheme_problem(const MarkingScheme& scheme);

// A scheme read from its JSON document, or why not: an unknown key, a missing one, a wrong type,
// a value out of range, or any scheme_problem, each naming the key.
struct SchemeRead {
    std::optional<MarkingScheme> scheme;
    QString error;
};
SchemeRead read_scheme(const QByteArray& json);

// The scheme's canonical JSON document: the keys in the order above, numbers written shortest,
// UTF-8, two-space indentation, a final line feed. read_scheme(scheme_json(s)) gives s back.
QByteArray scheme_json(const MarkingScheme& scheme);

// The SHA-256 of scheme_json, in lower-case hex: which scheme a result was marked with.
QString scheme_sha256(const MarkingScheme& scheme);

// The presets the scheme dialog offers: "Brinmoor standard", "APA 7 student paper", "MLA 9".
QVector<MarkingScheme> scheme_presets();

// The scheme in plain words, one rule a line, for the dashboard and the receipt: "Typeface: Times
// New Roman (15 points)", "Length: at least 500 words (20 points)", "Lists: more than 20% of the
// paragraphs as a list costs 40 points", ...
QStringList scheme_in_words(const MarkingScheme& scheme);

// How the scheme writes a value in the comments of the marks: "Times New Roman", "Times New Roman
// or Arial"; "12pt", "11pt or 12pt"; "1.5 lines", "2 lines", "1 line".
QString accepted_typefaces_text(const MarkingScheme& scheme);
QString accepted_sizes_text(const MarkingScheme& scheme);
QString accepted_spacings_text(const MarkingScheme& scheme);
