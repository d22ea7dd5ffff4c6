#include "grading/docx_reader.h"

#include "grading/c_handles.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr char W_TRANSITIONAL[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char W_STRICT[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char MARKUP_COMPATIBILITY[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr char DOCUMENT_PART[] = "word/document.xml";
constexpr char STYLES_PART[] = "word/styles.xml";
// Inflated one chunk at a time and pushed into the parser.
constexpr int CHUNK = 64 * 1024;

const char* text(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

bool is(const xmlChar* name, const char* expected)
{
    return std::strcmp(text(name), expected) == 0;
}

// One namespace URI, as libxml2 resolves each element's and attribute's prefix. The parser hands
// every URI of a document out of one dictionary, so a pointer once matched stands for the text.
struct Namespace {
    const char* uri = "";
    mutable const xmlChar* seen = nullptr;

    bool holds(const xmlChar* u) const
    {
        if (u == seen)
            return u != nullptr;
        if (!u || std::strcmp(text(u), uri) != 0)
            return false;
        seen = u;
        return true;
    }
};

// Picks the WordprocessingML flavour from the root element, which must be `root` in it.
bool detect_wordprocessing(const xmlChar* local, const xmlChar* uri, const char* root, Namespace& w)
{
    for (const char* candidate : {W_TRANSITIONAL, W_STRICT}) {
        w.uri = candidate;
        w.seen = nullptr;
        if (w.holds(uri) && is(local, root))
            return true;
    }
    return false;
}

// libxml2 passes attributes as (local name, prefix, URI, value start, value end), values unterminated.
std::optional<std::string_view> attribute(int count, const xmlChar** atts, const Namespace& w, const char* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if (w.holds(atts[2]) && is(atts[0], local))
            return std::string_view(text(atts[3]), size_t(atts[4] - atts[3]));
    }
    return std::nullopt;
}

bool is_on(std::string_view v)
{
    return v == "1" || v == "true" || v == "on";
}

std::optional<long long> parse_integer(std::string_view v)
{
    const char* begin = v.data();
    const char* end = begin + v.size();
    if (begin != end && *begin == '+')
        ++begin;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

// w:sz is a count of half-points or, in newer schemas, a measure with its unit ("12pt").
std::optional<double> parse_size_pt(std::string_view v)
{
    if (const auto half_points = parse_integer(v))
        return double(*half_points) / 2.0;
    if (v.size() < 3)
        return std::nullopt;
    const std::string_view unit = v.substr(v.size() - 2);
    double number = 0;
    const char* unit_start = v.data() + v.size() - 2;
    const auto [ptr, ec] = std::from_chars(v.data(), unit_start, number);
    if (ec != std::errc() || ptr != unit_start)
        return std::nullopt;
    static const struct {
        std::string_view unit;
        double points;
    } UNITS[] = {{"pt", 1.0}, {"pc", 12.0}, {"pi", 12.0}, {"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}};
    for (const auto& u : UNITS) {
        if (unit == u.unit)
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
    xmlParserCtxt* parser = nullptr;
    const char* part = nullptr;
    int depth = 0;
    QString failure;
    bool malformed = false;  // the parser found an error it would otherwise recover from
    qint64 kept = 0;         // text held for the caller, against max_text
    qint64 max_text = 0;

    bool root_seen = false;

    bool stopped() const { return !failure.isEmpty() || malformed; }
    void fail(const QString& message)
    {
        if (stopped())
            return;
        failure = message;
        xmlStopParser(parser);
    }
    // Counts one more level; false (and the parse stopped) when nesting is too deep.
    bool enter()
    {
        root_seen = true;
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
void on_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctx = static_cast<PartContext*>(data);
    ctx->fail(QStringLiteral("Refused DOCX file: %1 contains a document type declaration").arg(part_name(ctx->part)));
}

// Keeps libxml2's reports off standard error. Errors it would recover from (an unbound prefix, a
// namespace attribute twice) stop the parse too: a part that is not namespace-well-formed is damaged.
void on_error(void* data, xmlErrorPtr error)
{
    auto* ctx = static_cast<PartContext*>(data);
    if (error->level < XML_ERR_ERROR || ctx->stopped())
        return;
    ctx->malformed = true;
    xmlStopParser(ctx->parser);
}

// libxml2 sets its globals up on first use, which files read on several threads at once would
// race over (seen as encoding handlers allocated twice).
void initialize_libxml2()
{
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
}

xmlSAXHandler sax_handler(startElementNsSAX2Func start, endElementNsSAX2Func end, charactersSAXFunc characters)
{
    initialize_libxml2();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = start;
    sax.endElementNs = end;
    sax.characters = characters;
    sax.ignorableWhitespace = characters;  // white space between tags is text where it matters (w:t)
    sax.cdataBlock = characters;
    sax.internalSubset = on_doctype;
    sax.serror = on_error;
    return sax;
}

// The wording of the common well-formedness errors; others keep libxml2's own. At the end of the
// input, libxml2 reports a cut-off document either as such or as the token it could not finish.
QString describe_xml_error(const xmlError* error, bool at_end, bool root_closed)
{
    if (!error)
        return QStringLiteral("unknown error");
    if (at_end && !root_closed) {
        switch (error->code) {
        case XML_ERR_DOCUMENT_END:
        case XML_ERR_DOCUMENT_EMPTY:
        case XML_ERR_TAG_NOT_FINISHED:
            return QStringLiteral("no element found");
        default:
            return QStringLiteral("unclosed token");
        }
    }
    switch (error->code) {
    case XML_ERR_TAG_NAME_MISMATCH:
        return QStringLiteral("mismatched tag");
    case XML_ERR_DOCUMENT_END:
        return QStringLiteral("junk after document element");
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED:
        return QStringLiteral("duplicate attribute");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        return QStringLiteral("undefined entity");
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
        return QStringLiteral("unbound prefix");
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_ENCODING:
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_LT_IN_ATTRIBUTE:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_CHARREF:
        return QStringLiteral("not well-formed (invalid token)");
    default:
        break;
    }
    QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    return message.isEmpty() ? QStringLiteral("error %1").arg(error->code) : message;
}

// Inflates `index` into a push parser for `sax`, chunk by chunk, within `limits`. Returns the
// failure, or an empty text.
QString stream_part(zip_t* zip, zip_uint64_t index, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, char* buffer)
{
    const QString name = part_name(ctx.part);
    const ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file)
        return QStringLiteral("Cannot read %1 in the DOCX file (%2)").arg(name, QString::fromUtf8(zip_strerror(zip)));
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &ctx, nullptr, 0, ctx.part));
    if (!parser)
        return QStringLiteral("Out of memory while reading %1").arg(name);
    ctx.parser = parser.get();
    // Never the network, never entity substitution, never a DTD loaded; no limit lifted.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, CHUNK);
        if (n < 0)
            return QStringLiteral("Damaged DOCX file: cannot inflate %1 (%2)")
                .arg(name, QString::fromUtf8(zip_file_strerror(file.get())));
        total += n;
        if (total > limits.inflate_cap)
            return QStringLiteral("Refused DOCX file: %1 inflates to more than %2")
                .arg(name, describe_byte_count(limits.inflate_cap));
        const int status = xmlParseChunk(parser.get(), buffer, int(n), n == 0);
        if (!ctx.failure.isEmpty())
            return ctx.failure;
        if (status != 0 || ctx.malformed || (n == 0 && !parser->wellFormed)) {
            const xmlError* error = xmlCtxtGetLastError(parser.get());
            return QStringLiteral("Damaged DOCX file: malformed XML in %1 at line %2 (%3)")
                .arg(name)
                .arg(error ? error->line : 0)
                .arg(describe_xml_error(error, n == 0, ctx.root_seen && ctx.depth == 0));
        }
        if (n == 0)
            return QString();
        // Character data is reported as it comes, but a tag waits in the parser's buffer until it is whole.
        if (total - qint64(xmlByteConsumed(parser.get())) > limits.max_token)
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

void styles_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                  int attribute_count, int, const xmlChar** atts)
{
    auto* ctx = static_cast<StylesContext*>(data);
    if (ctx->stopped() || !ctx->enter())
        return;
    if (ctx->depth == 1) {
        if (!detect_wordprocessing(local, uri, "styles", ctx->w))
            ctx->fail(
                QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML styles part").arg(part_name(ctx->part)));
        return;
    }
    // Only w:style and its w:name matter; the latent styles and every formatting property below
    // cost no more than this depth test.
    if (ctx->depth > 3 || !ctx->w.holds(uri))
        return;
    if (ctx->depth == 2 && is(local, "style")) {
        const auto type = attribute(attribute_count, atts, ctx->w, "type");
        const auto id = attribute(attribute_count, atts, ctx->w, "styleId");
        const auto is_default = attribute(attribute_count, atts, ctx->w, "default");
        ctx->in_style = true;
        ctx->is_paragraph = !type || *type == "paragraph";  // paragraph when unstated
        ctx->is_default = is_default && is_on(*is_default);
        ctx->has_id = id.has_value();
        ctx->id.assign(id ? *id : std::string_view());
        ctx->name.clear();
    } else if (ctx->depth == 3 && ctx->in_style && is(local, "name")) {
        if (const auto val = attribute(attribute_count, atts, ctx->w, "val"))
            ctx->name = QString::fromUtf8(val->data(), int(val->size()));
    }
}

void styles_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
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
    int text_depth = 0;  // set while inside a w:t whose text is the paragraph's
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

void document_text(void* data, const xmlChar* s, int len)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (!ctx->text_depth || ctx->stopped() || !ctx->keep(len, "text"))
        return;
    ctx->para_text.append(text(s), size_t(len));
    if (ctx->kinds[ctx->depth] == Kind::RunText)
        ctx->runs[ctx->run_count - 1].text.append(text(s), size_t(len));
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
bool append_break(DocumentContext* ctx, const xmlChar* local, bool own_run)
{
    char c;
    if (is(local, "tab"))
        c = '\t';
    else if (is(local, "br") || is(local, "cr"))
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
    ctx->text_depth = ctx->depth;
}

void document_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                    int attribute_count, int, const xmlChar** atts)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (ctx->stopped() || !ctx->enter())
        return;
    if (ctx->skip_depth)
        return;
    const int depth = ctx->depth;
    ctx->kinds[depth] = Kind::Other;
    if (depth == 1) {
        if (detect_wordprocessing(local, uri, "document", ctx->w))
            ctx->kinds[depth] = Kind::Document;
        else
            ctx->fail(
                QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML document").arg(part_name(ctx->part)));
        return;
    }
    const Kind parent = ctx->kinds[depth - 1];
    if (!ctx->w.holds(uri)) {
        // Of the alternatives markup-compatibility offers, a reader that knows no extension takes
        // the fallback; reading both would count their text twice.
        if (ctx->in_para && ctx->mc.holds(uri) && is(local, "Choice"))
            ctx->skip_depth = depth;
        return;
    }
    switch (parent) {
    case Kind::Document:
        if (is(local, "body"))
            ctx->kinds[depth] = Kind::Body;
        return;
    case Kind::Body:
        // The grader joins paragraphs with a space: count it, so empty paragraphs are bounded too.
        if (is(local, "p") && ctx->keep(1, "text")) {
            ctx->kinds[depth] = Kind::Para;
            begin_paragraph(ctx);
        }
        return;
    case Kind::Para:
        if (is(local, "r")) {
            ctx->kinds[depth] = Kind::Run;
            begin_run(ctx);
            return;
        }
        if (is(local, "pPr")) {
            ctx->kinds[depth] = Kind::ParaProps;
            return;
        }
        break;
    case Kind::ParaProps:
        if (is(local, "pStyle")) {
            if (const auto val = attribute(attribute_count, atts, ctx->w, "val")) {
                ctx->style_key.assign(*val);
                const auto found = ctx->styles->paragraph.find(ctx->style_key);
                ctx->style = found != ctx->styles->paragraph.end() ? &found->second : &ctx->styles->default_name;
            }
        } else if (is(local, "spacing")) {
            const auto line = attribute(attribute_count, atts, ctx->w, "line");
            const auto rule = attribute(attribute_count, atts, ctx->w, "lineRule");
            ctx->spacing.reset();
            if (line && (!rule || *rule == "auto")) {
                if (const auto value = parse_integer(*line))
                    ctx->spacing = double(*value) / 240.0;
            }
        }
        return;
    case Kind::Run:
        if (is(local, "t")) {
            start_text(ctx, Kind::RunText);
            return;
        }
        if (is(local, "rPr")) {
            ctx->kinds[depth] = Kind::RunProps;
            return;
        }
        if (append_break(ctx, local, true))
            return;
        break;
    case Kind::RunProps: {
        RawRun& run = ctx->runs[ctx->run_count - 1];
        if (is(local, "rFonts")) {
            if (const auto ascii = attribute(attribute_count, atts, ctx->w, "ascii")) {
                run.has_typeface = true;
                run.typeface.assign(*ascii);
            }
        } else if (is(local, "sz")) {
            const auto val = attribute(attribute_count, atts, ctx->w, "val");
            const auto size = val ? parse_size_pt(*val) : std::nullopt;
            run.has_size = size.has_value();
            run.size_pt = size.value_or(0);
        }
        return;
    }
    case Kind::InnerRun:
        if (is(local, "t")) {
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
    if (is(local, "r"))
        ctx->kinds[depth] = Kind::InnerRun;
    else if (is(local, "txbxContent"))
        ctx->skip_depth = depth;
}

void document_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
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
        if (depth == ctx->text_depth)
            ctx->text_depth = 0;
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

QString check_xml_parsing(const QByteArray& xml)
{
    PartContext ctx;
    ctx.part = "XML";
    xmlSAXHandler sax = sax_handler(nullptr, nullptr, nullptr);
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &ctx, nullptr, 0, nullptr));
    if (!parser)
        return QStringLiteral("libxml2 cannot create a parser");
    ctx.parser = parser.get();
    if (xmlParseChunk(parser.get(), xml.constData(), int(xml.size()), 1) != 0 || !parser->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(parser.get());
        return QStringLiteral("libxml2 cannot parse XML: %1")
            .arg(error && error->message ? QString::fromUtf8(error->message).trimmed()
                                         : QStringLiteral("unknown error"));
    }
    return QString();
}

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

    // One buffer for both parts: libxml2 copies what it is pushed.
    const std::unique_ptr<char[]> buffer(new char[CHUNK]);
    StyleTable styles;
    const zip_int64_t styles_index = zip_name_locate(zip.get(), STYLES_PART, ZIP_FL_NOCASE);
    if (styles_index >= 0) {
        StylesContext ctx;
        ctx.part = STYLES_PART;
        ctx.table = &styles;
        ctx.max_text = limits.max_text;
        xmlSAXHandler sax = sax_handler(styles_start, styles_end, nullptr);
        error_ = stream_part(zip.get(), zip_uint64_t(styles_index), ctx, sax, limits, buffer.get());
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
    ctx->mc.uri = MARKUP_COMPATIBILITY;
    xmlSAXHandler sax = sax_handler(document_start, document_end, document_text);
    error_ = stream_part(zip.get(), zip_uint64_t(document_index), *ctx, sax, limits, buffer.get());
    return error_.isEmpty();
}
