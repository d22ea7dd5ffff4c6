#pragma once

#include "base/failure.h"
#include "grading/docx_styles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// Why a file cannot be read as a DOCX document; the message is meant for the lecturer.
class DocxError : public Failure
{
public:
    using Failure::Failure;
};

// One direct w:r child of a body paragraph, as it states itself; values inherited from styles or
// document defaults are never filled in. Views into the reader's buffers, valid during the call.
struct DocxRun {
    std::string_view text;                     // UTF-8: its own w:t, with w:tab, w:br and w:cr as white space
    std::optional<std::string_view> typeface;  // UTF-8: w:ascii of its own w:rPr/w:rFonts
    std::optional<double> size_pt;             // its own w:rPr/w:sz (half-points) in points
    // Beside the marks, filled only while the reader reads styles (DocxReader::read_styles):
    DocxStyles::Theme theme = DocxStyles::Theme::None;  // its own w:rFonts/@w:asciiTheme
    std::string_view character_style;                   // UTF-8: its own w:rStyle/@w:val
    std::string_view paragraph_style;                   // UTF-8: its paragraph's w:pStyle/@w:val so far
};

// One direct w:p child of w:body.
struct DocxParagraph {
    // The text of all its runs, those inside hyperlinks, fields, content controls, insertions and
    // text moved here included; text boxes anchored in it are other stories and left out, as are
    // deletions and text moved away from here.
    QString text;
    QString style_name;                  // w:name of its paragraph style, or of the default one
    std::optional<double> line_spacing;  // own w:spacing/@w:line / 240, for the "auto" rule only
    // Beside the marks, filled only while the reader reads styles:
    QString style_id;                                // its own w:pStyle/@w:val
    std::optional<DocxStyles::LineSpacing> spacing;  // its own w:spacing line and rule, any rule
};

// Streams the body of a WordprocessingML document out of its zip as the main part is inflated:
// no document tree is built and no run is kept past its end, so memory stays flat whatever the
// document holds. Elements and attributes are matched by namespace URI (transitional or strict),
// never by prefix. The main part and its styles are found through the package relationships.
class DocxReader
{
public:
    using ParagraphVisitor = std::function<void(const DocxParagraph&)>;
    using RunVisitor = std::function<void(const DocxRun&)>;

    // Deeper element nesting is refused: each level costs the XML parser memory.
    static constexpr int MAX_DEPTH = 1000;

    // What a hostile file could otherwise make the reader inflate, parse, hold or work through.
    // Each is far beyond any real submission (100,000 words are about 0.7 MiB of text).
    struct Limits {
        qint64 inflate_cap = qint64(256) * 1024 * 1024;      // bytes inflated per part: a zip bomb
        qint64 relationships_cap = qint64(1) * 1024 * 1024;  // the same for a relationships part, a short list
        qint64 max_token = qint64(16) * 1024 * 1024;         // one tag, which the parser must buffer whole
        qint64 max_text = qint64(16) * 1024 * 1024;          // body text, or style names, kept
        // Elements and attributes parsed over all parts read: ten times the 161,000 of a
        // 100,000-word essay marked up as Word does (rsids on every run, proofing marks); the same
        // essay written by LibreOffice, with tables and images, takes 82,000.
        qint64 max_work = 1'700'000;
    };

    static DocxReader from_file(const QString& path);
    // `bytes` is shared, not copied, and must stay unchanged while read() runs.
    static DocxReader from_bytes(const QByteArray& bytes);

    // Reads the styles part (when there is one), then the body of the main part in document
    // order: `visit_run` for each direct run of a paragraph as the run ends, then `visit_paragraph`
    // for the paragraph. What is passed is reused: copy what must outlive the call. Throws
    // DocxError when the file cannot be read as a DOCX document; what was visited before does not
    // make a valid reading.
    void read(const ParagraphVisitor& visit_paragraph, const RunVisitor& visit_run = RunVisitor());

    // Makes every read in progress, on any thread, stop soon (within a few thousand elements or one
    // inflated chunk) with DocxError "Reading the document was stopped"; later reads are unaffected.
    // For a window that closes in the middle of a file.
    static void abort_all();

    // The work units (elements and attributes) the last read() went through, against max_work.
    qint64 work_done() const { return work_; }

    // What the styles part and the theme say, for the evidence beside the marks and for a scheme that
    // judges what a reader sees: when set, read() also fills styles() and the runs' and paragraphs'
    // style fields. Marks that count only what the text sets itself never depend on it.
    // The theme (found through the main part's relationships) is read on a budget of its own, as
    // far as its body and headings fonts, and once per distinct part (by checksum and size, over all reads);
    // a theme that cannot be read only leaves its fonts unnamed. Styles past max_text are left out
    // of styles() rather than refused. So a file reads, fails or is refused exactly as without it.
    bool read_styles = true;
    const DocxStyles& styles() const { return styles_; }

    Limits limits;

private:
    DocxReader() = default;

    QString path_;
    QByteArray bytes_;
    bool in_memory_ = false;
    qint64 work_ = 0;
    DocxStyles styles_;
};

// Parses `xml` with the reader's XML parser and nothing else, for the start-up self-check: an
// empty text when it parses, else why not ("libxml2 cannot parse XML: ...").
QString check_xml_parsing(const QByteArray& xml);

// "256 MiB", "64 KiB" or "1000 bytes": how the limits are named in messages.
QString describe_byte_count(qint64 bytes);
