#pragma once

#include "grading/docx_xml.h"
#include "io/file_descriptor.h"
#include "io/zip_handles.h"

#include <zip.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The package: the zip a DOCX is, its parts and the relationships between them. Inside grading/ only.
namespace docx {

// Opens a submission for libzip. Only a regular file: a FIFO would block the open (and every
// read) for ever, a device never ends. Throws DocxError.
ZipArchive open_file(const QString& path);
ZipArchive open_bytes(const QByteArray& bytes);

// Part names are case-insensitive (ASCII), so two names equal but for case would make the part
// read depend on which one a lookup meets first: such a package is refused (DocxError).
void refuse_case_collisions(zip_t* zip);

// "word/" for "word/document.xml"; "" for a part at the top.
std::string folder_of(const std::string& part);
// Where a part's relationships are kept: word/_rels/document.xml.rels for word/document.xml.
std::string relationships_of(const std::string& part);

// Inflates `index` into a push parser for `sax`, chunk by chunk, within `limits`. Returns the
// failure, or an empty text.
QString stream_part(zip_t* zip, zip_uint64_t index, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, qint64 inflate_cap, char* buffer);

// The start of a part inflated ahead of parsing (to find it in a cache first), chunk by chunk as
// zip_fread returned them, so that the parse meets the same chunks, and fails the same way and at
// the same point, as one that inflates as it goes. A negative chunk is a failed read, 0 the end.
struct Inflated {
    std::unique_ptr<char[]> data;  // not zeroed before zip_fread fills it
    size_t size = 0;
    size_t capacity = 0;
    std::vector<zip_int64_t> chunks;
    std::string_view bytes() const { return std::string_view(data.get(), size); }
    bool complete() const { return !chunks.empty() && chunks.back() == 0; }
    bool failed() const { return !chunks.empty() && chunks.back() < 0; }
};

// Inflates `file` into `ahead` up to about `cap` bytes, or to its end or a failed read. The size the
// archive declares for it, when known, sizes the buffer once (it is only a hint: libzip delivers what
// the data holds).
void inflate_ahead(zip_file_t* file, qint64 cap, Inflated& ahead, quint64 declared = 0);

// stream_part over an open part: what `ahead` holds first, then the rest of `file`.
QString stream_file(zip_file_t* file, const Inflated& ahead, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, qint64 inflate_cap, char* buffer);

// What read() shares across the parts of one file.
struct Package {
    zip_t* zip;
    const DocxReader::Limits& limits;
    qint64* work;
    char* buffer;

    // Streams the part into `sax` against the file's work budget; throws DocxError when it fails.
    void stream(zip_int64_t index, const std::string& name, PartContext& ctx, xmlSAXHandler& sax,
                qint64 inflate_cap) const;
    // The same over an open part whose start is inflated ahead.
    void stream(zip_file_t* file, const Inflated& ahead, const std::string& name, PartContext& ctx, xmlSAXHandler& sax,
                qint64 inflate_cap) const;

    // The part the first relationship of `type_suffix` in `relationships` names, resolved from
    // `folder`; none when that relationships part is absent (`absent` set) or names none.
    // `also`, when given, gets the part of the first relationship of `also_suffix` the same way.
    std::optional<std::string> related(const std::string& relationships, const std::string& folder,
                                       const char* type_suffix, bool& absent, const char* also_suffix = nullptr,
                                       std::optional<std::string>* also = nullptr) const;
};

}  // namespace docx
