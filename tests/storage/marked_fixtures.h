#pragma once

// Marked submissions of every shape a batch gives, each field set to something other than its
// default somewhere, and the fields in which two of them differ.
#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"

#include <QPair>
#include <QStringList>
#include <QTimeZone>
#include <QVector>

#include <memory>

Q_DECLARE_METATYPE(GradingResult::Outcome)

namespace fixtures {

inline EvidenceGroup group(const QString& shown, DocxStyles::Source source, const QString& style, qint64 count,
                           qint64 paragraphs, const QVector<EvidencePlace>& places, bool others = false,
                           DocxStyles::Theme theme = DocxStyles::Theme::None)
{
    EvidenceGroup g;
    g.shown = shown;
    g.source = source;
    g.style_name = style;
    g.theme = theme;
    g.count = count;
    g.paragraphs = paragraphs;
    g.places = places;
    g.others = others;
    return g;
}

inline MarkedSubmission docx_marked()
{
    MarkedSubmission m;
    m.input.path = QStringLiteral("/home/lecturer/CS101/S100.docx");
    m.input.given = QStringLiteral("CS101/S100.docx");
    m.input.student = QStringLiteral("S100");
    m.input.display = QStringLiteral("S100");
    m.input.file_name = QStringLiteral("S100.docx");
    m.input.origin.entry_name = QStringLiteral("S100.docx");
    m.input.origin.original_name = QStringLiteral("S100.docx");
    m.input.submitted = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    GradingResult& r = m.result;
    r.grade = 45;
    r.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    r.course_code = QStringLiteral("CS101");
    r.breakdown = {
        BreakdownEntry::criterion(category::FONT_NAME, 0, 15, QStringLiteral("Lost 15 pts: Incorrect font detected.")),
        BreakdownEntry::criterion(category::FONT_SIZE, 15, 15, QStringLiteral("Correct (12pt)")),
        BreakdownEntry::criterion(category::SPACING, 0, 10, QStringLiteral("Lost 10 pts: Incorrect spacing.")),
        BreakdownEntry::criterion(category::LENGTH, 19, 20, QStringLiteral("Below requirement (498 words)")),
        BreakdownEntry::share(category::CONTENT, 32, 40, QStringLiteral("Rubric match: 80%")),
        BreakdownEntry::deducted(category::FORMAT_PENALTY, 40,
                                 QStringLiteral("Deduction: Used bullet points instead of paragraphs.")),
        BreakdownEntry::deducted(category::CAP_RULE, 1, QStringLiteral("Score capped at 80")),
    };
    Evidence& e = r.evidence;
    e.kind = Evidence::Kind::Docx;
    e.paragraphs = 40;
    e.runs = 6000000000;  // past 32 bits
    e.font_name_misses = {
        group(QStringLiteral("Calibri"), DocxStyles::Source::Theme, QStringLiteral("Normal"), 38, 12,
              {{1, QStringLiteral("The industrial revolution changed")}, {3, QStringLiteral("Factories drew")}}, false,
              DocxStyles::Theme::MinorComplexScript),
        group(QStringLiteral("Arial"), DocxStyles::Source::Own, QString(), 2, 1, {{7, QStringLiteral("In sum")}}),
        group(QString(), DocxStyles::Source::None, QString(), 1, 1, {}, true),
    };
    e.font_size_misses = {group(QStringLiteral("11 pt"), DocxStyles::Source::CharacterStyle, QStringLiteral("Emphasis"),
                                4, 2, {{2, QStringLiteral("Quoted")}})};
    e.spacing_misses = {
        group(QStringLiteral("exact 18 pt"), DocxStyles::Source::Defaults, QString(), 40, 40,
              {{1, QStringLiteral("The")}, {2, QStringLiteral("Factories")}, {3, QStringLiteral("Yet")}}, true)};
    e.list_items = {group(QStringLiteral("List Paragraph"), DocxStyles::Source::ParagraphStyle,
                          QStringLiteral("List Paragraph"), 9, 9, {{10, QStringLiteral("First point")}})};
    e.list_item_count = 9;
    e.words = 498;
    e.keywords_found = QStringList{QStringLiteral("steam"), QStringLiteral("coal")};
    e.keywords_missing = QStringList{QStringLiteral("railway")};
    e.keywords_found_count = 2;
    e.keywords_missing_count = 1;
    e.p_font = 1.0 / 3.0;
    e.p_size = 0.1 + 0.2;
    e.p_spacing = 1e-300;
    return m;
}

inline MarkedSubmission pdf_marked()
{
    MarkedSubmission m;
    m.input.path = QStringLiteral("/tmp/x/S200.final.pdf");
    m.input.given = m.input.path;
    m.input.student = QStringLiteral("S200.final");
    m.input.display = QStringLiteral("S200.final");
    m.input.file_name = QStringLiteral("S200.final.pdf");
    m.input.submitted = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    m.result.grade = 61;
    m.result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    m.result.course_code = QStringLiteral("CS101");
    m.result.breakdown = {
        BreakdownEntry::not_assessed(category::FORMAT, QStringLiteral("PDF used (Formatting skipped)")),
        BreakdownEntry::score(category::CONTENT, 61, QStringLiteral("Based on length")),
        BreakdownEntry::not_assessed(category::PAGES, QStringLiteral("Marked on the first 50 pages")),
    };
    m.result.evidence = EvidenceCollector::pdf({120, 250, 0, 240});
    m.result.evidence.pages = 4;
    return m;
}

inline MarkedSubmission not_marked()
{
    MarkedSubmission m;
    m.input.path = QStringLiteral("/tmp/x/broken.docx");
    m.input.student = QStringLiteral("broken");
    m.input.display = QStringLiteral("broken");
    m.result.outcome = GradingResult::Outcome::NotMarked;
    m.result.feedback = QStringLiteral("Error: The file is damaged");
    m.result.breakdown = {BreakdownEntry::failure(QStringLiteral("The file is damaged"))};
    m.result.evidence = EvidenceCollector::failure(QStringLiteral("The file is damaged"));
    return m;  // no time known
}

inline MarkedSubmission unsupported()
{
    MarkedSubmission m;
    m.input.path = QStringLiteral("/tmp/x/notes.txt");
    m.input.student = QStringLiteral("notes");
    m.input.display = QStringLiteral("notes");
    m.result.outcome = GradingResult::Outcome::Unsupported;
    m.result.feedback = QStringLiteral("Unsupported file format.");
    m.result.breakdown = {BreakdownEntry::failure(QStringLiteral("File format not supported"), 100)};
    m.result.evidence = EvidenceCollector::unsupported();
    return m;
}

inline MarkedSubmission moodle_marked()
{
    MarkedSubmission m = pdf_marked();
    m.input.path = QStringLiteral("/tmp/brinmoor-extract/0/Anna Müller_1234567_assignsubmission_file_essay.pdf");
    m.input.given = QStringLiteral("downloads/CS101-Essay.zip/Anna Müller_1234567_assignsubmission_file_essay.pdf");
    m.input.student = QStringLiteral("1234567");
    m.input.display = QStringLiteral("1234567 \u00b7 Anna M\u00fcller");
    m.input.file_name = QStringLiteral("essay.pdf");
    m.input.zip = QStringLiteral("downloads/CS101-Essay.zip");
    SubmissionOrigin& o = m.input.origin;
    o.kind = LmsKind::Moodle;
    o.participant_id = QStringLiteral("1234567");
    o.default_group = true;
    o.name = QStringLiteral("Anna M\u00fcller");
    o.original_name = QStringLiteral("drafts/v2/essay.pdf");
    o.entry_name = QStringLiteral("Anna Müller_1234567_assignsubmission_file_drafts/v2/essay.pdf");
    m.input.submitted = QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::OffsetFromUTC, 5 * 3600 + 30 * 60);
    m.chosen = true;
    return m;
}

inline MarkedSubmission canvas_marked()
{
    MarkedSubmission m = docx_marked();
    m.input.student = QStringLiteral("anon_Xk3");
    m.input.display = QStringLiteral("anon_Xk3");
    m.input.zip = QStringLiteral("submissions.zip");
    m.input.given = QStringLiteral("submissions.zip/muellerann_LATE_98765_4455_essay.docx");
    SubmissionOrigin& o = m.input.origin;
    o.kind = LmsKind::Canvas;
    o.user_id = QStringLiteral("98765");
    o.anonymous_id = QStringLiteral("anon_Xk3");
    o.attachment_id = QStringLiteral("4455");
    o.name = QStringLiteral("muellerann");
    o.original_name = QStringLiteral("Essay (final).docx");
    o.late = true;
    o.download_prefix = QStringLiteral("muellerann_LATE_98765_4455_");
    o.entry_name = QStringLiteral("muellerann_LATE_98765_4455_essay.docx");
    // In the hour Berlin's clocks go through twice: only the instant tells which.
    m.input.submitted = QDateTime(QDate(2024, 10, 27), QTime(2, 30), QTimeZone("Europe/Berlin")).addSecs(3600);
    return m;
}

inline MarkedSubmission non_ascii()
{
    MarkedSubmission m = docx_marked();
    const QString name = QStringLiteral("\u00e9l\u00e8ve \u5b66\u751f ") + QString::fromUcs4(U"\U0001F600");
    m.input.path = QStringLiteral("/home/l/\u00c9crits/") + name + QStringLiteral(".docx");
    m.input.given = m.input.path;
    m.input.student = name;
    m.input.display = name;
    m.input.file_name = name + QStringLiteral(".docx");
    m.result.feedback = QStringLiteral("Tr\u00e8s \"bien\"\nligne\t2 \\ \u0001");
    m.result.breakdown.first().comment = QStringLiteral("Police \u00ab Calibri \u00bb");
    m.result.evidence.font_name_misses.first().places.first().opening =
        QStringLiteral("\u00c0 l\u2019\u00e9poque\u2026");
    m.result.evidence.keywords_found =
        QStringList{QStringLiteral("vapeur"), QStringLiteral("\u0441\u0442\u0430\u043b\u044c")};
    return m;
}

// Marked by an assessment's own scheme: the evidence names it, so the sentences made from it later
// are that scheme's.
inline MarkingScheme own_scheme()
{
    MarkingScheme s;
    s.name = QStringLiteral("CS101 Essay 1 \u2014 d\u00e9j\u00e0");
    s.judge = MarkingScheme::Judge::Seen;
    s.typeface.accepted = QStringList{QStringLiteral("Times New Roman"), QStringLiteral("Arial")};
    s.size.accepted_pt = {11.5, 12};
    s.spacing.accepted = {1.5, 2};
    s.pass_share = 0.9;
    s.length.min_words = 800;
    s.length.max_words = 1200;
    s.length.over_penalty_per_10_percent = 2;
    s.content.keywords = QStringList{QStringLiteral("steam"), QStringLiteral("coal")};
    s.lists.reset();
    s.cap->cap = 70;
    return s;
}

inline MarkedSubmission own_scheme_marked()
{
    MarkedSubmission m = docx_marked();
    m.input.student = QStringLiteral("S300");
    m.result.evidence.scheme = std::make_shared<const MarkingScheme>(own_scheme());
    return m;
}

inline QVector<QPair<const char*, MarkedSubmission>> all()
{
    MarkedSubmission installation = not_marked();
    installation.input.student = QStringLiteral("missing");
    installation.result.outcome = GradingResult::Outcome::NotInstalled;
    return {
        {"DOCX marked, evidence groups and places", docx_marked()},
        {"PDF marked", pdf_marked()},
        {"not marked", not_marked()},
        {"unsupported", unsupported()},
        {"not installed", installation},
        {"Moodle origin, chosen", moodle_marked()},
        {"Canvas origin, anonymous, late", canvas_marked()},
        {"non-ASCII names and texts", non_ascii()},
        {"evidence of its own scheme", own_scheme_marked()},
    };
}

template <typename T>
void compare(QStringList& out, const QString& field, const T& a, const T& b)
{
    if (!(a == b))
        out.append(field);
}

inline void compare_time(QStringList& out, const QString& field, const QDateTime& a, const QDateTime& b)
{
    compare(out, field, a, b);
    compare(out, field + QStringLiteral(".isValid"), a.isValid(), b.isValid());
    compare(out, field + QStringLiteral(".timeSpec"), a.timeSpec(), b.timeSpec());
    compare(out, field + QStringLiteral(".offsetFromUtc"), a.offsetFromUtc(), b.offsetFromUtc());
    compare(out, field + QStringLiteral(".timeZone"), a.timeZone().id(), b.timeZone().id());
    compare(out, field + QStringLiteral(".wall"), a.toString(Qt::ISODateWithMs), b.toString(Qt::ISODateWithMs));
}

inline void compare_groups(QStringList& out, const QString& field, const QVector<EvidenceGroup>& a,
                           const QVector<EvidenceGroup>& b)
{
    compare(out, field + QStringLiteral(".size"), a.size(), b.size());
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        const QString at = field + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        const EvidenceGroup& x = a.at(i);
        const EvidenceGroup& y = b.at(i);
        compare(out, at + QStringLiteral(".shown"), x.shown, y.shown);
        compare(out, at + QStringLiteral(".source"), x.source, y.source);
        compare(out, at + QStringLiteral(".style_name"), x.style_name, y.style_name);
        compare(out, at + QStringLiteral(".theme"), x.theme, y.theme);
        compare(out, at + QStringLiteral(".count"), x.count, y.count);
        compare(out, at + QStringLiteral(".paragraphs"), x.paragraphs, y.paragraphs);
        compare(out, at + QStringLiteral(".places.size"), x.places.size(), y.places.size());
        for (int k = 0; k < std::min(x.places.size(), y.places.size()); ++k) {
            const QString place = at + QStringLiteral(".places[") + QString::number(k) + QLatin1Char(']');
            compare(out, place + QStringLiteral(".paragraph"), x.places.at(k).paragraph, y.places.at(k).paragraph);
            compare(out, place + QStringLiteral(".opening"), x.places.at(k).opening, y.places.at(k).opening);
        }
        compare(out, at + QStringLiteral(".others"), x.others, y.others);
    }
}

// The fields in which `b` is not `a`; empty when it is the same in every one.
inline QStringList differences(const MarkedSubmission& a, const MarkedSubmission& b)
{
    QStringList out;
    const SubmissionInput& i = a.input;
    const SubmissionInput& j = b.input;
    compare(out, QStringLiteral("input.path"), i.path, j.path);
    compare(out, QStringLiteral("input.given"), i.given, j.given);
    compare(out, QStringLiteral("input.student"), i.student, j.student);
    compare(out, QStringLiteral("input.display"), i.display, j.display);
    compare(out, QStringLiteral("input.file_name"), i.file_name, j.file_name);
    compare(out, QStringLiteral("input.zip"), i.zip, j.zip);
    const SubmissionOrigin& o = i.origin;
    const SubmissionOrigin& p = j.origin;
    compare(out, QStringLiteral("origin.kind"), o.kind, p.kind);
    compare(out, QStringLiteral("origin.participant_id"), o.participant_id, p.participant_id);
    compare(out, QStringLiteral("origin.default_group"), o.default_group, p.default_group);
    compare(out, QStringLiteral("origin.user_id"), o.user_id, p.user_id);
    compare(out, QStringLiteral("origin.anonymous_id"), o.anonymous_id, p.anonymous_id);
    compare(out, QStringLiteral("origin.attachment_id"), o.attachment_id, p.attachment_id);
    compare(out, QStringLiteral("origin.name"), o.name, p.name);
    compare(out, QStringLiteral("origin.original_name"), o.original_name, p.original_name);
    compare(out, QStringLiteral("origin.late"), o.late, p.late);
    compare(out, QStringLiteral("origin.download_prefix"), o.download_prefix, p.download_prefix);
    compare(out, QStringLiteral("origin.entry_name"), o.entry_name, p.entry_name);
    compare_time(out, QStringLiteral("input.submitted"), i.submitted, j.submitted);
    compare(out, QStringLiteral("chosen"), a.chosen, b.chosen);

    const GradingResult& r = a.result;
    const GradingResult& s = b.result;
    compare(out, QStringLiteral("result.outcome"), r.outcome, s.outcome);
    compare(out, QStringLiteral("result.grade"), r.grade, s.grade);
    compare(out, QStringLiteral("result.feedback"), r.feedback, s.feedback);
    compare(out, QStringLiteral("result.course_code"), r.course_code, s.course_code);
    compare(out, QStringLiteral("result.breakdown"), r.breakdown, s.breakdown);

    const Evidence& e = r.evidence;
    const Evidence& f = s.evidence;
    compare(out, QStringLiteral("evidence.kind"), e.kind, f.kind);
    compare(out, QStringLiteral("evidence.paragraphs"), e.paragraphs, f.paragraphs);
    compare(out, QStringLiteral("evidence.runs"), e.runs, f.runs);
    compare_groups(out, QStringLiteral("evidence.font_name_misses"), e.font_name_misses, f.font_name_misses);
    compare_groups(out, QStringLiteral("evidence.font_size_misses"), e.font_size_misses, f.font_size_misses);
    compare_groups(out, QStringLiteral("evidence.spacing_misses"), e.spacing_misses, f.spacing_misses);
    compare_groups(out, QStringLiteral("evidence.list_items"), e.list_items, f.list_items);
    compare(out, QStringLiteral("evidence.list_item_count"), e.list_item_count, f.list_item_count);
    compare(out, QStringLiteral("evidence.words"), e.words, f.words);
    compare(out, QStringLiteral("evidence.keywords_found"), e.keywords_found, f.keywords_found);
    compare(out, QStringLiteral("evidence.keywords_missing"), e.keywords_missing, f.keywords_missing);
    compare(out, QStringLiteral("evidence.keywords_found_count"), e.keywords_found_count, f.keywords_found_count);
    compare(out, QStringLiteral("evidence.keywords_missing_count"), e.keywords_missing_count, f.keywords_missing_count);
    compare(out, QStringLiteral("evidence.p_font"), e.p_font, f.p_font);
    compare(out, QStringLiteral("evidence.p_size"), e.p_size, f.p_size);
    compare(out, QStringLiteral("evidence.p_spacing"), e.p_spacing, f.p_spacing);
    compare(out, QStringLiteral("evidence.pages"), e.pages, f.pages);
    compare(out, QStringLiteral("evidence.words_per_page"), e.words_per_page, f.words_per_page);
    compare(out, QStringLiteral("evidence.reason"), e.reason, f.reason);
    compare(out, QStringLiteral("evidence.scheme (null)"), e.scheme == nullptr, f.scheme == nullptr);
    if (e.scheme && f.scheme) {
        compare(out, QStringLiteral("evidence.scheme"), *e.scheme, *f.scheme);
    }
    return out;
}

}  // namespace fixtures
