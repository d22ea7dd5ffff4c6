#pragma once

#include "base/failure.h"
#include "logging/log.h"
#include "reports/pdf_document.h"

#include <hpdf.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

class UnicodeFace;

// A failure inside an optional part of a page (a logo, a chart): PdfCanvas::draw_part logs it,
// never throws it out.
class PdfPartError : public Failure
{
public:
    using Failure::Failure;
};

// Drawing on the one page of a document, the receipt's and the class summary's alike. Text goes
// in as Unicode; it is shown in Helvetica whenever Windows-1252 can show it, so such pages need
// no embedded font.
class PdfCanvas
{
public:
    // A US Letter page, portrait.
    static constexpr HPDF_REAL PAGE_WIDTH = 612;
    // Text shrinks to fit its room down to this size; beyond it, it is cut.
    static constexpr HPDF_REAL MIN_TEXT_SIZE = 7;

    enum class Weight { Regular, Bold };
    enum class Align { Left, Centre, Right };

    // The stretch of the page, left to right, that a text keeps within.
    struct Box {
        HPDF_REAL left;
        HPDF_REAL right;
    };

    // Adds the page and the two Helvetica faces; ready() says whether libharu could.
    PdfCanvas(HPDF_Doc pdf, HaruErrors& errors);

    bool ready() const { return page_ && regular_ && bold_; }
    HPDF_Doc pdf() const { return pdf_; }
    HPDF_Page page() const { return page_; }
    HPDF_Font regular() const { return regular_; }
    HPDF_Font bold() const { return bold_; }

    bool failed() const { return errors_.code != HPDF_OK; }
    QString error_text() const { return haru_error_text(errors_); }
    void reset_errors();

    // Throws PdfPartError when libharu has reported an error since the last reset.
    void check() const;

    void fill_rect(const Colour& colour, HPDF_REAL x, HPDF_REAL y, HPDF_REAL width, HPDF_REAL height);
    // Stroked in the line width in force.
    void line(const Colour& colour, HPDF_REAL x1, HPDF_REAL y1, HPDF_REAL x2, HPDF_REAL y2);
    void set_line_width(HPDF_REAL width);

    static HPDF_REAL width(HPDF_Font font, HPDF_REAL size, const QByteArray& text);

    // `text` at `size` with its anchor at (x, y): its start, centre or end as `align` says. A text
    // wider than its room in `box` is drawn smaller, just filling the room, or, when that would
    // take it below MIN_TEXT_SIZE, at that size and cut with "..."; a text that fits is untouched.
    void text(Weight weight, HPDF_REAL size, const Colour& colour, Align align, HPDF_REAL x, HPDF_REAL y,
              const Box& box, const QString& text);

    // `bytes`, already in the encoding of `font`, with its start at (x, y).
    void show(HPDF_Font font, HPDF_REAL size, const Colour& colour, HPDF_REAL x, HPDF_REAL y, const QByteArray& bytes);

    // Greedy filling, measured in Helvetica: a word joins the line, after one space, while the line
    // stays narrower than `room`; a single word wider than it is cut.
    QStringList fill_lines(const QString& text, Weight weight, HPDF_REAL size, HPDF_REAL room) const;

    // Paragraphs (the lines of `text`) filled into a block `room` wide whose baselines may span
    // `span` from the first to the last: at `size`, or the largest smaller size down to
    // MIN_TEXT_SIZE, by half points, at which every line fits; at that size, the lines that fit, the
    // last of them ending in "...". An empty line of `lines` is a blank line of the text, half a
    // line's gap.
    struct Block {
        QStringList lines;
        HPDF_REAL size = 0;
        HPDF_REAL leading = 0;  // from one baseline to the next
        bool cut = false;       // not all of the text is there
    };
    Block fit_block(const QString& text, Weight weight, HPDF_REAL size, HPDF_REAL room, HPDF_REAL span) const;
    // The distance from the first baseline of `block` to its last.
    static HPDF_REAL block_span(const Block& block);

    // Draws an optional part of the page. When it fails, "{label}: {error}" is logged, the page is
    // brought back to the state it had before, and false is returned.
    template <typename Draw>
    bool draw_part(const QString& label, Draw draw)
    {
        const HPDF_UINT depth = HPDF_Page_GetGStateDepth(page_);
        QString error;
        try {
            draw();
            check();
            return true;
        } catch (const PdfPartError& failure) {
            error = failure.text;
        }
        log_line(QStringLiteral("%1: %2").arg(label, error));
        reset_errors();
        restore(depth);
        return false;
    }

private:
    struct Shaped;
    struct Fitted;

    void restore(HPDF_UINT depth);
    Shaped shape(Weight weight, const QString& text);
    HPDF_Font embedded_font(const UnicodeFace& face);
    static QByteArray encoded(const Shaped& shaped, int count);
    static Fitted fit(const Shaped& shaped, HPDF_REAL size, HPDF_REAL room);

    HPDF_Doc pdf_;
    HaruErrors& errors_;
    HPDF_Page page_ = nullptr;
    HPDF_Font regular_ = nullptr;
    HPDF_Font bold_ = nullptr;
    bool utf8_ready_ = false;
    std::map<const UnicodeFace*, HPDF_Font> embedded_;
};
