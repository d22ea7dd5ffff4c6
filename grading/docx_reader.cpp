#include "grading/docx_reader.h"

#include "grading/c_handles.h"
#include "grading/xml_handles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtGlobal>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char W_TRANSITIONAL[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char W_STRICT[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char MARKUP_COMPATIBILITY[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr char PACKAGE_RELATIONSHIPS[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char DRAWING_TRANSITIONAL[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char DRAWING_STRICT[] = "http://purl.oclc.org/ooxml/drawingml/main";
// The usual names, for a package without relationships.
constexpr char DOCUMENT_PART[] = "word/document.xml";
constexpr char STYLES_PART[] = "word/styles.xml";
constexpr char TOO_COMPLEX[] = "the document is too complex to mark";
constexpr char STOPPED[] = "Reading the document was stopped";
constexpr char THEME_READ[] = "the theme's fonts are read";  // not a failure: the rest is not needed

// Bumped by abort_all(); a read that sees it change since it started stops.
std::atomic<unsigned> abort_generation{0};
thread_local unsigned read_generation = 0;

bool aborted()
{
    return abort_generation.load(std::memory_order_relaxed) != read_generation;
}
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

// The same for an attribute in no namespace.
std::optional<std::string_view> unqualified_attribute(int count, const xmlChar** atts, const char* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if (!atts[2] && is(atts[0], local))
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

// What every part's handlers share: the nesting depth, the work budget and the reason a handler
// stopped the parse.
struct PartContext {
    xmlParserCtxt* parser = nullptr;
    QString part;
    int depth = 0;
    bool root_seen = false;
    QString failure;
    bool malformed = false;  // the parser found an error it would otherwise recover from
    qint64 kept = 0;         // text held for the caller, against max_text
    qint64 max_text = 0;
    qint64* work = nullptr;  // over all parts of the file, against max_work
    qint64 max_work = 0;

    bool stopped() const { return !failure.isEmpty() || malformed; }
    void fail(const QString& message)
    {
        if (stopped())
            return;
        failure = message;
        xmlStopParser(parser);
    }
    // Counts one more element of `attributes` attributes and one more level; false (and the parse
    // stopped) when the work budget is spent or nesting is too deep.
    bool enter(int attributes)
    {
        *work += 1 + attributes;
        if (*work > max_work) {
            fail(QLatin1String(TOO_COMPLEX));
            return false;
        }
        if ((*work & 0xFFF) <= qint64(attributes) && aborted()) {
            fail(QLatin1String(STOPPED));
            return false;
        }
        root_seen = true;
        if (++depth <= DocxReader::MAX_DEPTH)
            return true;
        fail(QStringLiteral("Refused DOCX file: %1 nests elements more than %2 deep")
                 .arg(part, QString::number(DocxReader::MAX_DEPTH)));
        return false;
    }
    // Counts `bytes` more kept; false (and the parse stopped) beyond the limit.
    bool keep(qint64 bytes, const char* what)
    {
        kept += bytes;
        if (kept <= max_text)
            return true;
        fail(QStringLiteral("Refused DOCX file: %1 holds more than %2 of %3")
                 .arg(part, describe_byte_count(max_text), QLatin1String(what)));
        return false;
    }
};

// A WordprocessingML part has no business declaring a DTD; refusing any keeps entity bombs out.
void on_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctx = static_cast<PartContext*>(data);
    ctx->fail(QStringLiteral("Refused DOCX file: %1 contains a document type declaration").arg(ctx->part));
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

void ignore_generic_error(void*, const char*, ...) {}

// libxml2 sets its globals up on first use, which files read on several threads at once would
// race over (seen as encoding handlers allocated twice).
void initialize_libxml2()
{
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
    // Some failures (a text that is not in its declared encoding) are also printed through the
    // generic handler, which is per thread; the reader reports them in its own words instead.
    thread_local bool quiet = false;
    if (!quiet) {
        xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
        quiet = true;
    }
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
    const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    return message.isEmpty() ? QStringLiteral("error %1").arg(error->code) : message;
}

// Inflates `index` into a push parser for `sax`, chunk by chunk, within `limits`. Returns the
// failure, or an empty text.
QString stream_part(zip_t* zip, zip_uint64_t index, PartContext& ctx, xmlSAXHandler& sax,
                    const DocxReader::Limits& limits, qint64 inflate_cap, char* buffer)
{
    const QString& name = ctx.part;
    const ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file)
        return QStringLiteral("Cannot read %1 in the DOCX file (%2)").arg(name, QString::fromUtf8(zip_strerror(zip)));
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &ctx, nullptr, 0, nullptr));
    if (!parser)
        return QStringLiteral("Out of memory while reading %1").arg(name);
    ctx.parser = parser.get();
    // Never the network, never entity substitution, never a DTD loaded; no limit lifted.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    ctx.max_text = limits.max_text;
    ctx.max_work = limits.max_work;
    qint64 total = 0;
    for (;;) {
        if (aborted())
            return QLatin1String(STOPPED);
        const zip_int64_t n = zip_fread(file.get(), buffer, CHUNK);
        if (n < 0)
            return QStringLiteral("Damaged DOCX file: cannot inflate %1 (%2)")
                .arg(name, QString::fromUtf8(zip_file_strerror(file.get())));
        total += n;
        if (total > inflate_cap)
            return QStringLiteral("Refused DOCX file: %1 inflates to more than %2")
                .arg(name, describe_byte_count(inflate_cap));
        const int status = xmlParseChunk(parser.get(), buffer, int(n), n == 0);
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

// ---- The styles part: paragraph style IDs to names, and the default paragraph style.

struct StyleTable {
    std::unordered_map<std::string, QString> paragraph;
    QString default_name;
};

// Where an element of the styles part sits, for the evidence's reading of it.
enum class StyleKind : unsigned char { Other, Defaults, RunDefault, ParagraphDefault, RunProps, ParagraphProps, Style };

struct StylesContext : PartContext {
    StyleTable* table = nullptr;
    Namespace w;
    bool in_style = false;
    bool is_paragraph = false;
    bool is_default = false;
    bool has_id = false;
    std::string id;
    QString name;

    // The evidence's model, when styles are read; null once what it holds passes max_text, after
    // which it is fed nothing more (a style left half filled only explains less).
    DocxStyles* model = nullptr;
    qint64 model_kept = 0;
    StyleKind kinds[6] = {};

    // Counts `bytes` more held by the model; past the limit the model is let go.
    bool model_keeps(qint64 bytes)
    {
        model_kept += bytes;
        if (model_kept > max_text)
            model = nullptr;
        return model != nullptr;
    }
};

QString from_utf8(std::string_view v)
{
    return QString::fromUtf8(v.data(), int(v.size()));
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// minor* / major* as DocxStyles::theme_font reads it, without making a QString per run.
DocxStyles::Theme theme_of(std::string_view ascii_theme)
{
    if (starts_with(ascii_theme, "minor"))
        return DocxStyles::Theme::Minor;
    if (starts_with(ascii_theme, "major"))
        return DocxStyles::Theme::Major;
    return DocxStyles::Theme::None;
}

// A size in points as the half-points the evidence shows. One that is no whole number of
// half-points (a measure with a unit) is rounded, but never onto 12 pt when it is not 12 pt, so
// the evidence counts as a miss what the marks count as one.
int half_points_of(double points)
{
    const double half = points * 2.0;
    const double clamped = std::max(-1.0e6, std::min(1.0e6, half));
    int rounded = int(std::lround(clamped));
    if (rounded == 24 && points != 12.0)
        rounded = points < 12.0 ? 23 : 25;
    return rounded;
}

// The w:line and w:lineRule of a w:spacing, when it carries a line.
std::optional<DocxStyles::LineSpacing> line_spacing_of(int count, const xmlChar** atts, const Namespace& w)
{
    const auto line = attribute(count, atts, w, "line");
    if (!line)
        return std::nullopt;
    const auto value = parse_integer(*line);
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    const auto rule = attribute(count, atts, w, "lineRule");
    return DocxStyles::LineSpacing{int(*value),
                                   rule ? DocxStyles::line_rule(from_utf8(*rule)) : DocxStyles::Rule::Auto};
}

// One formatting element of a style's or the defaults' own w:rPr or w:pPr, into the model.
void model_formatting(StylesContext* ctx, StyleKind parent, const xmlChar* local, int count, const xmlChar** atts)
{
    DocxStyles* model = ctx->model;
    if (parent == StyleKind::RunProps) {
        if (is(local, "rFonts")) {
            if (const auto theme = attribute(count, atts, ctx->w, "asciiTheme")) {
                if (theme_of(*theme) != DocxStyles::Theme::None)
                    model->set_run_theme_font(theme_of(*theme));
            }
            if (const auto ascii = attribute(count, atts, ctx->w, "ascii")) {
                if (ctx->model_keeps(qint64(ascii->size())))
                    model->set_run_typeface(from_utf8(*ascii));
            }
        } else if (is(local, "sz")) {
            const auto val = attribute(count, atts, ctx->w, "val");
            if (const auto size = val ? parse_size_pt(*val) : std::nullopt)
                model->set_run_size_half_points(half_points_of(*size));
        }
    } else if (parent == StyleKind::ParagraphProps && is(local, "spacing")) {
        if (const auto spacing = line_spacing_of(count, atts, ctx->w))
            model->set_paragraph_spacing(*spacing);
    }
}

// What the model takes from the styles part: w:docDefaults and each w:style's own settings.
void model_start(StylesContext* ctx, const xmlChar* local, int count, const xmlChar** atts)
{
    const int depth = ctx->depth;
    ctx->kinds[depth] = StyleKind::Other;
    const StyleKind parent = ctx->kinds[depth - 1];
    DocxStyles* model = ctx->model;
    if (depth == 2) {
        if (is(local, "docDefaults")) {
            ctx->kinds[depth] = StyleKind::Defaults;
            model->begin_defaults();
        } else if (is(local, "style")) {
            constexpr qint64 STYLE_COST = 128;  // what a style costs the model beyond its texts
            const auto type = attribute(count, atts, ctx->w, "type");
            const auto id = attribute(count, atts, ctx->w, "styleId");
            const auto is_default = attribute(count, atts, ctx->w, "default");
            if (!ctx->model_keeps(STYLE_COST + qint64(id ? id->size() : 0)))
                return;
            ctx->kinds[depth] = StyleKind::Style;
            model->begin_style(id ? from_utf8(*id) : QString(),
                               type ? DocxStyles::style_type(from_utf8(*type)) : DocxStyles::Type::Paragraph,
                               is_default && is_on(*is_default));
        }
        return;
    }
    switch (parent) {
    case StyleKind::Defaults:
        if (is(local, "rPrDefault"))
            ctx->kinds[depth] = StyleKind::RunDefault;
        else if (is(local, "pPrDefault"))
            ctx->kinds[depth] = StyleKind::ParagraphDefault;
        return;
    case StyleKind::RunDefault:
        if (is(local, "rPr"))
            ctx->kinds[depth] = StyleKind::RunProps;
        return;
    case StyleKind::ParagraphDefault:
        if (is(local, "pPr"))
            ctx->kinds[depth] = StyleKind::ParagraphProps;
        return;
    case StyleKind::Style:
        if (is(local, "rPr")) {
            ctx->kinds[depth] = StyleKind::RunProps;
        } else if (is(local, "pPr")) {
            ctx->kinds[depth] = StyleKind::ParagraphProps;
        } else if (is(local, "name") || is(local, "basedOn")) {
            const auto val = attribute(count, atts, ctx->w, "val");
            if (!val || !ctx->model_keeps(qint64(val->size())))
                return;
            if (is(local, "name"))
                model->set_name(from_utf8(*val));
            else
                model->set_based_on(from_utf8(*val));
        }
        return;
    case StyleKind::RunProps:
    case StyleKind::ParagraphProps:
        model_formatting(ctx, parent, local, count, atts);
        return;
    default:
        return;
    }
}

void styles_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                  int attribute_count, int, const xmlChar** atts)
{
    auto* ctx = static_cast<StylesContext*>(data);
    if (ctx->stopped() || !ctx->enter(attribute_count))
        return;
    if (ctx->depth == 1) {
        if (!detect_wordprocessing(local, uri, "styles", ctx->w))
            ctx->fail(QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML styles part").arg(ctx->part));
        return;
    }
    // For the marks only w:style and its w:name matter; the latent styles and every formatting
    // property below cost no more than this depth test. The evidence's model looks two levels deeper.
    if (ctx->model && ctx->depth <= 5)
        ctx->kinds[ctx->depth] = StyleKind::Other;
    if (ctx->depth > (ctx->model ? 5 : 3) || !ctx->w.holds(uri))
        return;
    if (ctx->model)
        model_start(ctx, local, attribute_count, atts);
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
        // An entry of the table costs far more than its text: count that too, so a million tiny
        // styles are bounded like a few long ones.
        constexpr qint64 ENTRY_COST = 64;
        if (ctx->is_paragraph &&
            ctx->keep(qint64(ctx->id.size()) + ctx->name.size() + (ctx->has_id ? ENTRY_COST : 0), "style names")) {
            if (ctx->has_id)
                ctx->table->paragraph.emplace(ctx->id, ctx->name);  // the first definition of an ID stands
            if (ctx->is_default)
                ctx->table->default_name = ctx->name;  // the last default stands
        }
    }
    --ctx->depth;
}

// ---- The theme: the Latin typefaces of its minor (body) and major (headings) fonts.

struct ThemeContext : PartContext {
    Namespace a;
    bool in_font_scheme = false;
    int font = 0;  // inside a:minorFont (1) or a:majorFont (2)
    QString minor;
    QString major;
    bool minor_seen = false;
    bool major_seen = false;
};

void theme_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                 int attribute_count, int, const xmlChar** atts)
{
    auto* ctx = static_cast<ThemeContext*>(data);
    if (ctx->stopped() || !ctx->enter(attribute_count))
        return;
    const int depth = ctx->depth;
    if (depth == 1) {
        bool found = false;
        for (const char* candidate : {DRAWING_TRANSITIONAL, DRAWING_STRICT}) {
            ctx->a.uri = candidate;
            ctx->a.seen = nullptr;
            if (ctx->a.holds(uri) && is(local, "theme")) {
                found = true;
                break;
            }
        }
        if (!found)
            ctx->fail(QStringLiteral("not a theme part"));
        return;
    }
    if (depth > 5 || !ctx->a.holds(uri))
        return;
    if (depth == 3)
        ctx->in_font_scheme = is(local, "fontScheme");
    else if (depth == 4 && ctx->in_font_scheme)
        ctx->font = is(local, "minorFont") ? 1 : is(local, "majorFont") ? 2 : 0;
    else if (depth == 5 && ctx->font != 0 && is(local, "latin")) {
        const auto typeface = unqualified_attribute(attribute_count, atts, "typeface");
        if (typeface && ctx->keep(qint64(typeface->size()), "typeface names"))
            (ctx->font == 1 ? ctx->minor : ctx->major) = from_utf8(*typeface);
        (ctx->font == 1 ? ctx->minor_seen : ctx->major_seen) = true;
        // Both are all the evidence needs: the scripts' fonts and the format scheme stay unread.
        if (ctx->minor_seen && ctx->major_seen)
            ctx->fail(QLatin1String(THEME_READ));
    }
}

void theme_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctx = static_cast<ThemeContext*>(data);
    if (ctx->stopped())
        return;
    // The format scheme and the rest after the font scheme are most of a theme: left unread.
    if (ctx->depth == 3 && ctx->in_font_scheme) {
        ctx->fail(QLatin1String(THEME_READ));
        return;
    } else if (ctx->depth == 4)
        ctx->font = 0;
    --ctx->depth;
}

// ---- The main part: the body paragraphs.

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

// The direct run being read; only one is held at a time.
struct RawRun {
    std::string text;
    std::string typeface;
    bool has_typeface = false;
    double size_pt = 0;
    bool has_size = false;
    DocxStyles::Theme theme = DocxStyles::Theme::None;
    std::string character_style;
};

struct DocumentContext : PartContext {
    const StyleTable* styles = nullptr;
    const DocxReader::ParagraphVisitor* visit_paragraph = nullptr;
    const DocxReader::RunVisitor* visit_run = nullptr;
    Namespace w;
    Namespace mc;
    Kind kinds[DocxReader::MAX_DEPTH + 1] = {};
    int skip_depth = 0;  // set while inside a subtree whose text is not the paragraph's
    int text_depth = 0;  // set while inside a w:t whose text is the paragraph's
    bool in_para = false;
    bool read_styles = false;

    std::string para_text;
    const QString* style = nullptr;
    std::optional<double> spacing;
    std::optional<DocxStyles::LineSpacing> own_spacing;  // any rule, for the evidence
    RawRun run;
    std::string style_key;

    DocxParagraph out;
};

void document_text(void* data, const xmlChar* s, int len)
{
    auto* ctx = static_cast<DocumentContext*>(data);
    if (!ctx->text_depth || ctx->stopped() || !ctx->keep(len, "text"))
        return;
    ctx->para_text.append(text(s), size_t(len));
    if (ctx->kinds[ctx->depth] == Kind::RunText)
        ctx->run.text.append(text(s), size_t(len));
}

void begin_paragraph(DocumentContext* ctx)
{
    ctx->in_para = true;
    ctx->para_text.clear();
    ctx->style = &ctx->styles->default_name;
    ctx->spacing.reset();
    ctx->own_spacing.reset();
    ctx->style_key.clear();
}

void end_paragraph(DocumentContext* ctx)
{
    ctx->in_para = false;
    DocxParagraph& out = ctx->out;
    out.text = QString::fromUtf8(ctx->para_text.data(), int(ctx->para_text.size()));
    out.style_name = *ctx->style;
    out.line_spacing = ctx->spacing;
    if (ctx->read_styles) {
        out.style_id = from_utf8(ctx->style_key);
        out.spacing = ctx->own_spacing;
    }
    (*ctx->visit_paragraph)(out);
}

void begin_run(DocumentContext* ctx)
{
    RawRun& run = ctx->run;
    run.text.clear();
    run.has_typeface = false;
    run.has_size = false;
    run.theme = DocxStyles::Theme::None;
    run.character_style.clear();
}

void end_run(DocumentContext* ctx)
{
    const RawRun& raw = ctx->run;
    if (!*ctx->visit_run)
        return;
    DocxRun run;
    run.text = raw.text;
    if (raw.has_typeface)
        run.typeface = std::string_view(raw.typeface);
    if (raw.has_size)
        run.size_pt = raw.size_pt;
    if (ctx->read_styles) {
        run.theme = raw.theme;
        run.character_style = raw.character_style;
        run.paragraph_style = ctx->style_key;
    }
    (*ctx->visit_run)(run);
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
        ctx->run.text.push_back(c);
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
    if (ctx->stopped() || !ctx->enter(attribute_count))
        return;
    if (ctx->skip_depth)
        return;
    const int depth = ctx->depth;
    ctx->kinds[depth] = Kind::Other;
    if (depth == 1) {
        if (detect_wordprocessing(local, uri, "document", ctx->w))
            ctx->kinds[depth] = Kind::Document;
        else
            ctx->fail(QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML document").arg(ctx->part));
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
            if (ctx->read_styles)
                ctx->own_spacing = line_spacing_of(attribute_count, atts, ctx->w);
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
        RawRun& run = ctx->run;
        if (is(local, "rFonts")) {
            if (const auto ascii = attribute(attribute_count, atts, ctx->w, "ascii")) {
                run.has_typeface = true;
                run.typeface.assign(*ascii);
            }
            if (ctx->read_styles) {
                if (const auto theme = attribute(attribute_count, atts, ctx->w, "asciiTheme"))
                    run.theme = theme_of(*theme);
            }
        } else if (ctx->read_styles && is(local, "rStyle")) {
            if (const auto val = attribute(attribute_count, atts, ctx->w, "val"))
                run.character_style.assign(*val);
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
    case Kind::Run:
        end_run(ctx);
        break;
    case Kind::Para:
        end_paragraph(ctx);
        break;
    default:
        break;
    }
}

QString open_failure(ZipError& error)
{
    if (zip_error_code_zip(&error.error) == ZIP_ER_NOZIP)
        return QStringLiteral("Not a DOCX file: not a zip archive, or a truncated one");
    return QStringLiteral("Cannot open the file: %1").arg(QString::fromUtf8(zip_error_strerror(&error.error)));
}

// Opens a submission for libzip. Only a regular file: a FIFO would block the open (and every
// read) for ever, a device never ends. O_NONBLOCK makes the open itself return; fstat on the
// descriptor then checks what was opened, so nothing can be swapped in between.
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
        throw DocxError(open_failure(error));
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
    if (!source)
        throw DocxError(open_failure(error));
    ZipArchive zip(zip_open_from_source(source.get(), ZIP_RDONLY, &error.error));
    if (!zip)
        throw DocxError(open_failure(error));
    source.release();  // the archive owns it now
    return zip;
}

// Part names are case-insensitive (ASCII), so two names equal but for case would make the part
// read depend on which one a lookup meets first.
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

// "word/" for "word/document.xml"; "" for a part at the top.
std::string folder_of(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Where a part's relationships are kept: word/_rels/document.xml.rels for word/document.xml.
std::string relationships_of(const std::string& part)
{
    const std::string folder = folder_of(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

}  // namespace

QString check_xml_parsing(const QByteArray& xml)
{
    PartContext ctx;
    ctx.part = QStringLiteral("XML");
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

namespace {

// Themes read, by a digest of their stored (compressed) bytes and the compression method, shared by
// the reads on every thread. Not by the CRC-32 and size the archive states: a student can state
// those freely, and so make the evidence of every later file in the class name the wrong fonts.
struct ThemeKey {
    QByteArray digest;
    zip_uint16_t method;
    bool operator==(const ThemeKey& other) const { return method == other.method && digest == other.digest; }
};
struct ThemeKeyHash {
    size_t operator()(const ThemeKey& key) const { return qHash(key.digest) ^ key.method; }
};
// Larger stored parts are read without the cache: hashing them would cost about as much.
constexpr zip_uint64_t THEME_CACHE_MAX_STORED = 256 * 1024;
constexpr size_t THEME_CACHE_SIZE = 64;
std::mutex theme_cache_mutex;
std::unordered_map<ThemeKey, std::pair<QString, QString>, ThemeKeyHash> theme_cache;

// What read() shares across the parts of one file.
struct Package {
    zip_t* zip;
    const DocxReader::Limits& limits;
    qint64* work;
    char* buffer;

    void stream(zip_int64_t index, const std::string& name, PartContext& ctx, xmlSAXHandler& sax,
                qint64 inflate_cap) const
    {
        ctx.part = QString::fromUtf8(name.data(), int(name.size()));
        ctx.work = work;
        const QString failure = stream_part(zip, zip_uint64_t(index), ctx, sax, limits, inflate_cap, buffer);
        if (!failure.isEmpty())
            throw DocxError(failure);
    }

    // The part the first relationship of `type_suffix` in `relationships` names, resolved from
    // `folder`; none when that relationships part is absent (`absent` set) or names none.
    // `also`, when given, gets the part of the first relationship of `also_suffix` the same way.
    std::optional<std::string> related(const std::string& relationships, const std::string& folder,
                                       const char* type_suffix, bool& absent, const char* also_suffix = nullptr,
                                       std::optional<std::string>* also = nullptr) const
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

    // The cache key of a stored part: none when it is too large to be worth hashing or unreadable.
    std::optional<ThemeKey> theme_key(zip_int64_t index) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE) ||
            !(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_size > THEME_CACHE_MAX_STORED)
            return std::nullopt;
        const ZipFile file(zip_fopen_index(zip, zip_uint64_t(index), ZIP_FL_COMPRESSED));
        if (!file)
            return std::nullopt;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), buffer, CHUNK);
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            total += zip_uint64_t(got);
            hash.addData(buffer, int(got));
        }
        if (total != stat.comp_size)
            return std::nullopt;
        return ThemeKey{hash.result(), stat.comp_method};
    }

    // The theme's minor and major Latin typefaces into `model`, on a budget of the theme's own
    // (its work is not the marks'); a theme that cannot be read names no fonts.
    void read_theme(const std::string& name, DocxStyles& model) const
    {
        const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return;
        // The documents of a class mostly carry one word processor's theme, byte for byte: a part
        // already read is not parsed again.
        const std::optional<ThemeKey> key = theme_key(index);
        if (key) {
            const std::lock_guard<std::mutex> lock(theme_cache_mutex);
            const auto found = theme_cache.find(*key);
            if (found != theme_cache.end()) {
                model.set_theme_fonts(found->second.first, found->second.second);
                return;
            }
        }
        // A real theme is a few hundred elements and some kilobytes.
        constexpr qint64 THEME_WORK = 200'000;
        constexpr qint64 THEME_BYTES = qint64(4) * 1024 * 1024;
        DocxReader::Limits theme_limits = limits;
        theme_limits.max_work = std::min(limits.max_work, THEME_WORK);
        theme_limits.max_text = std::min(limits.max_text, qint64(64) * 1024);
        qint64 theme_work = 0;
        ThemeContext ctx;
        ctx.part = QString::fromUtf8(name.data(), int(name.size()));
        ctx.work = &theme_work;
        xmlSAXHandler sax = sax_handler(theme_start, theme_end, nullptr);
        const QString failure = stream_part(zip, zip_uint64_t(index), ctx, sax, theme_limits,
                                            std::min(limits.inflate_cap, THEME_BYTES), buffer);
        const bool read = failure.isEmpty() || failure == QLatin1String(THEME_READ);
        if (read)
            model.set_theme_fonts(ctx.minor, ctx.major);
        if (!key || aborted())
            return;
        const std::lock_guard<std::mutex> lock(theme_cache_mutex);
        if (theme_cache.size() >= THEME_CACHE_SIZE)
            theme_cache.clear();
        theme_cache[*key] = read ? std::make_pair(ctx.minor, ctx.major) : std::make_pair(QString(), QString());
    }
};

}  // namespace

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
        package.read_theme(*theme_part, styles_);
    StyleTable styles;
    const zip_int64_t styles_index = styles_part ? zip_name_locate(zip.get(), styles_part->c_str(), ZIP_FL_NOCASE) : -1;
    if (styles_index >= 0) {
        StylesContext ctx;
        ctx.table = &styles;
        ctx.model = read_styles ? &styles_ : nullptr;
        xmlSAXHandler sax = sax_handler(styles_start, styles_end, nullptr);
        package.stream(styles_index, *styles_part, ctx, sax, limits.inflate_cap);
    }

    // The context holds the paragraph being read and a fixed nesting stack: keep it off the stack.
    auto ctx = std::make_unique<DocumentContext>();
    ctx->styles = &styles;
    ctx->visit_paragraph = &visit_paragraph;
    ctx->visit_run = &visit_run;
    ctx->read_styles = read_styles;
    ctx->mc.uri = MARKUP_COMPATIBILITY;
    xmlSAXHandler sax = sax_handler(document_start, document_end, document_text);
    package.stream(document_index, *main, *ctx, sax, limits.inflate_cap);
}
