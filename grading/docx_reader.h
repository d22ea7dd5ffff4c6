#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What a run states itself; values inherited from styles or document defaults are never filled in.
struct DocxRun {
    QString text;                     // its own w:t, with w:tab, w:br and w:cr as white space
    std::optional<QString> typeface;  // w:ascii of its own w:rPr/w:rFonts
    std::optional<double> size_pt;    // its own w:rPr/w:sz (half-points) in points
};

// One direct w:p child of w:body.
struct DocxParagraph {
    // The text of all its runs, those inside hyperlinks, fields, content controls and insertions
    // included; text boxes anchored in it are other stories and left out.
    QString text;
    QString style_name;                  // w:name of its paragraph style, or of the default one
    std::optional<double> line_spacing;  // own w:spacing/@w:line / 240, for the "auto" rule only
    std::vector<DocxRun> runs;           // its direct w:r children, in order
};

// Streams the body of a WordprocessingML document out of its zip as the main part is inflated:
// no document tree is built, so memory stays flat however long the document is. Elements and
// attributes are matched by namespace URI (transitional or strict), never by prefix.
class DocxReader
{
public:
    using ParagraphVisitor = std::function<void(const DocxParagraph&)>;

    // Deeper element nesting is refused: each level costs the XML parser memory.
    static constexpr int MAX_DEPTH = 1000;

    // What a hostile file could otherwise make the reader inflate, parse or hold. Each is far beyond
    // any real submission (100,000 words are about 0.7 MiB of text).
    struct Limits {
        qint64 inflate_cap = qint64(256) * 1024 * 1024;  // bytes inflated per part: a zip bomb
        qint64 max_token = qint64(16) * 1024 * 1024;     // one tag, which the parser must buffer whole
        qint64 max_text = qint64(16) * 1024 * 1024;      // body text, or style names, kept
    };

    static DocxReader from_file(const QString& path);
    // `bytes` is shared, not copied, and must stay unchanged while read() runs.
    static DocxReader from_bytes(const QByteArray& bytes);

    // Reads word/styles.xml (when present), then calls `visit` for each body paragraph in document
    // order. The paragraph passed is reused: copy what must outlive the call. Returns false with
    // error() set when the file cannot be read as a DOCX document; paragraphs visited before the
    // failure do not make a valid reading.
    bool read(const ParagraphVisitor& visit);

    const QString& error() const { return error_; }

    Limits limits;

private:
    DocxReader() = default;

    QString path_;
    QByteArray bytes_;
    bool in_memory_ = false;
    QString error_;
};

// Parses `xml` with the reader's XML parser and nothing else, for the start-up self-check: an
// empty text when it parses, else why not ("libxml2 cannot parse XML: ...").
QString check_xml_parsing(const QByteArray& xml);

// "256 MiB", "64 KiB" or "1000 bytes": how the limits are named in messages.
QString describe_byte_count(qint64 bytes);
