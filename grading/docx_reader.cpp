#include "grading/docx_reader.h"

#include "grading/docx_body.h"
#include "grading/docx_package.h"
#include "grading/docx_styles_part.h"
#include "grading/docx_theme.h"

#include <memory>
#include <optional>
#include <string>

using namespace docx;

namespace {

// The usual names, for a package without relationships.
constexpr char DOCUMENT_PART[] = "word/document.xml";
constexpr char STYLES_PART[] = "word/styles.xml";

}  // namespace

QString describe_byte_count(qint64 bytes)
{
    constexpr qint64 KIB = 1024;
    constexpr qint64 MIB = KIB * KIB;
    if (bytes >= MIB && bytes % MIB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MIB);
    if (bytes >= KIB && bytes % KIB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KIB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

DocxReader DocxReader::from_file(const QString& path)
{
    DocxReader reader;
    reader.path_ = path;
    return reader;
}

DocxReader DocxReader::from_bytes(const QByteArray& bytes)
{
    DocxReader reader;
    reader.bytes_ = bytes;
    reader.in_memory_ = true;
    return reader;
}

void DocxReader::abort_all()
{
    abort_generation.fetch_add(1);
}

void DocxReader::read(const ParagraphVisitor& visit_paragraph, const RunVisitor& visit_run)
{
    work_ = 0;
    read_generation = abort_generation.load();
    const ZipArchive zip = in_memory_ ? open_bytes(bytes_) : open_file(path_);
    refuse_case_collisions(zip.get());
    // One buffer for every part: libxml2 copies what it is pushed.
    const std::unique_ptr<char[]> buffer(new char[CHUNK]);
    const Package package{zip.get(), limits, &work_, buffer.get()};

    // The main part is the package's officeDocument relationship; the usual name only for a
    // package without relationships.
    bool no_relationships = false;
    std::optional<std::string> main =
        package.related("_rels/.rels", std::string(), "/officeDocument", no_relationships);
    if (no_relationships)
        main = DOCUMENT_PART;
    if (!main)
        throw DocxError(QStringLiteral("Not a DOCX file: the package relationships name no main document part"));
    const zip_int64_t document_index = zip_name_locate(zip.get(), main->c_str(), ZIP_FL_NOCASE);
    if (document_index < 0)
        throw DocxError(QStringLiteral("Not a DOCX file: %1 is missing").arg(QString::fromUtf8(main->c_str())));

    // Its styles are the main part's own styles relationship, resolved from its folder.
    // With styles read, its theme is found in the same pass.
    styles_ = DocxStyles();
    std::optional<std::string> theme_part;
    std::optional<std::string> styles_part =
        package.related(relationships_of(*main), folder_of(*main), "/styles", no_relationships, "/theme",
                        read_styles ? &theme_part : nullptr);
    if (no_relationships)
        styles_part = STYLES_PART;
    if (theme_part)
        read_theme(package, *theme_part, styles_);
    const zip_int64_t styles_index = styles_part ? zip_name_locate(zip.get(), styles_part->c_str(), ZIP_FL_NOCASE) : -1;
    std::shared_ptr<const StylesRead> styles;
    if (styles_index >= 0)
        styles = read_styles_part(package, styles_index, *styles_part, read_styles);
    if (read_styles && styles && styles->model)
        styles_.take_styles_of(*styles->model);
    static const StyleTable NO_STYLES;

    read_body(package, document_index, *main, styles ? styles->table : NO_STYLES, visit_paragraph, visit_run,
              read_styles);
}
