#include "reports/class_audit.h"

#include "reports/class_standing.h"
#include "reports/file_output.h"
#include "reports/grade_sheet.h"
#include "reports/pdf_document.h"
#include "reports/result_summary.h"
#include "reports/win_ansi.h"
#include "submission/several_files.h"
#include "text/words.h"

#include <hpdf.h>

#include <QDate>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

using Source = DocxStyles::Source;

using namespace category;
const QString& TNR = REQUIRED_TYPEFACE;

// The DOCX criteria in the order the marking rules append them; a result is marked by them when it
// has a Font Name entry.
const QStringList DOCX_CRITERIA = {FONT_NAME, FONT_SIZE, SPACING, LENGTH, CONTENT, FORMAT_PENALTY, CAP_RULE};

bool marked_as_docx(const GradingResult& result)
{
    return std::any_of(result.breakdown.cbegin(), result.breakdown.cend(),
                       [](const BreakdownEntry& e) { return e.category == FONT_NAME; });
}

const BreakdownEntry* entry_of(const GradingResult& result, const QString& category)
{
    for (const BreakdownEntry& entry : result.breakdown) {
        if (entry.category == category)
            return &entry;
    }
    return nullptr;
}

// The cause behind the largest group of misses of a formatting criterion.
QString formatting_cause(const QString& category, const QVector<EvidenceGroup>& groups)
{
    const bool font = category == FONT_NAME;
    const bool size = category == FONT_SIZE;
    const QString what = font ? QStringLiteral("typeface") : size ? QStringLiteral("size") : QStringLiteral("spacing");
    const QString on = category == SPACING ? QStringLiteral("the paragraphs") : QStringLiteral("the text");
    if (groups.isEmpty())
        return category == SPACING ? QStringLiteral("have no paragraphs") : QStringLiteral("have no text");
    const EvidenceGroup& main = groups.first();  // groups come largest first
    if (main.others)
        return QStringLiteral("use various ") + what + QStringLiteral("s");
    if (main.source == Source::None)
        return QStringLiteral("set no ") + what + QStringLiteral(" anywhere");
    if (main.shown.isEmpty())
        return QStringLiteral("use a theme font the theme does not name");
    const bool right =
        font ? main.shown.contains(TNR) : main.shown == (size ? QStringLiteral("12 pt") : QStringLiteral("1.5 lines"));
    if (right && main.source != Source::Own) {
        const QString through = main.source == Source::Defaults ? QStringLiteral(" through the document defaults")
                                : main.source == Source::Theme  ? QStringLiteral(" through the theme")
                                                                : QStringLiteral(" through a style");
        return QStringLiteral("show ") + main.shown + through + QStringLiteral(" but set no ") + what +
               QStringLiteral(" on ") + on;
    }
    return QStringLiteral("use ") + main.shown + (category == SPACING ? QStringLiteral(" spacing") : QString());
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString number_text(double value)
{
    return QString::number(value, 'f', 1);
}

}  // namespace

int grade_band(int grade)
{
    return std::clamp(grade / 10, 0, ClassAudit::BANDS - 1);
}

QString grade_band_label(int band)
{
    return QString::number(band * 10) + QLatin1Char('-') +
           QString::number(band == ClassAudit::BANDS - 1 ? 100 : band * 10 + 9);
}

unsigned grade_band_colour(int band)
{
    return level_colour(achievement_level(band * 10 + 5));
}

QStringList loss_causes(const BreakdownEntry& entry, const Evidence& evidence)
{
    if (evidence.kind != Evidence::Kind::Docx)
        return {};
    const QString& category = entry.category;
    if (category == FONT_NAME)
        return {formatting_cause(category, evidence.font_name_misses)};
    if (category == FONT_SIZE)
        return {formatting_cause(category, evidence.font_size_misses)};
    if (category == SPACING)
        return {formatting_cause(category, evidence.spacing_misses)};
    if (category == QLatin1String("Length"))
        return {evidence.words < 250 ? QStringLiteral("have fewer than 250 words")
                                     : QStringLiteral("have 250 to 499 words")};
    if (category == CONTENT) {
        if (evidence.keywords_found_count + evidence.keywords_missing_count == 0)
            return {QStringLiteral("were marked without rubric keywords (80% by rule)")};
        QStringList causes;
        for (const QString& keyword : evidence.keywords_missing)
            causes.append(QStringLiteral("miss ") + quoted(keyword));
        return causes;
    }
    if (category == FORMAT_PENALTY) {
        if (evidence.list_items.isEmpty())
            return {};
        const EvidenceGroup& main = evidence.list_items.first();
        if (main.others)
            return {QStringLiteral("write lists of various kinds")};
        return {main.source == Source::ParagraphStyle ? QStringLiteral("use the style ") + quoted(main.shown)
                                                      : QStringLiteral("begin paragraphs with ") + quoted(main.shown)};
    }
    if (category == CAP_RULE) {
        QStringList causes;
        if (evidence.p_font <= 0.9)
            causes.append(QStringLiteral("have 90% or fewer runs in Times New Roman"));
        if (evidence.p_size <= 0.9)
            causes.append(QStringLiteral("have 90% or fewer runs in 12 pt"));
        if (evidence.p_spacing <= 0.9)
            causes.append(QStringLiteral("have 90% or fewer paragraphs at 1.5 lines"));
        return causes;
    }
    return {};
}

ClassAudit class_audit(const MarkedBatch& batch, AuditFileNames names)
{
    const auto name_of = [names](const SubmissionInput& input) {
        return names == AuditFileNames::AsGiven ? input.given : input.file_name;
    };
    ClassAudit audit;
    QVector<int> grades;

    QVector<ClassAudit::Criterion> criteria;
    for (const QString& category : DOCX_CRITERIA)
        criteria.append({category, 0, 0, 0, 0, {}});
    QVector<QMap<QString, int>> cause_counts(criteria.size());
    QVector<QStringList> cause_order(criteria.size());  // first seen first, to break ties stably

    for (const MarkedSubmission& entry : batch) {
        const GradingResult& result = entry.result;
        if (!result.marked()) {
            audit.unmarked.append({entry.input.student, name_of(entry.input), unmarked_reason(result)});
            continue;
        }
        grades.append(result.grade);
        ++audit.bands[grade_band(result.grade)];
        if (!marked_as_docx(result))
            continue;
        for (int i = 0; i < criteria.size(); ++i) {
            ClassAudit::Criterion& criterion = criteria[i];
            ++criterion.assessed;
            const BreakdownEntry* lost = entry_of(result, criterion.category);
            if (!lost || lost->points_lost() == 0)
                continue;
            const int points = lost->points_lost();
            criterion.least_points = criterion.lost == 0 ? points : std::min(criterion.least_points, points);
            criterion.most_points = std::max(criterion.most_points, points);
            ++criterion.lost;
            for (const QString& cause : loss_causes(*lost, result.evidence)) {
                if (!cause_counts[i].contains(cause))
                    cause_order[i].append(cause);
                ++cause_counts[i][cause];
            }
        }
    }

    for (int i = 0; i < criteria.size(); ++i) {
        QStringList causes = cause_order[i];
        std::stable_sort(causes.begin(), causes.end(),
                         [&](const QString& a, const QString& b) { return cause_counts[i][a] > cause_counts[i][b]; });
        for (const QString& cause : causes.mid(0, ClassAudit::MAX_CAUSES))
            criteria[i].causes.append({cause, cause_counts[i][cause]});
    }
    audit.criteria = criteria;

    for (const SeveralFiles& several : students_with_several_files(batch)) {
        QStringList files;
        for (const int i : several.files)
            files.append(name_of(batch.at(i).input));
        audit.repeated.append({several.student, files});
    }

    audit.marked = grades.size();
    if (!grades.isEmpty()) {
        std::sort(grades.begin(), grades.end());
        double sum = 0;
        for (int grade : grades)
            sum += grade;
        audit.mean = sum / grades.size();
        const int middle = grades.size() / 2;
        audit.median = grades.size() % 2 ? grades.at(middle) : (grades.at(middle - 1) + grades.at(middle)) / 2.0;
        audit.lowest = grades.first();
        audit.highest = grades.last();
    }
    return audit;
}

namespace {

// A cause as said of one file: "1 of them shows ... but sets no typeface", not "show ... set".
QString singular(QString cause)
{
    static const std::pair<const char*, const char*> VERBS[] = {
        {"use ", "uses "}, {"set ", "sets "},    {"show ", "shows "}, {"begin ", "begins "},
        {"have ", "has "}, {"miss ", "misses "}, {"were ", "was "},   {"write ", "writes "},
    };
    for (const auto& [plural, one] : VERBS) {
        if (cause.startsWith(QLatin1String(plural))) {
            cause.replace(0, int(qstrlen(plural)), QLatin1String(one));
            break;
        }
    }
    cause.replace(QLatin1String(" but set no "), QLatin1String(" but sets no "));
    return cause;
}

QString criterion_sentence(const ClassAudit::Criterion& c)
{
    QString text = c.category + QStringLiteral(": ");
    if (c.lost == 0)
        return text + QStringLiteral("none of ") + QString::number(c.assessed) + QStringLiteral(" lost marks.");
    text += QString::number(c.lost) + QStringLiteral(" of ") + QString::number(c.assessed) + QStringLiteral(" lost ") +
            QString::number(c.least_points) +
            (c.least_points == c.most_points ? QString() : QStringLiteral(" to ") + QString::number(c.most_points)) +
            QStringLiteral(" pts.");
    QStringList causes;
    for (const auto& [cause, count] : c.causes)
        causes.append(QString::number(count) + (causes.isEmpty() ? QStringLiteral(" of them ") : QStringLiteral(" ")) +
                      (count == 1 ? singular(cause) : cause));
    if (!causes.isEmpty())
        text += QLatin1Char(' ') + causes.join(QStringLiteral("; ")) + QLatin1Char('.');
    return text;
}

QString figures_line(const ClassAudit& audit)
{
    if (audit.marked == 0)
        return QStringLiteral("No file could be marked.");
    return QStringLiteral("Grades of ") + QString::number(audit.marked) +
           (audit.marked == 1 ? QStringLiteral(" marked file: mean ") : QStringLiteral(" marked files: mean ")) +
           number_text(audit.mean) + QStringLiteral(", median ") + number_text(audit.median) +
           QStringLiteral(", highest ") + QString::number(audit.highest) + QStringLiteral(", lowest ") +
           QString::number(audit.lowest) + QLatin1Char('.');
}

QStringList unmarked_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Unmarked& u : audit.unmarked)
        lines.append(u.student + QStringLiteral(" (") + u.file_name + QStringLiteral("): ") + u.reason);
    return lines;
}

QStringList repeated_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Repeated& r : audit.repeated)
        lines.append(r.student + QStringLiteral(": ") + r.file_names.join(QStringLiteral(", ")));
    return lines;
}

QStringList criteria_lines(const ClassAudit& audit)
{
    QStringList lines;
    for (const ClassAudit::Criterion& c : audit.criteria) {
        if (c.assessed > 0)
            lines.append(criterion_sentence(c));
    }
    return lines;
}

}  // namespace

QString class_audit_text(const ClassAudit& audit)
{
    QString text = QStringLiteral("Class Summary\n") + figures_line(audit) + QLatin1Char('\n');
    if (audit.marked > 0) {
        QStringList bands;
        for (int band = 0; band < ClassAudit::BANDS; ++band)
            bands.append(grade_band_label(band) + QStringLiteral(": ") + QString::number(audit.bands.at(band)));
        text += bands.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    for (const QString& line : criteria_lines(audit))
        text += line + QLatin1Char('\n');
    if (!audit.unmarked.isEmpty()) {
        text +=
            QStringLiteral("Could not be marked (") + QString::number(audit.unmarked.size()) + QStringLiteral("):\n");
        for (const QString& line : unmarked_lines(audit))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    if (!audit.repeated.isEmpty()) {
        text += QStringLiteral("Students with more than one file (") + QString::number(audit.repeated.size()) +
                QStringLiteral("):\n");
        for (const QString& line : repeated_lines(audit))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    return text;
}

QByteArray class_audit_csv(const MarkedBatch& batch)
{
    // The DOCX criteria first, in their order, then any other category as it first appears.
    QStringList categories;
    bool any_docx = false;
    for (const MarkedSubmission& entry : batch)
        any_docx = any_docx || marked_as_docx(entry.result);
    if (any_docx)
        categories = DOCX_CRITERIA;
    for (const MarkedSubmission& entry : batch) {
        for (const BreakdownEntry& e : entry.result.breakdown) {
            if (!categories.contains(e.category))
                categories.append(e.category);
        }
    }

    QStringList header{QStringLiteral("Student"), QStringLiteral("File"), QStringLiteral("Grade")};
    for (const QString& category : categories)
        header << category << category + QStringLiteral(" cause");
    QString text;
    const auto add_row = [&text](const QStringList& fields) {
        QStringList quoted_fields;
        for (const QString& field : fields)
            quoted_fields.append(grade_sheet_field(field));
        text += quoted_fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    add_row(header);
    for (const MarkedSubmission& entry : batch) {
        QStringList row{entry.input.student, entry.input.file_name, QString::number(entry.result.grade)};
        for (const QString& category : categories) {
            const BreakdownEntry* e = entry_of(entry.result, category);
            if (!e) {
                row << QString() << QString();
                continue;
            }
            QString cause;
            if (e->category == QLatin1String("Error"))
                cause = e->comment;
            else if (e->points_lost() > 0)
                cause = loss_causes(*e, entry.result.evidence).join(QStringLiteral("; "));
            row << e->marks() << cause;
        }
        add_row(row);
    }
    return text.toUtf8();
}

namespace {

constexpr HPDF_REAL PAGE_WIDTH = 612;
constexpr HPDF_REAL LEFT = 50;
constexpr HPDF_REAL TEXT_WIDTH = PAGE_WIDTH - 2 * LEFT;
constexpr HPDF_REAL FOOTER_TOP = 40;

class Page
{
public:
    explicit Page(HPDF_Doc pdf)
    {
        page_ = HPDF_AddPage(pdf);
        if (page_)
            HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
        regular_ = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
        bold_ = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    }

    bool ready() const { return page_ && regular_ && bold_; }
    HPDF_Page page() const { return page_; }

    void fill_rect(const Colour& c, HPDF_REAL x, HPDF_REAL y, HPDF_REAL w, HPDF_REAL h)
    {
        HPDF_Page_SetRGBFill(page_, c.r, c.g, c.b);
        HPDF_Page_Rectangle(page_, x, y, w, h);
        HPDF_Page_Fill(page_);
    }

    void line(const Colour& c, HPDF_REAL x1, HPDF_REAL y1, HPDF_REAL x2, HPDF_REAL y2)
    {
        HPDF_Page_SetLineWidth(page_, 1);
        HPDF_Page_SetRGBStroke(page_, c.r, c.g, c.b);
        HPDF_Page_MoveTo(page_, x1, y1);
        HPDF_Page_LineTo(page_, x2, y2);
        HPDF_Page_Stroke(page_);
    }

    HPDF_REAL width(bool bold, HPDF_REAL size, const QString& text) const
    {
        const QByteArray bytes = to_win_ansi(text);
        const HPDF_TextWidth w =
            HPDF_Font_TextWidth(bold ? bold_ : regular_, reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                                static_cast<HPDF_UINT>(bytes.size()));
        return static_cast<HPDF_REAL>(w.width) * size / 1000;
    }

    // `x` is the text's start, or its centre when `centred`.
    void text(bool bold, HPDF_REAL size, const Colour& c, HPDF_REAL x, HPDF_REAL y, const QString& text,
              bool centred = false)
    {
        const QByteArray bytes = to_win_ansi(text);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : regular_, size);
        HPDF_Page_SetRGBFill(page_, c.r, c.g, c.b);
        HPDF_Page_TextOut(page_, centred ? x - width(bold, size, text) / 2 : x, y, bytes.constData());
        HPDF_Page_EndText(page_);
    }

    // Greedy filling into lines narrower than `room`; a single word wider than it is cut.
    QStringList lines(const QString& text, HPDF_REAL size, HPDF_REAL room) const
    {
        QStringList lines;
        QString line;
        for (const QString& word : split_words(text)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (line.isEmpty() || width(false, size, candidate) < room) {
                line = candidate;
                continue;
            }
            lines.append(line);
            line = word;
        }
        if (!line.isEmpty())
            lines.append(line);
        for (QString& l : lines) {
            while (l.size() > 1 && width(false, size, l) >= room)
                l.chop(1);
        }
        return lines;
    }

private:
    HPDF_Page page_ = nullptr;
    HPDF_Font regular_ = nullptr;
    HPDF_Font bold_ = nullptr;
};

void draw_chart(Page& page, const ClassAudit& audit, HPDF_REAL bottom, HPDF_REAL height)
{
    const HPDF_REAL left = LEFT + 20;
    const HPDF_REAL right = PAGE_WIDTH - LEFT;
    const HPDF_REAL slot = (right - left) / ClassAudit::BANDS;
    const int most = std::max(1, *std::max_element(audit.bands.cbegin(), audit.bands.cend()));
    const HPDF_REAL room = height - 14;  // the count above the tallest bar

    page.line(SLATE, left, bottom, right, bottom);
    for (int band = 0; band < ClassAudit::BANDS; ++band) {
        const int count = audit.bands.at(band);
        const HPDF_REAL x = left + band * slot + slot * 0.15f;
        const HPDF_REAL bar = room * count / most;
        if (count > 0)
            page.fill_rect(rgb(grade_band_colour(band)), x, bottom, slot * 0.7f, bar);
        page.text(false, 8, BLACK, x + slot * 0.35f, bottom + bar + 3, QString::number(count), true);
        page.text(false, 8, SLATE, x + slot * 0.35f, bottom - 11, grade_band_label(band), true);
    }

    const struct {
        Colour colour;
        QString text;
    } legend[] = {{rgb(LEVEL_1_COLOUR), achievement_level(100)},
                  {rgb(LEVEL_2_COLOUR), achievement_level(60)},
                  {rgb(LEVEL_3_COLOUR), achievement_level(0)}};
    HPDF_REAL x = left;
    for (const auto& entry : legend) {
        page.fill_rect(entry.colour, x, bottom - 27, 8, 8);
        page.text(false, 8, BLACK, x + 12, bottom - 26, entry.text);
        x += 12 + page.width(false, 8, entry.text) + 20;
    }
}

[[noreturn]] void cannot_write(const QString& path, const QString& reason)
{
    throw ClassAuditError(QStringLiteral("Could not write '") + path + QStringLiteral("': ") + reason);
}

}  // namespace

QByteArray render_class_audit(const ClassAudit& audit, const QString& course_code)
{
    HaruErrors errors;
    const PdfDocument document(HPDF_New(record_haru_error, &errors));
    if (!document)
        throw ClassAuditError(QStringLiteral("The PDF writer cannot create a document"));
    HPDF_Doc pdf = document.get();
    HPDF_SetCompressionMode(pdf, HPDF_COMP_TEXT | HPDF_COMP_METADATA);
    Page page(pdf);
    if (!page.ready())
        throw ClassAuditError(haru_error_text(errors));

    page.fill_rect(NAVY, 0, 712, PAGE_WIDTH, 80);
    page.text(true, 22, WHITE, PAGE_WIDTH / 2, 756, QStringLiteral("BRINMOOR UNIVERSITY"), true);
    page.text(false, 14, WHITE, PAGE_WIDTH / 2, 732, QStringLiteral("Class Summary"), true);
    page.text(false, 10, WHITE, LEFT - 20, 720, QStringLiteral("Course Code: ") + course_code);
    const QString date = QStringLiteral("Date: ") + QDate::currentDate().toString(Qt::ISODate);
    page.text(false, 10, WHITE, PAGE_WIDTH - 30 - page.width(false, 10, date), 720, date);

    page.text(true, 11, BLACK, LEFT, 688, figures_line(audit));
    draw_chart(page, audit, 530, 140);

    // The sections below the chart fill the page down to the footer; what does not fit is counted.
    HPDF_REAL y = 478;
    const HPDF_REAL size = 9;
    const HPDF_REAL leading = 11.5f;
    int left_out = 0;
    const auto section = [&](const QString& title, const QStringList& items) {
        if (items.isEmpty())
            return;
        if (y - 14 < FOOTER_TOP + 20) {
            left_out += items.size();
            return;
        }
        y -= 6;
        page.text(true, 11, NAVY, LEFT, y, title);
        y -= 14;
        for (const QString& item : items) {
            const QStringList lines = page.lines(item, size, TEXT_WIDTH - 10);
            if (y - leading * lines.size() < FOOTER_TOP + 20) {
                ++left_out;
                continue;
            }
            bool first = true;
            for (const QString& line : lines) {
                page.text(false, size, BLACK, first ? LEFT : LEFT + 10, y, line);
                first = false;
                y -= leading;
            }
            y -= 2;
        }
    };
    section(QStringLiteral("Where marks were lost"), criteria_lines(audit));
    section(QStringLiteral("Could not be marked (") + QString::number(audit.unmarked.size()) + QLatin1Char(')'),
            unmarked_lines(audit));
    section(QStringLiteral("Students with more than one file (") + QString::number(audit.repeated.size()) +
                QLatin1Char(')'),
            repeated_lines(audit));
    if (left_out > 0)
        page.text(false, size, SLATE, LEFT, FOOTER_TOP + 8,
                  QString::number(left_out) + QStringLiteral(" more lines are in the CSV and the text summary."));

    page.fill_rect(NAVY, 0, 0, PAGE_WIDTH, FOOTER_TOP - 10);
    page.text(true, 9, WHITE, PAGE_WIDTH / 2, 11, QStringLiteral("Brinmoor University Systems \u2022 Class Summary"),
              true);

    if (errors.code != HPDF_OK)
        throw ClassAuditError(QStringLiteral("The class summary could not be drawn: ") + haru_error_text(errors));
    QString failure;
    QByteArray bytes = document_bytes(pdf, errors, failure);
    if (!failure.isEmpty())
        throw ClassAuditError(failure);
    return bytes;
}

void save_class_audit_pdf(const QString& path, const ClassAudit& audit, const QString& course_code)
{
    const QString reason = replace_file(path, render_class_audit(audit, course_code));
    if (!reason.isEmpty())
        cannot_write(path, reason);
}

void save_class_audit_csv(const QString& path, const MarkedBatch& batch)
{
    const QString reason = replace_file(path, class_audit_csv(batch));
    if (!reason.isEmpty())
        cannot_write(path, reason);
}
