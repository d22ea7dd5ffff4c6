#include "reports/pdf_canvas.h"

#include "reports/unicode_font.h"
#include "reports/win_ansi.h"
#include "text/words.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// Characters that an embedded face is never asked for: control characters, and those beyond
// U+FFFF, as libharu's UTF-8 fonts number glyphs in 16 bits. U+FFFD stands for a broken surrogate.
bool embeddable(uint code_point)
{
    return code_point >= 0x20 && !(code_point >= 0x7F && code_point < 0xA0) && code_point <= 0xFFFF &&
           !(code_point >= 0xD800 && code_point < 0xE000) && code_point != 0xFFFD;
}

}  // namespace

// A text in the one font that shows it. Helvetica takes the characters in Windows-1252 (and
// prints "?" for any other); an embedded face takes them in UTF-8, with "?" already in place of
// what it lacks.
struct PdfCanvas::Shaped {
    HPDF_Font font = nullptr;
    bool embedded = false;
    QVector<uint> characters;
};

// How a text is drawn in its room.
struct PdfCanvas::Fitted {
    QByteArray bytes;
    HPDF_REAL size = 0;
    HPDF_REAL width = 0;
};

PdfCanvas::PdfCanvas(HPDF_Doc pdf, HaruErrors& errors)
    : pdf_(pdf)
    , errors_(errors)
{
    page_ = HPDF_AddPage(pdf);
    if (page_)
        HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
    regular_ = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    bold_ = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
}

void PdfCanvas::reset_errors()
{
    errors_ = HaruErrors();
    HPDF_ResetError(pdf_);
}

void PdfCanvas::check() const
{
    if (failed())
        throw PdfPartError{error_text()};
}

void PdfCanvas::fill_rect(const Colour& colour, HPDF_REAL x, HPDF_REAL y, HPDF_REAL width, HPDF_REAL height)
{
    HPDF_Page_SetRGBFill(page_, colour.r, colour.g, colour.b);
    HPDF_Page_Rectangle(page_, x, y, width, height);
    HPDF_Page_Fill(page_);
}

void PdfCanvas::line(const Colour& colour, HPDF_REAL x1, HPDF_REAL y1, HPDF_REAL x2, HPDF_REAL y2)
{
    HPDF_Page_SetRGBStroke(page_, colour.r, colour.g, colour.b);
    HPDF_Page_MoveTo(page_, x1, y1);
    HPDF_Page_LineTo(page_, x2, y2);
    HPDF_Page_Stroke(page_);
}

void PdfCanvas::set_line_width(HPDF_REAL width)
{
    HPDF_Page_SetLineWidth(page_, width);
}

HPDF_REAL PdfCanvas::width(HPDF_Font font, HPDF_REAL size, const QByteArray& text)
{
    const HPDF_TextWidth measured = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.constData()),
                                                        static_cast<HPDF_UINT>(text.size()));
    return static_cast<HPDF_REAL>(measured.width) * size / 1000;
}

void PdfCanvas::text(Weight weight, HPDF_REAL size, const Colour& colour, Align align, HPDF_REAL x, HPDF_REAL y,
                     const Box& box, const QString& text)
{
    const Shaped shaped = shape(weight, text);
    const HPDF_REAL room = align == Align::Left    ? box.right - x
                           : align == Align::Right ? x - box.left
                                                   : 2 * std::min(x - box.left, box.right - x);
    const Fitted fitted = fit(shaped, size, room);
    const HPDF_REAL start = align == Align::Left ? x : align == Align::Right ? x - fitted.width : x - fitted.width / 2;
    show(shaped.font, fitted.size, colour, start, y, fitted.bytes);
}

void PdfCanvas::show(HPDF_Font font, HPDF_REAL size, const Colour& colour, HPDF_REAL x, HPDF_REAL y,
                     const QByteArray& bytes)
{
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font, size);
    HPDF_Page_SetRGBFill(page_, colour.r, colour.g, colour.b);
    HPDF_Page_TextOut(page_, x, y, bytes.constData());
    HPDF_Page_EndText(page_);
}

QStringList PdfCanvas::fill_lines(const QString& text, Weight weight, HPDF_REAL size, HPDF_REAL room) const
{
    const HPDF_Font font = weight == Weight::Bold ? bold_ : regular_;
    const auto narrower = [&](const QString& line) { return width(font, size, to_win_ansi(line)) < room; };
    QStringList lines;
    QString line;
    for (const QString& word : split_words(text)) {
        if (line.isEmpty()) {
            line = word;
            continue;
        }
        const QString candidate = line + QLatin1Char(' ') + word;
        if (narrower(candidate)) {
            line = candidate;
        } else {
            lines.append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    for (QString& l : lines) {
        while (l.size() > 1 && !narrower(l))
            l.chop(1);
    }
    return lines;
}

namespace {

constexpr HPDF_REAL LEADING = 1.25f;    // of the size
constexpr HPDF_REAL BLANK_LINE = 0.5f;  // of the leading

HPDF_REAL span_of(const QStringList& lines, HPDF_REAL leading)
{
    HPDF_REAL span = 0;
    for (int i = 1; i < lines.size(); ++i)
        span += lines.at(i).isEmpty() ? leading * BLANK_LINE : leading;
    return span;
}

}  // namespace

PdfCanvas::Block PdfCanvas::fit_block(const QString& text, Weight weight, HPDF_REAL size, HPDF_REAL room,
                                      HPDF_REAL span) const
{
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    const auto fill = [&](HPDF_REAL at) {
        QStringList lines;
        for (const QString& paragraph : paragraphs) {
            const QStringList filled = fill_lines(paragraph, weight, at, room);
            if (filled.isEmpty()) {
                if (!lines.isEmpty() && !lines.last().isEmpty())
                    lines.append(QString());
            } else {
                lines += filled;
            }
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    Block block;
    for (HPDF_REAL at = size;; at -= 0.5f) {
        if (at < MIN_TEXT_SIZE)
            at = MIN_TEXT_SIZE;
        block.size = at;
        block.leading = at * LEADING;
        block.lines = fill(at);
        if (span_of(block.lines, block.leading) <= span)
            return block;
        if (at <= MIN_TEXT_SIZE)
            break;
    }
    // The lines that fit; a blank line never ends the block.
    while (!block.lines.isEmpty() && span_of(block.lines, block.leading) > span)
        block.lines.removeLast();
    while (!block.lines.isEmpty() && block.lines.last().isEmpty())
        block.lines.removeLast();
    block.cut = true;
    if (!block.lines.isEmpty()) {
        const HPDF_Font font = weight == Weight::Bold ? bold_ : regular_;
        QString& last = block.lines.last();
        while (!last.isEmpty() && width(font, block.size, to_win_ansi(last + QStringLiteral("..."))) >= room)
            last.chop(1);
        last = last.trimmed() + QStringLiteral("...");
    }
    return block;
}

HPDF_REAL PdfCanvas::block_span(const Block& block)
{
    return span_of(block.lines, block.leading);
}

void PdfCanvas::restore(HPDF_UINT depth)
{
    const HPDF_UINT16 mode = HPDF_Page_GetGMode(page_);
    if (mode == HPDF_GMODE_TEXT_OBJECT)
        HPDF_Page_EndText(page_);
    else if (mode == HPDF_GMODE_PATH_OBJECT || mode == HPDF_GMODE_CLIPPING_PATH)
        HPDF_Page_EndPath(page_);
    while (HPDF_Page_GetGStateDepth(page_) > depth)
        HPDF_Page_GRestore(page_);
}

// The font for the whole of `text`. A text is never split between fonts: Helvetica when
// Windows-1252 shows all of it, else the installed face that shows the most of it, provided
// it shows something Helvetica cannot.
PdfCanvas::Shaped PdfCanvas::shape(Weight weight, const QString& text)
{
    Shaped shaped;
    shaped.font = weight == Weight::Bold ? bold_ : regular_;
    shaped.characters = text.normalized(QString::NormalizationForm_C).toUcs4();
    if (std::all_of(shaped.characters.cbegin(), shaped.characters.cend(), in_win_ansi))
        return shaped;

    QVector<uint> wanted = shaped.characters;
    for (uint& code_point : wanted) {
        if (!embeddable(code_point))
            code_point = '?';
    }
    const UnicodeFace* face = find_unicode_face(wanted, weight == Weight::Bold);
    if (!face ||
        std::none_of(wanted.cbegin(), wanted.cend(), [face](uint c) { return !in_win_ansi(c) && face->covers(c); }))
        return shaped;
    const HPDF_Font font = embedded_font(*face);
    if (!font)
        return shaped;
    for (uint& code_point : wanted) {
        if (!face->covers(code_point))
            code_point = '?';
    }
    shaped.font = font;
    shaped.embedded = true;
    shaped.characters = wanted;
    return shaped;
}

// The face loaded into this document, once; nullptr when libharu cannot take it, and the
// texts meant for it stay in Helvetica.
HPDF_Font PdfCanvas::embedded_font(const UnicodeFace& face)
{
    const auto known = embedded_.find(&face);
    if (known != embedded_.end())
        return known->second;
    HPDF_Font font = nullptr;
    if (!failed()) {
        // Only documents that need it get the UTF-8 encoder, so the others stay as they were.
        if (!utf8_ready_)
            utf8_ready_ = HPDF_UseUTFEncodings(pdf_) == HPDF_OK;
        const QByteArray& file = face.file();
        const bool collection = file.toLower().endsWith(".ttc");
        const char* name = !utf8_ready_ ? nullptr
                           : collection ? HPDF_LoadTTFontFromFile2(pdf_, file.constData(),
                                                                   static_cast<HPDF_UINT>(face.index()), HPDF_TRUE)
                                        : HPDF_LoadTTFontFromFile(pdf_, file.constData(), HPDF_TRUE);
        if (name)
            font = HPDF_GetFont(pdf_, name, "UTF-8");
        if (!font)
            reset_errors();
    }
    embedded_.emplace(&face, font);
    return font;
}

// The first `count` characters in the font's encoding.
QByteArray PdfCanvas::encoded(const Shaped& shaped, int count)
{
    const QString text = QString::fromUcs4(shaped.characters.constData(), count);
    return shaped.embedded ? text.toUtf8() : to_win_ansi(text);
}

PdfCanvas::Fitted PdfCanvas::fit(const Shaped& shaped, HPDF_REAL size, HPDF_REAL room)
{
    const int length = shaped.characters.size();
    Fitted fitted{encoded(shaped, length), size, 0};
    fitted.width = width(shaped.font, size, fitted.bytes);
    if (fitted.width <= room)
        return fitted;

    // Width grows in step with the size; sizes kept to a tenth of a point.
    const HPDF_REAL smaller = std::floor(size * room / fitted.width * 10) / 10;
    if (smaller >= MIN_TEXT_SIZE) {
        fitted.size = smaller;
        fitted.width = width(shaped.font, smaller, fitted.bytes);
        return fitted;
    }

    // The longest start that fits with "..." after it; white space before the dots is dropped.
    // Its width never falls as the start grows, so halving finds it.
    const auto cut = [&](int count) {
        while (count > 0 && QChar::isSpace(shaped.characters.at(count - 1)))
            --count;
        return encoded(shaped, count) + QByteArrayLiteral("...");
    };
    int low = 0;
    int high = length - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (width(shaped.font, MIN_TEXT_SIZE, cut(middle)) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    fitted.bytes = cut(low);
    fitted.size = MIN_TEXT_SIZE;
    fitted.width = width(shaped.font, MIN_TEXT_SIZE, fitted.bytes);
    return fitted;
}
