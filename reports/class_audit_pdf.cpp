#include "reports/class_audit.h"

#include "reports/class_audit_parts.h"
#include "reports/class_standing.h"
#include "reports/file_output.h"
#include "reports/pdf_canvas.h"
#include "reports/pdf_document.h"
#include "reports/win_ansi.h"

#include <hpdf.h>

#include <QDate>

#include <algorithm>

using namespace class_audit_parts;

namespace {

using Weight = PdfCanvas::Weight;
using Align = PdfCanvas::Align;
using Box = PdfCanvas::Box;

constexpr HPDF_REAL PAGE_WIDTH = PdfCanvas::PAGE_WIDTH;
constexpr HPDF_REAL LEFT = 50;
constexpr HPDF_REAL TEXT_WIDTH = PAGE_WIDTH - 2 * LEFT;
constexpr HPDF_REAL FOOTER_TOP = 40;

// The rooms of the page's texts: the header's within 30 of the edges, the course code clear of the
// date beside it; the body's within the margins.
constexpr HPDF_REAL HEADER_LEFT = LEFT - 20;
constexpr HPDF_REAL HEADER_RIGHT = PAGE_WIDTH - 30;
constexpr HPDF_REAL COLUMN_GAP = 10;
constexpr Box PAGE{0, PAGE_WIDTH};
constexpr Box HEADER{HEADER_LEFT, HEADER_RIGHT};
constexpr Box BODY{LEFT, PAGE_WIDTH - LEFT};

void draw_chart(PdfCanvas& canvas, const ClassAudit& audit, HPDF_REAL bottom, HPDF_REAL height)
{
    const HPDF_REAL left = LEFT + 20;
    const HPDF_REAL right = PAGE_WIDTH - LEFT;
    const HPDF_REAL slot = (right - left) / ClassAudit::BANDS;
    const int most = std::max(1, *std::max_element(audit.bands.cbegin(), audit.bands.cend()));
    const HPDF_REAL room = height - 14;  // the count above the tallest bar

    canvas.set_line_width(1);
    canvas.line(SLATE, left, bottom, right, bottom);
    for (int band = 0; band < ClassAudit::BANDS; ++band) {
        const int count = audit.bands.at(band);
        const HPDF_REAL x = left + band * slot + slot * 0.15f;
        const HPDF_REAL bar = room * count / most;
        const Box column{left + band * slot, left + (band + 1) * slot};
        if (count > 0)
            canvas.fill_rect(rgb(grade_band_colour(band)), x, bottom, slot * 0.7f, bar);
        canvas.text(Weight::Regular, 8, BLACK, Align::Centre, x + slot * 0.35f, bottom + bar + 3, column,
                    QString::number(count));
        canvas.text(Weight::Regular, 8, SLATE, Align::Centre, x + slot * 0.35f, bottom - 11, column,
                    grade_band_label(band));
    }

    const struct {
        Colour colour;
        QString text;
    } legend[] = {{rgb(LEVEL_1_COLOUR), achievement_level(100)},
                  {rgb(LEVEL_2_COLOUR), achievement_level(60)},
                  {rgb(LEVEL_3_COLOUR), achievement_level(0)}};
    const Box chart{left, right};
    HPDF_REAL x = left;
    for (const auto& entry : legend) {
        canvas.fill_rect(entry.colour, x, bottom - 27, 8, 8);
        canvas.text(Weight::Regular, 8, BLACK, Align::Left, x + 12, bottom - 26, chart, entry.text);
        x += 12 + PdfCanvas::width(canvas.regular(), 8, to_win_ansi(entry.text)) + 20;
    }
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
    mark_as_program_pdf(pdf);
    PdfCanvas canvas(pdf, errors);
    if (!canvas.ready())
        throw ClassAuditError(haru_error_text(errors));

    canvas.fill_rect(NAVY, 0, 712, PAGE_WIDTH, 80);
    canvas.text(Weight::Bold, 22, WHITE, Align::Centre, PAGE_WIDTH / 2, 756, PAGE,
                QStringLiteral("BRINMOOR UNIVERSITY"));
    canvas.text(Weight::Regular, 14, WHITE, Align::Centre, PAGE_WIDTH / 2, 732, PAGE, QStringLiteral("Class Summary"));
    const QString date = QStringLiteral("Date: ") + QDate::currentDate().toString(Qt::ISODate);
    const HPDF_REAL date_left = HEADER_RIGHT - PdfCanvas::width(canvas.regular(), 10, to_win_ansi(date));
    canvas.text(Weight::Regular, 10, WHITE, Align::Left, HEADER_LEFT, 720, Box{HEADER_LEFT, date_left - COLUMN_GAP},
                QStringLiteral("Course Code: ") + course_code);
    canvas.text(Weight::Regular, 10, WHITE, Align::Right, HEADER_RIGHT, 720, HEADER, date);

    canvas.text(Weight::Bold, 11, BLACK, Align::Left, LEFT, 688, BODY, figures_line(audit));
    draw_chart(canvas, audit, 530, 140);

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
        canvas.text(Weight::Bold, 11, NAVY, Align::Left, LEFT, y, BODY, title);
        y -= 14;
        for (const QString& item : items) {
            const QStringList lines = canvas.fill_lines(item, Weight::Regular, size, TEXT_WIDTH - 10);
            if (y - leading * lines.size() < FOOTER_TOP + 20) {
                ++left_out;
                continue;
            }
            bool first = true;
            for (const QString& line : lines) {
                canvas.text(Weight::Regular, size, BLACK, Align::Left, first ? LEFT : LEFT + 10, y, BODY, line);
                first = false;
                y -= leading;
            }
            y -= 2;
        }
    };
    if (const QString review = review_line(audit); !review.isEmpty())
        section(QStringLiteral("Review"), {review});
    section(QStringLiteral("Shared text"), audit.similarity);
    section(QStringLiteral("Where marks were lost"), criteria_lines(audit));
    section(QStringLiteral("Could not be marked (") + QString::number(audit.unmarked.size()) + QLatin1Char(')'),
            unmarked_lines(audit));
    section(QStringLiteral("Students with more than one file (") + QString::number(audit.repeated.size()) +
                QLatin1Char(')'),
            repeated_lines(audit));
    if (left_out > 0)
        canvas.text(Weight::Regular, size, SLATE, Align::Left, LEFT, FOOTER_TOP + 8, BODY,
                    QString::number(left_out) + QStringLiteral(" more lines are in the CSV and the text summary."));

    canvas.fill_rect(NAVY, 0, 0, PAGE_WIDTH, FOOTER_TOP - 10);
    canvas.text(Weight::Bold, 9, WHITE, Align::Centre, PAGE_WIDTH / 2, 11, HEADER,
                QStringLiteral("Brinmoor University Systems \u2022 Class Summary"));

    if (canvas.failed())
        throw ClassAuditError(QStringLiteral("The class summary could not be drawn: ") + canvas.error_text());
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
