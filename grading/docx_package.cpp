#include "grading/docx_package.h"

#include "grading/compound_file.h"
#include "grading/xml_handles.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace docx {

namespace {

constexpr char PACKAGE_RELATIONSHIPS[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// ---- Relationship parts: the target of the first relationship of a type.

struct RelationshipsContext : PartContext {
    const char* type_suffix = nullptr;  // "/officeDocument": transitional and strict types alike
    std::optional<std::string> target;
    // A second type looked for in the same pass, so a part is never parsed (and counted) twice.
    const char* also_suffix = nullptr;
    std::optional<std::string> also_target;
};

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void relationships_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                         int attribute_count, int, const xmlChar** atts)
{
    auto* ctx = static_cast<RelationshipsContext*>(data);
    if (ctx->stopped() || !ctx->enter(attribute_count))
        return;
    const bool in_namespace = uri && std::strcmp(text(uri), PACKAGE_RELATIONSHIPS) == 0;
    if (ctx->depth == 1) {
        if (!in_namespace || !is(local, "Relationships"))
            ctx->fail(QStringLiteral("Not a DOCX file: %1 is not a relationships part").arg(ctx->part));
        return;
    }
    if (ctx->depth != 2 || !in_namespace || !is(local, "Relationship"))
        return;
    if (ctx->target && (!ctx->also_suffix || ctx->also_target))
        return;
    const auto type = unqualified_attribute(attribute_count, atts, "Type");
    const auto target = unqualified_attribute(attribute_count, atts, "Target");
    const auto mode = unqualified_attribute(attribute_count, atts, "TargetMode");
    if (!type || !target || (mode && *mode != "Internal"))
        return;
    if (!ctx->target && ends_with(*type, ctx->type_suffix))
        ctx->target = std::string(*target);
    else if (ctx->also_suffix && !ctx->also_target && ends_with(*type, ctx->also_suffix))
        ctx->also_target = std::string(*target);
}

void relationships_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    --static_cast<RelationshipsContext*>(data)->depth;
}

// The part a relationship target names, from the folder of its source ("" for the package, else
// ending in '/'); none for a target outside the package.
std::optional<std::string> resolve_target(const std::string& folder, std::string_view target)
{
    if (target.find(':') != std::string_view::npos || target.find('?') != std::string_view::npos ||
        target.find('#') != std::string_view::npos)
        return std::nullopt;  // a URI with a scheme, a query or a fragment names no part
    std::string path = target.substr(0, 1) == "/" ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string part;
    for (const std::string& segment : segments)
        part += (part.empty() ? "" : "/") + segment;
    if (part.empty())
        return std::nullopt;
    return part;
}

// Why a file libzip could not open is no DOCX document. What is no zip archive may be one of the
// compound files Word writes: a password-protected document, or a Word 97-2003 one renamed.
QString open_failure(ZipError& error, const ReadAt& read, quint64 size)
{
    if (zip_error_code_zip(&error.error) != ZIP_ER_NOZIP)
        return QStringLiteral("Cannot open the file: %1").arg(QString::fromUtf8(zip_error_strerror(&error.error)));
    switch (compound_file_kind(read, size)) {
    case CompoundFile::Encrypted:
        return QStringLiteral("The DOCX file is password-protected");
    case CompoundFile::WordDocument:
        return QStringLiteral("This is a Word 97\u20132003 .doc file, not a DOCX file");
    case CompoundFile::None:
    case CompoundFile::Other:
        break;
    }
    return QStringLiteral("Not a DOCX file: not a zip archive, or a truncated one");
}

ReadAt read_descriptor(int fd)
{
    return [fd](quint64 offset, char* buffer, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd, buffer + done, size - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    };
}

ReadAt read_bytes(const QByteArray& bytes)
{
    return [&bytes](quint64 offset, char* buffer, size_t size) {
        if (offset > quint64(bytes.size()) || size > quint64(bytes.size()) - offset)
            return false;
        std::memcpy(buffer, bytes.constData() + offset, size);
        return true;
    };
}

}  // namespace

// O_NONBLOCK makes the open itself return on a FIFO; fstat on the descriptor then checks what was
// opened, so nothing can be swapped in between.
ZipArchive open_file(const QString& path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        throw DocxError(QStringLiteral("Cannot open the file: %1").arg(qt_error_string(errno)));
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throw DocxError(QStringLiteral("Cannot open the file: %1").arg(qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        throw DocxError(QStringLiteral("Cannot open the file: file to open is a directory"));
    if (!S_ISREG(info.st_mode))
        throw DocxError(QStringLiteral("Cannot open the file: not a regular file"));
    if (info.st_size == 0)
        throw DocxError(QStringLiteral("Not a DOCX file: the file is empty"));  // libzip takes it for an empty archive
    int code = 0;
    ZipArchive zip(zip_fdopen(fd.get(), ZIP_RDONLY, &code));
    if (!zip) {
        ZipError error;
        zip_error_set(&error.error, code, errno);
        throw DocxError(open_failure(error, read_descriptor(fd.get()), quint64(info.st_size)));
    }
    fd.release();  // libzip closed it: the archive reads its own duplicate
    return zip;
}

ZipArchive open_bytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        throw DocxError(QStringLiteral("Not a DOCX file: the file is empty"));
    ZipError error;
    ZipSource source(zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error.error));
    const ReadAt read = read_bytes(bytes);
    if (!source)
        throw DocxError(open_failure(error, read, quint64(bytes.size())));
    ZipArchive zip(zip_open_from_source(source.get(), ZIP_RDONLY, &error.error));
    if (!zip)
        throw DocxError(open_failure(error, read, quint64(bytes.size())));
    source.release();  // the archive owns it now
    return zip;
}

void refuse_case_collisions(zip_t* zip)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    std::unordered_set<std::string> seen;
    seen.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), 0);
        if (!name)
            continue;
        std::string folded(name);
        if (folded.empty() || folded.back() == '/')
            continue;  // a folder entry
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
        if (!seen.insert(folded).second)
            throw DocxError(QStringLiteral("Refused DOCX file: the package holds more than one part named %1, "
                                           "letter case aside")
                                .arg(QString::fromUtf8(name)));
    }
}

std::string folder_of(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relationships_of(const std::string& part)
{
    const std::string folder = folder_of(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

QString stream_part(zip_t* zip, zip_uint64_t index, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, qint64 inflate_cap, char* buffer)
{
    const ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file)
        return QStringLiteral("Cannot read %1 in the DOCX file (%2)")
            .arg(ctx.part, QString::fromUtf8(zip_strerror(zip)));
    return stream_file(file.get(), Inflated(), ctx, sax, limits, inflate_cap, buffer);
}

void inflate_ahead(zip_file_t* file, qint64 cap, Inflated& ahead, quint64 declared)
{
    // Room for the last read, which finds the end, past the declared size.
    if (ahead.capacity == 0 && declared > 0 && declared <= quint64(cap)) {
        ahead.capacity = size_t(declared) + size_t(CHUNK);
        ahead.data.reset(new char[ahead.capacity]);
    }
    while (!ahead.complete() && !ahead.failed() && qint64(ahead.size) < cap) {
        if (ahead.capacity - ahead.size < size_t(CHUNK)) {
            const size_t capacity = std::max(ahead.capacity * 2, ahead.size + size_t(CHUNK));
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (ahead.size > 0)
                std::memcpy(grown.get(), ahead.data.get(), ahead.size);
            ahead.data = std::move(grown);
            ahead.capacity = capacity;
        }
        const zip_int64_t n = zip_fread(file, ahead.data.get() + ahead.size, CHUNK);
        ahead.size += size_t(std::max<zip_int64_t>(n, 0));
        ahead.chunks.push_back(n);
    }
}

QString stream_file(zip_file_t* file, const Inflated& ahead, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, qint64 inflate_cap, char* buffer)
{
    const QString& name = ctx.part;
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &ctx, nullptr, 0, nullptr));
    if (!parser)
        return QStringLiteral("Out of memory while reading %1").arg(name);
    ctx.parser = parser.get();
    // Never the network, never entity substitution, never a DTD loaded; no limit lifted.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    ctx.max_text = limits.max_text;
    ctx.max_work = limits.max_work;
    qint64 total = 0;
    size_t next_ahead = 0;
    size_t ahead_offset = 0;
    for (;;) {
        if (aborted())
            return QLatin1String(STOPPED);
        const char* data = buffer;
        zip_int64_t n;
        if (next_ahead < ahead.chunks.size()) {
            n = ahead.chunks[next_ahead++];
            data = ahead.data.get() + ahead_offset;
            ahead_offset += size_t(std::max<zip_int64_t>(n, 0));
        } else {
            n = zip_fread(file, buffer, CHUNK);
        }
        if (n < 0)
            return QStringLiteral("Damaged DOCX file: cannot inflate %1 (%2)")
                .arg(name, QString::fromUtf8(zip_file_strerror(file)));
        total += n;
        if (total > inflate_cap)
            return QStringLiteral("Refused DOCX file: %1 inflates to more than %2")
                .arg(name, describe_byte_count(inflate_cap));
        const int status = xmlParseChunk(parser.get(), data, int(n), n == 0);
        if (!ctx.failure.isEmpty())
            return ctx.failure;
        if (status != 0 || ctx.malformed || (n == 0 && !parser->wellFormed)) {
            const xmlError* error = xmlCtxtGetLastError(parser.get());
            // A failed conversion from the declared encoding is returned, not recorded as an error.
            if (!error && status == XML_ERR_INVALID_ENCODING)
                return QStringLiteral("Damaged DOCX file: %1 is not in the character encoding it declares").arg(name);
            return QStringLiteral("Damaged DOCX file: malformed XML in %1 at line %2 (%3)")
                .arg(name, QString::number(error ? error->line : 0),
                     describe_xml_error(error, n == 0, ctx.root_seen && ctx.depth == 0));
        }
        if (n == 0)
            return QString();
        // Character data is reported as it comes, but a tag waits in the parser's buffer until it is whole.
        if (total - qint64(xmlByteConsumed(parser.get())) > limits.max_token)
            return QStringLiteral("Refused DOCX file: %1 has a single XML tag longer than %2")
                .arg(name, describe_byte_count(limits.max_token));
    }
}

void Package::stream(zip_int64_t index, const std::string& name, PartContext& ctx, xmlSAXHandler& sax,
                     qint64 inflate_cap) const
{
    ctx.part = QString::fromUtf8(name.data(), int(name.size()));
    ctx.work = work;
    const QString failure = stream_part(zip, zip_uint64_t(index), ctx, sax, limits, inflate_cap, buffer);
    if (!failure.isEmpty())
        throw DocxError(failure);
}

void Package::stream(zip_file_t* file, const Inflated& ahead, const std::string& name, PartContext& ctx,
                     xmlSAXHandler& sax, qint64 inflate_cap) const
{
    ctx.part = QString::fromUtf8(name.data(), int(name.size()));
    ctx.work = work;
    const QString failure = stream_file(file, ahead, ctx, sax, limits, inflate_cap, buffer);
    if (!failure.isEmpty())
        throw DocxError(failure);
}

std::optional<std::string> Package::related(const std::string& relationships, const std::string& folder,
                                            const char* type_suffix, bool& absent, const char* also_suffix,
                                            std::optional<std::string>* also) const
{
    const zip_int64_t index = zip_name_locate(zip, relationships.c_str(), ZIP_FL_NOCASE);
    absent = index < 0;
    if (absent)
        return std::nullopt;
    RelationshipsContext ctx;
    ctx.type_suffix = type_suffix;
    ctx.also_suffix = also ? also_suffix : nullptr;
    xmlSAXHandler sax = sax_handler(relationships_start, relationships_end, nullptr);
    stream(index, relationships, ctx, sax, std::min(limits.relationships_cap, limits.inflate_cap));
    if (also && ctx.also_target)
        *also = resolve_target(folder, *ctx.also_target);
    if (!ctx.target)
        return std::nullopt;
    return resolve_target(folder, *ctx.target);
}

}  // namespace docx
