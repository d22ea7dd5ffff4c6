#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Writes small DOCX packages for tests: document.xml, an optional styles.xml and any other parts,
// into a real zip. The XML helpers use the usual "w" prefix; pass any XML to test others.
class DocxBuilder
{
public:
    static const char* const W_NS;

    // A whole word/document.xml around `body`, the content of w:body.
    static QByteArray document(const QString& body);
    // A whole word/styles.xml around `styles`, a run of w:style elements.
    static QByteArray styles(const QString& styles);
    // <w:style w:type="paragraph" w:styleId="ID"><w:name w:val="NAME"/></w:style>
    static QString paragraph_style(const QString& id, const QString& name, bool is_default = false);

    // A run; `font` and `half_points` go into its own w:rPr when set.
    static QString run(const QString& text, const QString& font = QString(), int half_points = 0);
    // A paragraph of `content` (runs); `style_id` and `line` (w:spacing/@w:line, rule auto) when set.
    static QString paragraph(const QString& content, const QString& style_id = QString(), int line = 0);
    // A relationships part: one Relationship per (type URI, target), Ids rId1, rId2 ...; a third
    // entry "External" marks the target mode.
    static QByteArray relationships(const QVector<QStringList>& relationships);
    // "w1 w2 ... wn".
    static QString words(int n, const QString& word = QStringLiteral("word"));

    DocxBuilder& set_document(const QByteArray& xml) { return add(QStringLiteral("word/document.xml"), xml); }
    DocxBuilder& set_styles(const QByteArray& xml) { return add(QStringLiteral("word/styles.xml"), xml); }
    DocxBuilder& add(const QString& name, const QByteArray& content, bool compress = true);

    // Writes the package; false (with a warning) when the zip cannot be written.
    bool write(const QString& path) const;
    QByteArray bytes() const;

private:
    struct Part {
        QString name;
        QByteArray content;
        bool compress;
    };
    QVector<Part> parts_;
};

// A small PDF with one text line per entry of `pages` (lines split at '\n'), in Helvetica.
QByteArray build_pdf(const QStringList& pages);

// An OLE compound file of 512-byte sectors (what Word 97-2003 and password protection write):
// the header, one FAT sector (sector 0), then the directory from sector 1 on, chained through the
// FAT, four entries a sector: the root, then an empty stream per name of `streams`.
QByteArray build_compound_file(const QStringList& streams);
// Where the FAT entry of `sector` lies in such a file, for a test to break the chain.
int compound_file_fat_entry(int sector);
