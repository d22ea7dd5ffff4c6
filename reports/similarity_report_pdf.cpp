#include "reports/similarity_report_pdf.h"

#include "reports/file_output.h"
#include "reports/pdf_canvas.h"
#include "reports/pdf_document.h"
#include "reports/program_files.h"

#include <hpdf.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace {

using Weight = PdfCanvas::Weight;
using Align = PdfCanvas::Align;
using Box = PdfCanvas::Box;

constexpr HPDF_REAL PAGE_WIDTH = PdfCanvas::PAGE_WIDTH;
constexpr HPDF_REAL LEFT = 50;
constexpr HPDF_REAL RIGHT = PAGE_WIDTH - LEFT;
constexpr HPDF_REAL GAP = 20;  // between the two columns
constexpr HPDF_REAL COLUMN = (RIGHT - LEFT - GAP) / 2;
constexpr HPDF_REAL FOOTER_TOP = 40;
constexpr HPDF_REAL BOTTOM = FOOTER_TOP + 16;  // the lowest baseline of the body
constexpr Box PAGE{0, PAGE_WIDTH};
constexpr Box BODY{LEFT, RIGHT};
constexpr Box LEFT_COLUMN{LEFT, LEFT + COLUMN};
constexpr Box RIGHT_COLUMN{LEFT + COLUMN + GAP, RIGHT};
// A report of a whole essay copied twice over stays a document one can print.
constexpr int MAX_PAGES = 60;

constexpr char REPORT_KEYWORD[] = "BrinmoorSimilarityReport";

QString percent(double share)
{
    return QString::number(std::lround(share * 100)) + QStringLiteral(" %");
}

// The name shown ("1234567 \u00B7 Anna M\u00FCller"), which holds the key; the key alone without one.
QString side_heading(const SimilarityReportSide& side)
{
    return side.display.isEmpty() ? side.student : side.display;
}

QString side_origin(const SimilarityReportSide& side)
{
    if (side.course.isEmpty())
        return QStringLiteral("This class");
    return QStringLiteral("Earlier work: ") + side.course +
           (side.assessment.isEmpty() ? QString() : QStringLiteral(", ") + side.assessment);
}

// The pages, one canvas each, and where the next line goes.
class Pages
{
public:
    Pages(HPDF_Doc pdf, HaruErrors& errors, const SimilarityReport& report)
        : pdf_(pdf)
        , errors_(errors)
        , report_(report)
    {
    }

    PdfCanvas& canvas() { return *canvas_; }
    HPDF_REAL y = 0;
    bool full = false;  // MAX_PAGES reached: nothing more is drawn

    // A new page with the running header; false when no more may be added.
    bool next()
    {
        if (pages_ >= MAX_PAGES) {
            full = true;
            return false;
        }
        canvas_ = std::make_unique<PdfCanvas>(pdf_, errors_);
        if (!canvas_->ready())
            throw SimilarityReportError(QStringLiteral("The PDF writer cannot add a page: ") +
                                        haru_error_text(errors_));
        ++pages_;
        PdfCanvas& c = *canvas_;
        if (pages_ == 1) {
            c.fill_rect(NAVY, 0, 712, PAGE_WIDTH, 80);
            c.text(Weight::Bold, 22, WHITE, Align::Centre, PAGE_WIDTH / 2, 756, PAGE,
                   QStringLiteral("BRINMOOR UNIVERSITY"));
            c.text(Weight::Regular, 14, WHITE, Align::Centre, PAGE_WIDTH / 2, 732, PAGE,
                   QStringLiteral("Shared Text Between Two Submissions"));
            QString course = report_.course.isEmpty() ? QString() : QStringLiteral("Course Code: ") + report_.course;
            if (!report_.course.isEmpty() && !report_.assessment.isEmpty())
                course += QStringLiteral(" \u00B7 ") + report_.assessment;
            c.text(Weight::Regular, 10, WHITE, Align::Left, 30, 718, Box{30, PAGE_WIDTH / 2 + 60}, course);
            c.text(Weight::Regular, 10, WHITE, Align::Right, PAGE_WIDTH - 30, 718,
                   Box{PAGE_WIDTH / 2 + 70, PAGE_WIDTH - 30}, QStringLiteral("Created: ") + created());
            y = 690;
        } else {
            c.fill_rect(NAVY, 0, 762, PAGE_WIDTH, 30);
            c.text(Weight::Bold, 10, WHITE, Align::Left, LEFT, 773, BODY,
                   QStringLiteral("Shared text: ") + report_.a.student + QStringLiteral(" and ") + report_.b.student +
                       QStringLiteral(" (continued)"));
            y = 742;
        }
        c.fill_rect(NAVY, 0, 0, PAGE_WIDTH, FOOTER_TOP - 10);
        c.text(Weight::Bold, 9, WHITE, Align::Centre, PAGE_WIDTH / 2, 11, PAGE,
               QStringLiteral("Brinmoor University Systems \u2022 Shared text, not a finding \u2022 Page ") +
                   QString::number(pages_));
        return true;
    }

    // Room for `height` more below y, on this page or a new one; false when the report is full.
    bool room(HPDF_REAL height)
    {
        if (full)
            return false;
        if (canvas_ && y - height >= BOTTOM)
            return true;
        return next();
    }

    QString created() const
    {
        return report_.created.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                         : report_.created;
    }

private:
    HPDF_Doc pdf_;
    HaruErrors& errors_;
    const SimilarityReport& report_;
    std::unique_ptr<PdfCanvas> canvas_;
    int pages_ = 0;
};

constexpr HPDF_REAL TEXT_SIZE = 9;
constexpr HPDF_REAL LEADING = 11.5f;

// A paragraph across the page, filled.
void paragraph(Pages& pages, const QString& text, Weight weight = Weight::Regular, const Colour& colour = BLACK)
{
    if (!pages.room(LEADING))
        return;
    for (const QString& line : pages.canvas().fill_lines(text, weight, TEXT_SIZE, RIGHT - LEFT)) {
        if (!pages.room(LEADING))
            return;
        pages.canvas().text(weight, TEXT_SIZE, colour, Align::Left, LEFT, pages.y, BODY, line);
        pages.y -= LEADING;
    }
}

void heading(Pages& pages, const QString& text)
{
    if (!pages.room(LEADING * 3))
        return;
    pages.y -= 6;
    pages.canvas().text(Weight::Bold, 11, NAVY, Align::Left, LEFT, pages.y, BODY, text);
    pages.y -= 15;
}

void draw_passage(Pages& pages, const SimilarityReport& report, int number, const SimilarityReportPassage& passage)
{
    if (!pages.room(LEADING * 4))
        return;
    pages.y -= 4;
    pages.canvas().text(Weight::Bold, 9.5f, NAVY, Align::Left, LEFT, pages.y, BODY,
                        QStringLiteral("Passage ") + QString::number(number) + QStringLiteral(" of ") +
                            QString::number(report.passage_count) + QStringLiteral(": ") +
                            QString::number(passage.words_a) + QStringLiteral(" words in ") + report.a.student +
                            QStringLiteral(", ") + QString::number(passage.words_b) + QStringLiteral(" in ") +
                            report.b.student);
    pages.y -= LEADING + 2;
    const QStringList left = pages.canvas().fill_lines(passage.text_a, Weight::Regular, 8.5f, COLUMN - 4);
    const QStringList right = pages.canvas().fill_lines(passage.text_b, Weight::Regular, 8.5f, COLUMN - 4);
    const int lines = std::max(left.size(), right.size());
    const HPDF_REAL leading = 10.5f;
    for (int i = 0; i < lines; ++i) {
        if (pages.y - leading < BOTTOM) {
            if (!pages.room(LEADING * 3))
                return;
            // The columns go on side by side under their students' names.
            pages.canvas().text(Weight::Bold, 8.5f, SLATE, Align::Left, LEFT, pages.y, LEFT_COLUMN,
                                report.a.student + QStringLiteral(" (continued)"));
            pages.canvas().text(Weight::Bold, 8.5f, SLATE, Align::Left, RIGHT_COLUMN.left, pages.y, RIGHT_COLUMN,
                                report.b.student + QStringLiteral(" (continued)"));
            pages.y -= leading + 2;
        } else if (i == 0) {
            pages.canvas().text(Weight::Bold, 8.5f, SLATE, Align::Left, LEFT, pages.y, LEFT_COLUMN, report.a.student);
            pages.canvas().text(Weight::Bold, 8.5f, SLATE, Align::Left, RIGHT_COLUMN.left, pages.y, RIGHT_COLUMN,
                                report.b.student);
            pages.y -= leading + 2;
        }
        if (i < left.size())
            pages.canvas().text(Weight::Regular, 8.5f, BLACK, Align::Left, LEFT, pages.y, LEFT_COLUMN, left.at(i));
        if (i < right.size())
            pages.canvas().text(Weight::Regular, 8.5f, BLACK, Align::Left, RIGHT_COLUMN.left, pages.y, RIGHT_COLUMN,
                                right.at(i));
        pages.y -= leading;
    }
    pages.canvas().set_line_width(0.5f);
    pages.canvas().line(SLATE, LEFT, pages.y + 4, RIGHT, pages.y + 4);
    pages.y -= 6;
}

}  // namespace

QByteArray render_similarity_report(const SimilarityReport& report)
{
    HaruErrors errors;
    const PdfDocument document(HPDF_New(record_haru_error, &errors));
    if (!document)
        throw SimilarityReportError(QStringLiteral("The PDF writer cannot create a document"));
    HPDF_Doc pdf = document.get();
    HPDF_SetCompressionMode(pdf, HPDF_COMP_TEXT | HPDF_COMP_METADATA);
    mark_as_program_pdf(pdf);
    HPDF_SetInfoAttr(pdf, HPDF_INFO_KEYWORDS, REPORT_KEYWORD);

    Pages pages(pdf, errors, report);
    pages.next();
    PdfCanvas& first = pages.canvas();
    // Both students side by side, each with the share of their text the other holds.
    const SimilarityReportSide* sides[] = {&report.a, &report.b};
    const Box columns[] = {LEFT_COLUMN, RIGHT_COLUMN};
    for (int i = 0; i < 2; ++i) {
        const SimilarityReportSide& side = *sides[i];
        const Box& box = columns[i];
        first.text(Weight::Bold, 13, BLACK, Align::Left, box.left, 672, box, side_heading(side));
        first.text(Weight::Regular, 9, SLATE, Align::Left, box.left, 658, box, side_origin(side));
        if (!side.file.isEmpty())
            first.text(Weight::Regular, 9, SLATE, Align::Left, box.left, 646, box,
                       QStringLiteral("File: ") + side.file);
        first.text(Weight::Bold, 11, NAVY, Align::Left, box.left, 630, box,
                   percent(side.share) + QStringLiteral(" of this text is shared with the other"));
    }
    pages.y = 606;
    paragraph(pages,
              report.a.student + QStringLiteral(" and ") + report.b.student + QStringLiteral(" share ") +
                  percent(report.a.share) + QStringLiteral(" / ") + percent(report.b.share) +
                  QStringLiteral(" of their text, in ") + QString::number(report.passage_count) +
                  (report.passage_count == 1 ? QStringLiteral(" passage.") : QStringLiteral(" passages.")),
              Weight::Bold);
    paragraph(pages,
              QStringLiteral("This report states that the two submissions share text, and shows where. It is "
                             "not a finding of copying or of misconduct: text can be shared for many "
                             "reasons (a common source, quotation, work done together as allowed), and the "
                             "lecturer judges what it means. The program never changes a mark for it."),
              Weight::Regular, SLATE);

    heading(pages, QStringLiteral("What the files say of themselves"));
    if (report.facts.isEmpty())
        paragraph(pages, QStringLiteral("The two files have none of these in common: document identifier, editing "
                                        "sessions, author, last saved by, embedded images."));
    for (const QString& fact : report.facts)
        paragraph(pages, QStringLiteral("\u2022 ") + fact);
    if (!report.caveat.isEmpty())
        paragraph(pages, report.caveat, Weight::Regular, SLATE);

    heading(pages, QStringLiteral("The shared passages, as each student wrote them"));
    if (!report.passages_note.isEmpty())
        paragraph(pages, report.passages_note);
    else if (report.passages.empty())
        paragraph(pages, QStringLiteral("No passage is long enough to show: the shared fingerprints are scattered."));
    int number = 0;
    for (const SimilarityReportPassage& passage : report.passages) {
        draw_passage(pages, report, ++number, passage);
        if (pages.full)
            break;
    }
    if (pages.full) {
        // The last page's foot, over its footer band's top.
        pages.canvas().text(Weight::Bold, 9, SLATE, Align::Left, LEFT, FOOTER_TOP + 4, BODY,
                            QStringLiteral("The report stops after ") + QString::number(MAX_PAGES) +
                                QStringLiteral(" pages; the program shows every passage."));
    }

    if (pages.canvas().failed())
        throw SimilarityReportError(QStringLiteral("The report could not be drawn: ") + pages.canvas().error_text());
    QString failure;
    QByteArray bytes = document_bytes(pdf, errors, failure);
    if (!failure.isEmpty())
        throw SimilarityReportError(failure);
    return bytes;
}

namespace {

// A key as part of a file name: no separator, no control character, no leading dot.
QString safe_part(const QString& key)
{
    QString out;
    for (const QChar c : key) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
                         c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                         c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                         c == QLatin1Char('|');
        out += bad ? QLatin1Char('_') : c;
    }
    while (out.startsWith(QLatin1Char('.')))
        out.replace(0, 1, QLatin1Char('_'));
    return out.isEmpty() ? QStringLiteral("_") : out;
}

}  // namespace

QString similarity_report_file_name(const SimilarityReport& report)
{
    QString b = safe_part(report.b.student);
    if (!report.b.course.isEmpty())
        b += QStringLiteral(" (") + safe_part(report.b.course) +
             (report.b.assessment.isEmpty() ? QString() : QStringLiteral(", ") + safe_part(report.b.assessment)) +
             QLatin1Char(')');
    QString name = safe_part(report.a.student) + QStringLiteral(" and ") + b;
    // Within the 255 bytes of a name on common file systems, with room for a suffix.
    while (name.toUtf8().size() > 200)
        name.chop(1);
    return name + QStringLiteral(".pdf");
}

SimilarityReportsWritten write_similarity_reports(const QString& folder, const std::vector<SimilarityReport>& reports)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw SimilarityReportError(QStringLiteral("cannot create the folder '") + folder + QLatin1Char('\''));
    SimilarityReportsWritten out;
    const QDir dir(folder);
    QStringList taken;
    for (const SimilarityReport& report : reports) {
        QString path = dir.filePath(similarity_report_file_name(report));
        // Two pairs whose names come out alike after the unsafe characters went: numbered.
        for (int n = 2; taken.contains(path); ++n)
            path = dir.filePath(similarity_report_file_name(report).chopped(4) + QStringLiteral(" (") +
                                QString::number(n) + QStringLiteral(").pdf"));
        taken.append(path);
        const QFileInfo there(path);
        const bool exists = there.exists() || there.isSymLink();
        if (exists && (!there.isFile() || !is_program_pdf(path))) {
            out.failures.push_back({path, QStringLiteral("a file that this program did not write is there; it was "
                                                         "left as it is")});
            continue;
        }
        try {
            const QString reason = replace_file(path, render_similarity_report(report));
            if (!reason.isEmpty()) {
                out.failures.push_back({path, reason});
                continue;
            }
        } catch (const SimilarityReportError& error) {
            out.failures.push_back({path, error.text});
            continue;
        }
        out.written.append(path);
        if (exists)
            out.replaced.append(path);
    }
    return out;
}
