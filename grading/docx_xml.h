#pragma once

#include "grading/docx_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QString>

#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

// The XML side of reading a DOCX: what the handlers of every part (relationships, styles, theme,
// body) share, over libxml2's SAX2 push parser. Inside grading/ only.
namespace docx {

inline constexpr char TOO_COMPLEX[] = "the document is too complex to mark";
inline constexpr char STOPPED[] = "Reading the document was stopped";

// Bumped by abort_all(); a read that sees it change since it started stops.
extern std::atomic<unsigned> abort_generation;
extern thread_local unsigned read_generation;

bool aborted();

// Inflated one chunk at a time and pushed into the parser.
inline constexpr int CHUNK = 64 * 1024;

inline const char* text(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

// Inlined, so that against a literal it unrolls into a few byte compares: a handler tests every
// element's name against several.
inline bool is(const xmlChar* name, const char* expected)
{
    const char* s = text(name);
    for (; *expected; ++s, ++expected) {
        if (*s != *expected)
            return false;
    }
    return *s == '\0';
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
bool detect_wordprocessing(const xmlChar* local, const xmlChar* uri, const char* root, Namespace& w);

// A name as the parser's dictionary holds it, entered if new: the parser reports every element
// and attribute name it reads as that same pointer, so one compare matches a name. Null when
// libxml2 is out of memory.
inline const xmlChar* intern(xmlParserCtxt* parser, const char* name)
{
    return xmlDictLookup(parser->dict, reinterpret_cast<const xmlChar*>(name), -1);
}

// libxml2 passes attributes as (local name, prefix, URI, value start, value end), values unterminated.
inline std::optional<std::string_view> attribute(int count, const xmlChar** atts, const Namespace& w, const char* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if (w.holds(atts[2]) && is(atts[0], local))
            return std::string_view(text(atts[3]), size_t(atts[4] - atts[3]));
    }
    return std::nullopt;
}

// The same for a name from intern().
inline std::optional<std::string_view> attribute(int count, const xmlChar** atts, const Namespace& w,
                                                 const xmlChar* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if (atts[0] == local && w.holds(atts[2]))
            return std::string_view(text(atts[3]), size_t(atts[4] - atts[3]));
    }
    return std::nullopt;
}

// The same for an attribute in no namespace.
inline std::optional<std::string_view> unqualified_attribute(int count, const xmlChar** atts, const char* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if (!atts[2] && is(atts[0], local))
            return std::string_view(text(atts[3]), size_t(atts[4] - atts[3]));
    }
    return std::nullopt;
}

inline bool is_on(std::string_view v)
{
    return v == "1" || v == "true" || v == "on";
}

std::optional<long long> parse_integer(std::string_view v);
// w:sz is a count of half-points or, in newer schemas, a measure with its unit ("12pt").
std::optional<double> parse_size_pt(std::string_view v);

inline QString from_utf8(std::string_view v)
{
    return QString::fromUtf8(v.data(), int(v.size()));
}

// The w:line and w:lineRule of a w:spacing, when it carries a line.
std::optional<DocxStyles::LineSpacing> line_spacing_of(int count, const xmlChar** atts, const Namespace& w);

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
        // Every element passes here: the rare cases are looked at apart, so this stays inline.
        if (*work <= max_work && (*work & 0xFFF) > qint64(attributes) && depth < DocxReader::MAX_DEPTH) {
            root_seen = true;
            ++depth;
            return true;
        }
        return enter_checked(attributes);
    }
    // The rest of enter(), once the element's work is counted.
    bool enter_checked(int attributes);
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

// The handlers of one part, with the reader's refusals of a DTD and of errors libxml2 would
// recover from; libxml2 is set up for the process on first use.
xmlSAXHandler sax_handler(startElementNsSAX2Func start, endElementNsSAX2Func end, charactersSAXFunc characters);

// The wording of the common well-formedness errors; others keep libxml2's own. At the end of the
// input, libxml2 reports a cut-off document either as such or as the token it could not finish.
QString describe_xml_error(const xmlError* error, bool at_end, bool root_closed);

}  // namespace docx
