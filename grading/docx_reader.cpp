#include "grading/docx_reader.h"

#include "grading/c_handles.h"

#include <QFile>

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Expat reports a namespaced name as URI, this separator, local name. A control character cannot
// occur in an XML 1.0 name or URI, so the split is unambiguous.
constexpr XML_Char NS_SEP = '\x01';
constexpr char W_TRANSITIONAL[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char W_STRICT[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char MARKUP_COMPATIBILITY[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr char DOCUMENT_PART[] = "word/document.xml";
constexpr char STYLES_PART[] = "word/styles.xml";
// Inflated straight into expat's own buffer, one chunk at a time.
constexpr int CHUNK = 64 * 1024;

// One namespace URI, compared against expat's "URI<sep>local" names.
struct Namespace {
    const char* uri = nullptr;
    size_t length = 0;

    void set(const char* u)
    {
        uri = u;
        length = std::strlen(u);
    }
    // The local name when `name` is in this namespace, else null.
    const char* local(const XML_Char* name) const
    {
        if (std::strncmp(name, uri, length) != 0 || name[length] != NS_SEP)
            return nullptr;
        return name + length + 1;
    }
};

// Picks the WordprocessingML flavour from the root element, which must be `root` in it.
bool detect_wordprocessing(const XML_Char* name, const char* root, Namespace& w)
{
    for (const char* uri : {W_TRANSITIONAL, W_STRICT}) {
        w.set(uri);
        const char* local = w.local(name);
        if (local && std::strcmp(local, root) == 0)
            return true;
    }
    return false;
}

const XML_Char* attribute(const XML_Char** atts, const Namespace& w, const char* local)
{
    for (; *atts; atts += 2) {
        const char* l = w.local(atts[0]);
        if (l && std::strcmp(l, local) == 0)
            return atts[1];
    }
    return nullptr;
}

bool is_on(const char* v)
{
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0;
}

std::optional<long long> parse_integer(const char* v)
{
    const char* end = v + std::strlen(v);
    if (*v == '+')
        ++v;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(v, end, value);
    if (ec != std::errc() || ptr != end || v == end)
        return std::nullopt;
    return value;
}

// w:sz is a count of half-points or, in newer schemas, a measure with its unit ("12pt").
std::optional<double> parse_size_pt(const char* v)
{
    if (const auto half_points = parse_integer(v))
        return double(*half_points) / 2.0;
    const char* end = v + std::strlen(v);
    if (end - v < 3)
        return std::nullopt;
    const char* unit = end - 2;
    double number = 0;
    const auto [ptr, ec] = std::from_chars(v, unit, number);
    if (ec != std::errc() || ptr != unit)
        return std::nullopt;
    static const struct {
        const char* unit;
        double points;
    } UNITS[] = {{"pt", 1.0}, {"pc", 12.0}, {"pi", 12.0}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}};
    for (const auto& u : UNITS) {
        if (std::strcmp(unit, u.unit) == 0)
            return number * u.points;
    }
    return std::nullopt;
}

QString part_name(const char* part)
{
    return QString::fromLatin1(part);
}

// What every part's handlers share: the nesting depth and the reason a handler stopped the parse.
struct PartContext {
    XML_Parser parser = nullptr;
    const char* part = nullptr;
    int depth = 0;
    QString failure;
    qint64 kept = 0;  // text held for the caller, against max_text
    qint64 max_text = 0;

    bool stopped() const { return !failure.isEmpty(); }
    void fail(const QString& message)
    {
        if (stopped())
            return;
        failure = message;
        XML_StopParser(parser, XML_FALSE);
    }
    // Counts one more level; false (and the parse stopped) when nesting is too deep.
    bool enter()
    {
        if (++depth <= DocxReader::MAX_DEPTH)
            return true;
        fail(QStringLiteral("Refused DOCX file: %1 nests elements more than %2 deep")
                 .arg(part_name(part))
                 .arg(DocxReader::MAX_DEPTH));
        return false;
    }
    // Counts `bytes` more kept; false (and the parse stopped) beyond the limit.
    bool keep(qint64 bytes, const char* what)
    {
        kept += bytes;
        if (kept <= max_text)
            return true;
        fail(QStringLiteral("Refused DOCX file: %1 holds more than %2 of %3")
                 .arg(part_name(part), describe_byte_count(max_text), QLatin1String(what)));
        return false;
    }
};

// A WordprocessingML part has no business declaring a DTD; refusing any keeps entity bombs out.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* ctx = static_cast<PartContext*>(data);
    ctx->fail(QStringLiteral("Refused DOCX file: %1 contains a document type declaration").arg(part_name(ctx->part)));
}

Parser make_parser(PartContext& ctx)
{
    Parser parser(XML_ParserCreateNS(nullptr, NS_SEP));
    if (!parser)
        return parser;
    ctx.parser = parser.get();
    XML_SetUserData(parser.get(), &ctx);
    XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
    return parser;
}

// Inflates `index` into the parser chunk by chunk, within `limits`. Returns the failure, or an
// empty text.
QString stream_part(zip_t* zip, zip_uint64_t index, PartContext& ctx, const DocxReader::Limits& limits)
{
    const QString name = part_name(ctx.part);
    const ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file)
        return QStringLiteral("Cannot read %1 in the DOCX file (%2)").arg(name, QString::fromUtf8(zip_strerror(zip)));
    qint64 total = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(ctx.parser, CHUNK);
        if (!buffer)
            return QStringLiteral("Out of memory while reading %1").arg(name);
        const zip_int64_t n = zip_fread(file.get(), buffer, CHUNK);
        if (n < 0)
            return QStringLiteral("Damaged DOCX file: cannot inflate %1 (%2)")
                .arg(name, QString::fromUtf8(zip_file_strerror(file.get())));
        total += n;
        if (total > limits.inflate_cap)
            return QStringLiteral("Refused DOCX file: %1 inflates to more than %2")
                .arg(name, describe_byte_count(limits.inflate_cap));
        if (XML_ParseBuffer(ctx.parser, int(n), n == 0) != XML_STATUS_OK) {
            if (ctx.stopped())
                return ctx.failure;
            return QStringLiteral("Damaged DOCX file: malformed XML in %1 at line %2 (%3)")
                .arg(name)
                .arg(XML_GetCurrentLineNumber(ctx.parser))
                .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(ctx.parser))));
        }
        if (n == 0)
            return QString();
        // Character data is reported as it comes, but a tag waits in expat's buffer until it is whole.
        const XML_Index parsed = XML_GetCurrentByteIndex(ctx.parser);
        if (parsed >= 0 && total - parsed > limits.max_token)
            return QStringLiteral("Refused DOCX file: %1 has a single XML tag longer than %2")
                .arg(name, describe_byte_count(limits.max_token));
    }
}

// ---- word/styles.xml: paragraph style IDs to names, and the default paragraph style.

struct StyleTable {
    std::unordered_map<std::string, QString> paragraph;
    QString default_name;
};

struct StylesContext : PartContext {
    StyleTable* table = nullptr;
    Namespace w;
    bool in_style = false;
    bool is_paragraph = false;
    bool is_default = false;
    bool has_id = false;
    std::string id;
    QString name;
};

void XMLCALL styles_start(void* data, const XML_Char* el, const XML_Char** atts)
{
    auto* ctx = static_cast<StylesContext*>(data);
    if (ctx->stopped() || !ctx->enter())
        return;
    if (ctx->depth == 1) {
        if (!detect_wordprocessing(el, "styles", ctx->w))
            ctx->fail(
                QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML styles part").arg(part_name(ctx->part)));
        return;
    }
    const char* local = ctx->w.local(el);
    if (!local)
        return;
    if (ctx->depth == 2 && std::strcmp(local, "style") == 0) {
        const char* type = attribute(atts, ctx->w, "type");
        const char* id = attribute(atts, ctx->w, "styleId");
        const char* is_default = attribute(atts, ctx->w, "default");
        ctx->in_style = true;
        ctx->is_paragraph = !type || std::strcmp(type, "paragraph") == 0;  // paragraph when unstated
        ctx->is_default = is_default && is_on(is_default);
        ctx->has_id = id != nullptr;
        ctx->id.assign(id ? id : "");
        ctx->name.clear();
    } else if (ctx->depth == 3 && ctx->in_style && std::strcmp(local, "name") == 0) {
        if (const char* val = attribute(atts, ctx->w, "val"))
            ctx->name = QString::fromUtf8(val);
    }
}

void XMLCALL styles_end(void* data, const XML_Char*)
{
    auto* ctx = static_cast<StylesContext*>(data);
    if (ctx->stopped())
        return;
    if (ctx->depth == 2 && ctx->in_style) {
        ctx->in_style = false;
        if (ctx->is_paragraph && ctx->keep(qint64(ctx->id.size()) + ctx->name.size(), "style names")) {
            if (ctx->has_id)
                ctx->table->paragraph.emplace(ctx->id, ctx->name);  // the first definition of an ID stands
            if (ctx->is_default)
                ctx->table->default_name = ctx->name;  // the last default stands
        }
    }
    --ctx->depth;
}

// ---- word/document.xml: the body paragraphs.

enum class Kind : unsigned char {
    Other,
    Document,
    Body,
    Para,       // a direct w:p child of w:body
    ParaProps,  // its own w:pPr
    Run,        // a direct w:r child of that paragraph
    RunProps,   // its own w:rPr
    InnerRun,   // any other w:r in the paragraph (hyperlinks, fields, content controls ...)
    RunText,    // w:t of a direct run
    InnerText,  // w:t of an inner run
};

struct RawRun {
    std::string text;
    std::string typeface;
    bool has_typeface = false;
    double size_pt = 0;
    bool has_size = false;
};

struct DocumentContext : PartContext {
    const StyleTable* styles = nullptr;
    const DocxReader::ParagraphVisitor* visit = nullptr;
    Namespace w;
    Namespace mc;
    Kind kinds[DocxReader::MAX_DEPTH + 1] = {};
    int skip_depth = 0;  // set while inside a subtree whose text is not the paragraph's
    bool in_para = false;

    std::string para_text;
    const QString* style = nullptr;
    std::optional<double> spacing;
    std::vector<RawRun> runs;  // reused across paragraphs, so their buffers are too
    size_t run_count = 0;
    std::string style_key;

    DocxParagraph out;
    std::string cached_typeface;  // typefaces repeat: convert each distinct one once
    QString cached_typeface_text;
};

void XMLCALL document_text(void* data, const XML_Char* s, int len)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (ctx->stopped() || !ctx->keep(len, "text"))
        return;
    ctx->para_text.append(s, size_t(len));
    if (ctx->kinds[ctx->depth] == Kind::RunText)
        ctx->runs[ctx->run_count - 1].text.append(s, size_t(len));
}

void begin_paragraph(DocumentContext* ctx)
{
    ctx->in_para = true;
    ctx->para_text.clear();
    ctx->style = &ctx->styles->default_name;
    ctx->spacing.reset();
    ctx->run_count = 0;
}

void end_paragraph(DocumentContext* ctx)
{
    ctx->in_para = false;
    DocxParagraph& out = ctx->out;
    out.text = QString::fromUtf8(ctx->para_text.data(), int(ctx->para_text.size()));
    out.style_name = *ctx->style;
    out.line_spacing = ctx->spacing;
    out.runs.resize(ctx->run_count);
    for (size_t i = 0; i < ctx->run_count; ++i) {
        const RawRun& raw = ctx->runs[i];
        DocxRun& run = out.runs[i];
        run.text = QString::fromUtf8(raw.text.data(), int(raw.text.size()));
        if (raw.has_typeface) {
            if (raw.typeface != ctx->cached_typeface || ctx->cached_typeface_text.isNull()) {
                ctx->cached_typeface = raw.typeface;
                ctx->cached_typeface_text = QString::fromUtf8(raw.typeface.data(), int(raw.typeface.size()));
            }
            run.typeface = ctx->cached_typeface_text;
        } else {
            run.typeface.reset();
        }
        run.size_pt = raw.has_size ? std::optional<double>(raw.size_pt) : std::nullopt;
    }
    (*ctx->visit)(out);
}

void begin_run(DocumentContext* ctx)
{
    if (ctx->run_count == ctx->runs.size())
        ctx->runs.emplace_back();
    RawRun& run = ctx->runs[ctx->run_count++];
    run.text.clear();
    run.has_typeface = false;
    run.has_size = false;
}

// Tab and line breaks inside a run read as white space.
bool append_break(DocumentContext* ctx, const char* local, bool own_run)
{
    char c;
    if (std::strcmp(local, "tab") == 0)
        c = '\t';
    else if (std::strcmp(local, "br") == 0 || std::strcmp(local, "cr") == 0)
        c = '\n';
    else
        return false;
    if (!ctx->keep(1, "text"))
        return true;
    ctx->para_text.push_back(c);
    if (own_run)
        ctx->runs[ctx->run_count - 1].text.push_back(c);
    return true;
}

void start_text(DocumentContext* ctx, Kind kind)
{
    ctx->kinds[ctx->depth] = kind;
    XML_SetCharacterDataHandler(ctx->parser, document_text);
}

void XMLCALL document_start(void* data, const XML_Char* el, const XML_Char** atts)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (ctx->stopped() || !ctx->enter())
        return;
    if (ctx->skip_depth)
        return;
    const int depth = ctx->depth;
    ctx->kinds[depth] = Kind::Other;
    if (depth == 1) {
        if (detect_wordprocessing(el, "document", ctx->w))
            ctx->kinds[depth] = Kind::Document;
        else
            ctx->fail(
                QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML document").arg(part_name(ctx->part)));
        return;
    }
    const Kind parent = ctx->kinds[depth - 1];
    const char* local = ctx->w.local(el);
    if (!local) {
        // Of the alternatives markup-compatibility offers, a reader that knows no extension takes
        // the fallback; reading both would count their text twice.
        if (ctx->in_para) {
            const char* mc_local = ctx->mc.local(el);
            if (mc_local && std::strcmp(mc_local, "Choice") == 0)
                ctx->skip_depth = depth;
        }
        return;
    }
    switch (parent) {
    case Kind::Document:
        if (std::strcmp(local, "body") == 0)
            ctx->kinds[depth] = Kind::Body;
        return;
    case Kind::Body:
        // The grader joins paragraphs with a space: count it, so empty paragraphs are bounded too.
        if (std::strcmp(local, "p") == 0 && ctx->keep(1, "text")) {
            ctx->kinds[depth] = Kind::Para;
            begin_paragraph(ctx);
        }
        return;
    case Kind::Para:
        if (std::strcmp(local, "r") == 0) {
            ctx->kinds[depth] = Kind::Run;
            begin_run(ctx);
            return;
        }
        if (std::strcmp(local, "pPr") == 0) {
            ctx->kinds[depth] = Kind::ParaProps;
            return;
        }
        break;
    case Kind::ParaProps:
        if (std::strcmp(local, "pStyle") == 0) {
            if (const char* val = attribute(atts, ctx->w, "val")) {
                ctx->style_key.assign(val);
                const auto found = ctx->styles->paragraph.find(ctx->style_key);
                ctx->style = found != ctx->styles->paragraph.end() ? &found->second : &ctx->styles->default_name;
            }
        } else if (std::strcmp(local, "spacing") == 0) {
            const char* line = attribute(atts, ctx->w, "line");
            const char* rule = attribute(atts, ctx->w, "lineRule");
            ctx->spacing.reset();
            if (line && (!rule || std::strcmp(rule, "auto") == 0)) {
                if (const auto value = parse_integer(line))
                    ctx->spacing = double(*value) / 240.0;
            }
        }
        return;
    case Kind::Run:
        if (std::strcmp(local, "t") == 0) {
            start_text(ctx, Kind::RunText);
            return;
        }
        if (std::strcmp(local, "rPr") == 0) {
            ctx->kinds[depth] = Kind::RunProps;
            return;
        }
        if (append_break(ctx, local, true))
            return;
        break;
    case Kind::RunProps: {
        RawRun& run = ctx->runs[ctx->run_count - 1];
        if (std::strcmp(local, "rFonts") == 0) {
            if (const char* ascii = attribute(atts, ctx->w, "ascii")) {
                run.has_typeface = true;
                run.typeface.assign(ascii);
            }
        } else if (std::strcmp(local, "sz") == 0) {
            const char* val = attribute(atts, ctx->w, "val");
            const auto size = val ? parse_size_pt(val) : std::nullopt;
            run.has_size = size.has_value();
            run.size_pt = size.value_or(0);
        }
        return;
    }
    case Kind::InnerRun:
        if (std::strcmp(local, "t") == 0) {
            start_text(ctx, Kind::InnerText);
            return;
        }
        if (append_break(ctx, local, false))
            return;
        break;
    default:
        break;
    }
    if (!ctx->in_para)
        return;
    // Anywhere else inside a body paragraph: runs nested in other content, and text boxes.
    if (std::strcmp(local, "r") == 0)
        ctx->kinds[depth] = Kind::InnerRun;
    else if (std::strcmp(local, "txbxContent") == 0)
        ctx->skip_depth = depth;
}

void XMLCALL document_end(void* data, const XML_Char*)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (ctx->stopped())
        return;
    const int depth = ctx->depth--;
    if (ctx->skip_depth) {
        if (depth == ctx->skip_depth)
            ctx->skip_depth = 0;
        return;
    }
    switch (ctx->kinds[depth]) {
    case Kind::RunText:
    case Kind::InnerText:
        XML_SetCharacterDataHandler(ctx->parser, nullptr);
        break;
    case Kind::Para:
        end_paragraph(ctx);
        break;
    default:
        break;
    }
}

ZipArchive open_archive(zip_source_t* source, ZipError& error)
{
    return ZipArchive(zip_open_from_source(source, ZIP_RDONLY, &error.error));
}

QString open_failure(ZipError& error)
{
    if (zip_error_code_zip(&error.error) == ZIP_ER_NOZIP)
        return QStringLiteral("Not a DOCX file: not a zip archive, or a truncated one");
    return QStringLiteral("Cannot open the file: %1").arg(QString::fromUtf8(zip_error_strerror(&error.error)));
}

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

bool DocxReader::read(const ParagraphVisitor& visit)
{
    error_.clear();
    if (!in_memory_) {
        // libzip names a missing file or a folder only vaguely; the file system says it plainly.
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("Cannot open the file: %1").arg(file.errorString());
            return false;
        }
        if (file.size() == 0) {
            error_ = QStringLiteral("Not a DOCX file: the file is empty");  // libzip takes it for an empty archive
            return false;
        }
    } else if (bytes_.isEmpty()) {
        error_ = QStringLiteral("Not a DOCX file: the file is empty");
        return false;
    }
    ZipError error;
    ZipSource source(in_memory_
                         ? zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error.error)
                         : zip_source_file_create(QFile::encodeName(path_).constData(), 0, -1, &error.error));
    if (!source) {
        error_ = open_failure(error);
        return false;
    }
    ZipArchive zip = open_archive(source.get(), error);
    if (!zip) {
        error_ = open_failure(error);
        return false;
    }
    source.release();  // the archive owns it now

    StyleTable styles;
    const zip_int64_t styles_index = zip_name_locate(zip.get(), STYLES_PART, ZIP_FL_NOCASE);
    if (styles_index >= 0) {
        StylesContext ctx;
        ctx.part = STYLES_PART;
        ctx.table = &styles;
        ctx.max_text = limits.max_text;
        const Parser parser = make_parser(ctx);
        if (!parser) {
            error_ = QStringLiteral("Out of memory while reading %1").arg(part_name(STYLES_PART));
            return false;
        }
        XML_SetElementHandler(parser.get(), styles_start, styles_end);
        error_ = stream_part(zip.get(), zip_uint64_t(styles_index), ctx, limits);
        if (!error_.isEmpty())
            return false;
    }

    const zip_int64_t document_index = zip_name_locate(zip.get(), DOCUMENT_PART, ZIP_FL_NOCASE);
    if (document_index < 0) {
        error_ = QStringLiteral("Not a DOCX file: %1 is missing").arg(part_name(DOCUMENT_PART));
        return false;
    }
    // The context holds the paragraph being read and a fixed nesting stack: keep it off the stack.
    auto ctx = std::make_unique<DocumentContext>();
    ctx->part = DOCUMENT_PART;
    ctx->styles = &styles;
    ctx->visit = &visit;
    ctx->max_text = limits.max_text;
    ctx->mc.set(MARKUP_COMPATIBILITY);
    const Parser parser = make_parser(*ctx);
    if (!parser) {
        error_ = QStringLiteral("Out of memory while reading %1").arg(part_name(DOCUMENT_PART));
        return false;
    }
    XML_SetElementHandler(parser.get(), document_start, document_end);
    error_ = stream_part(zip.get(), zip_uint64_t(document_index), *ctx, limits);
    return error_.isEmpty();
}
