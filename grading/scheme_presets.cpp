#include "grading/marking_scheme.h"

// The presets and the scheme in plain words.

namespace {

// The two style guides set typeface, size and spacing and nothing the other criteria judge, so
// their presets keep the program's own length, content, lists, cap and PDF rules and points; a
// lecturer who sets a length or keywords edits them in the scheme dialog.
//
// Both are judged as the reader sees the text: a student following either guide sets the font and
// the double spacing once, in the Normal style (as the guides' own templates do), and judging only
// what each run sets itself would fail exactly the papers that are formatted the recommended way.

// APA Publication Manual, 7th ed. (2020): §2.19 (font) allows, among others, 11-point Calibri,
// 11-point Arial, 10-point Lucida Sans Unicode, 12-point Times New Roman, 11-point Georgia and
// 10-point Computer Modern; §2.21 (line spacing) double-spaces the whole paper. Read on
// apastyle.apa.org ("Font", which names §2.19) and in a university library's summary of §2.21
// quoting p. 45. A scheme accepts typefaces and sizes independently, not as pairs, so the preset
// takes the union of each (any of the six faces at 10, 11 or 12 pt): it passes Arial at 10 pt,
// which the manual does not name. "Computer Modern" is the manual's name; a word processor may
// show it as "CMU Serif", which a lecturer can add.
MarkingScheme apa7_student_paper()
{
    MarkingScheme scheme;
    scheme.name = QStringLiteral("APA 7 student paper");
    scheme.judge = MarkingScheme::Judge::Seen;
    scheme.typeface.accepted = QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Georgia"),
                                           QStringLiteral("Computer Modern"), QStringLiteral("Calibri"),
                                           QStringLiteral("Arial"),           QStringLiteral("Lucida Sans Unicode")};
    scheme.size.accepted_pt = {10.0, 11.0, 12.0};
    scheme.spacing.accepted = {2.0};
    return scheme;
}

// MLA Handbook, 9th ed. (2021), ch. 1 ("Formatting Your Research Project", pp. 1-2), as the MLA
// Style Center's page on formatting papers (style.mla.org) gives it: any easily readable typeface
// whose italic contrasts clearly with its regular style ("Times New Roman is just one example"),
// between 11 and 13 points, and the whole paper double-spaced. The guide names no list of faces:
// the preset accepts Times New Roman and four widely installed faces that meet the rule (Georgia,
// Cambria, Calibri, Arial), which a lecturer can extend; the sizes are every half point from 11
// to 13.
MarkingScheme mla9()
{
    MarkingScheme scheme;
    scheme.name = QStringLiteral("MLA 9");
    scheme.judge = MarkingScheme::Judge::Seen;
    scheme.typeface.accepted =
        QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Georgia"), QStringLiteral("Cambria"),
                    QStringLiteral("Calibri"), QStringLiteral("Arial")};
    scheme.size.accepted_pt = {11.0, 11.5, 12.0, 12.5, 13.0};
    scheme.spacing.accepted = {2.0};
    return scheme;
}

// 1500 → "1,500", as the receipt writes numbers of words.
QString grouped(int value)
{
    QString digits = QString::number(value < 0 ? -qint64(value) : qint64(value));
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString points_text(int points)
{
    return QString::number(points) + (points == 1 ? QStringLiteral(" point") : QStringLiteral(" points"));
}

// "(15 points)" after a criterion.
QString worth(int points)
{
    return QStringLiteral(" (") + points_text(points) + QLatin1Char(')');
}

// 0.85 → "85%"; a share such as 0.07 is written 7%, not 7.000000000000001%.
QString percent_text(double share)
{
    return QString::number(share * 100.0, 'g', 12) + QLatin1Char('%');
}

QString length_text(const MarkingScheme::Length& length)
{
    if (!length.max_words)
        return QStringLiteral("at least ") + grouped(length.min_words) + QStringLiteral(" words");
    QString text =
        grouped(length.min_words) + QStringLiteral(" to ") + grouped(*length.max_words) + QStringLiteral(" words");
    if (length.over_penalty_per_10_percent > 0)
        text += QStringLiteral("; ") + points_text(length.over_penalty_per_10_percent) +
                QStringLiteral(" off per started 10% over");
    else
        text += QStringLiteral("; nothing off for more");
    return text;
}

QString content_text(const MarkingScheme::Content& content)
{
    const int count = content.keywords.size();
    if (count == 0)
        return QStringLiteral("the rubric's keywords") + worth(content.points) + QStringLiteral(", ") +
               percent_text(content.no_keywords_share) + QStringLiteral(" without keywords");
    const QString keywords =
        count == 1 ? QStringLiteral("the rubric's keyword")
                   : QStringLiteral("the rubric's ") + QString::number(count) + QStringLiteral(" keywords");
    return keywords + worth(content.points);
}

}  // namespace

QVector<MarkingScheme> scheme_presets()
{
    return {default_scheme(), apa7_student_paper(), mla9()};
}

QStringList scheme_in_words(const MarkingScheme& scheme)
{
    QStringList lines;
    lines.append(QStringLiteral("Typeface: ") + accepted_typefaces_text(scheme) + worth(scheme.typeface.points));
    lines.append(QStringLiteral("Size: ") + accepted_sizes_text(scheme) + worth(scheme.size.points));
    lines.append(QStringLiteral("Spacing: ") + accepted_spacings_text(scheme) + worth(scheme.spacing.points));
    lines.append(QStringLiteral("Length: ") + length_text(scheme.length) + worth(scheme.length.points));
    lines.append(QStringLiteral("Content: ") + content_text(scheme.content));
    if (scheme.lists)
        lines.append(QStringLiteral("Lists: more than ") + percent_text(scheme.lists->above_share) +
                     QStringLiteral(" of the paragraphs as a list costs ") + points_text(scheme.lists->deduction));
    else
        lines.append(QStringLiteral("Lists: not marked down"));
    if (scheme.cap)
        lines.append(QStringLiteral("Cap: ") + QString::number(scheme.cap->cap) +
                     QStringLiteral(" unless typeface, size and spacing each pass on more than ") +
                     percent_text(scheme.cap->perfect_above_share));
    else
        lines.append(QStringLiteral("Cap: none"));
    lines.append(QStringLiteral("A criterion passes on more than ") + percent_text(scheme.pass_share) +
                 QStringLiteral(" of the text"));
    lines.append(scheme.judge == MarkingScheme::Judge::Seen
                     ? QStringLiteral("Judged as the reader sees it (styles included)")
                     : QStringLiteral("Judged by what the text sets itself"));
    const int per = scheme.pdf.words_per_point;
    lines.append(QStringLiteral("PDF: 1 point per ") +
                 (per == 1 ? QStringLiteral("word") : grouped(per) + QStringLiteral(" words")) +
                 QStringLiteral(", at most ") + QString::number(scheme.pdf.cap));
    return lines;
}
