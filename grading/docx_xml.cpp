#include "grading/docx_xml.h"

#include "grading/xml_handles.h"

#include <charconv>
#include <climits>
#include <mutex>

namespace docx {

namespace {

constexpr char W_TRANSITIONAL[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char W_STRICT[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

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

}  // namespace

std::atomic<unsigned> abort_generation{0};
thread_local unsigned read_generation = 0;

bool aborted()
{
    return abort_generation.load(std::memory_order_relaxed) != read_generation;
}

bool PartContext::enter_checked(int attributes)
{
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

}  // namespace docx

QString check_xml_parsing(const QByteArray& xml)
{
    docx::PartContext ctx;
    ctx.part = QStringLiteral("XML");
    xmlSAXHandler sax = docx::sax_handler(nullptr, nullptr, nullptr);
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
