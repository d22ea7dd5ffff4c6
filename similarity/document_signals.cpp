#include "similarity/document_signals.h"

#include "grading/xml_handles.h"
#include "io/zip_handles.h"

#include <libxml/parser.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace {

// What the reader may spend on one file: these parts are small in any real document; a part past
// its cap is reported, not read on.
constexpr qint64 MAX_XML_PART = 4 << 20;        // inflated bytes of settings.xml or core.xml
constexpr qint64 MAX_IMAGE = 64 << 20;          // inflated bytes of one image
constexpr qint64 MAX_IMAGES_TOTAL = 256 << 20;  // of all images together
constexpr int MAX_IMAGES = 2000;
constexpr int MAX_ELEMENTS = 200000;  // per part
constexpr int MAX_DEPTH = 256;
constexpr int MAX_RSIDS = 100000;
constexpr int MAX_VALUE = 1000;  // characters kept of an author's name
constexpr int CHUNK = 64 * 1024;

constexpr char W_TRANSITIONAL[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char W_STRICT[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char W14[] = "http://schemas.microsoft.com/office/word/2010/wordml";
constexpr char W15[] = "http://schemas.microsoft.com/office/word/2012/wordml";
constexpr char CORE[] = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr char DC[] = "http://purl.org/dc/elements/1.1/";

bool same(const xmlChar* a, const char* b)
{
    return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

// libxml2 passes attributes as (local name, prefix, URI, value start, value end).
QString attribute(int count, const xmlChar** atts, const char* uri, const char* uri2, const char* local)
{
    for (int i = 0; i < count; ++i, atts += 5) {
        if ((same(atts[2], uri) || (uri2 && same(atts[2], uri2))) && same(atts[0], local))
            return QString::fromUtf8(reinterpret_cast<const char*>(atts[3]), int(atts[4] - atts[3]));
    }
    return QString();
}

// One part's parse: the element budget, the nesting, and the reason it stopped.
struct Parse {
    xmlParserCtxt* parser = nullptr;
    QString part;
    QString failure;
    int elements = 0;
    int depth = 0;
    DocumentFacts* facts = nullptr;
    // core.xml: the element whose text is being kept, or null.
    QString* keeping = nullptr;

    void fail(const QString& why)
    {
        if (!failure.isEmpty())
            return;
        failure = why;
        xmlStopParser(parser);
    }
    bool enter()
    {
        if (++elements > MAX_ELEMENTS) {
            fail(part + QStringLiteral(" holds too many elements"));
            return false;
        }
        if (++depth > MAX_DEPTH) {
            fail(part + QStringLiteral(" nests elements too deeply"));
            return false;
        }
        return true;
    }
};

void on_doctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* p = static_cast<Parse*>(data);
    p->fail(p->part + QStringLiteral(" contains a document type declaration"));
}

void on_error(void* data, xmlErrorPtr error)
{
    auto* p = static_cast<Parse*>(data);
    if (error->level >= XML_ERR_ERROR)
        p->fail(p->part + QStringLiteral(" is not well-formed XML"));
}

void on_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* p = static_cast<Parse*>(data);
    --p->depth;
    p->keeping = nullptr;
}

void on_settings_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                       int count, int, const xmlChar** atts)
{
    auto* p = static_cast<Parse*>(data);
    if (!p->enter())
        return;
    DocumentFacts& f = *p->facts;
    const bool w = same(uri, W_TRANSITIONAL) || same(uri, W_STRICT);
    if (w && same(local, "rsidRoot")) {
        f.rsid_root = attribute(count, atts, W_TRANSITIONAL, W_STRICT, "val").toUpper();
    } else if (w && same(local, "rsid")) {
        if (f.rsids.size() >= MAX_RSIDS) {
            p->fail(p->part + QStringLiteral(" lists too many editing sessions"));
            return;
        }
        const QString value = attribute(count, atts, W_TRANSITIONAL, W_STRICT, "val").toUpper();
        if (!value.isEmpty())
            f.rsids.append(value);
    } else if (same(uri, W14) && same(local, "docId")) {
        f.document_id = attribute(count, atts, W14, nullptr, "val").toUpper();
    } else if (same(uri, W15) && same(local, "docId") && f.document_id.isEmpty()) {
        f.document_id = attribute(count, atts, W15, nullptr, "val").toUpper();
    }
}

void on_core_start(void* data, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int, int,
                   const xmlChar**)
{
    auto* p = static_cast<Parse*>(data);
    if (!p->enter())
        return;
    p->keeping = nullptr;
    if (p->depth == 2 && same(uri, DC) && same(local, "creator"))
        p->keeping = &p->facts->creator;
    else if (p->depth == 2 && same(uri, CORE) && same(local, "lastModifiedBy"))
        p->keeping = &p->facts->last_modified_by;
}

void on_core_text(void* data, const xmlChar* text, int length)
{
    auto* p = static_cast<Parse*>(data);
    if (p->keeping && p->keeping->size() < MAX_VALUE)
        p->keeping->append(QString::fromUtf8(reinterpret_cast<const char*>(text), length).left(MAX_VALUE));
}

void ignore_generic_error(void*, const char*, ...) {}

xmlSAXHandler handler(startElementNsSAX2Func start, charactersSAXFunc characters)
{
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
    thread_local bool quiet = false;
    if (!quiet) {
        xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
        quiet = true;
    }
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = start;
    sax.endElementNs = on_end;
    sax.characters = characters;
    sax.cdataBlock = characters;
    sax.internalSubset = on_doctype;
    sax.serror = on_error;
    return sax;
}

// Inflates member `index` chunk by chunk into `take`, at most `cap` bytes. Empty, or why not.
QString inflate(zip_t* zip, zip_uint64_t index, const QString& name, qint64 cap,
                const std::function<bool(const char*, int, bool)>& take)
{
    const ZipFile file(zip_fopen_index(zip, index, 0));
    if (!file)
        return QStringLiteral("cannot open ") + name + QStringLiteral(" (") + QString::fromUtf8(zip_strerror(zip)) +
               QLatin1Char(')');
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), CHUNK);
        if (n < 0)
            return QStringLiteral("cannot inflate ") + name + QStringLiteral(" (") +
                   QString::fromUtf8(zip_file_strerror(file.get())) + QLatin1Char(')');
        total += n;
        if (total > cap)
            return name + QStringLiteral(" is larger than the reader takes");
        if (!take(buffer.constData(), int(n), n == 0))
            return QString();
        if (n == 0)
            return QString();
    }
}

QString parse_part(zip_t* zip, const char* name, startElementNsSAX2Func start, charactersSAXFunc characters,
                   DocumentFacts& facts)
{
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    if (index < 0)
        return QString();  // a part a document may lack
    xmlSAXHandler sax = handler(start, characters);
    Parse parse;
    parse.part = QLatin1String(name);
    parse.facts = &facts;
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &parse, nullptr, 0, nullptr));
    if (!parser)
        return QStringLiteral("out of memory reading ") + parse.part;
    parse.parser = parser.get();
    // Never the network, never entity substitution, never a DTD loaded.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    const QString error =
        inflate(zip, zip_uint64_t(index), parse.part, MAX_XML_PART, [&](const char* bytes, int n, bool last) {
            const int status = xmlParseChunk(parser.get(), bytes, n, last ? 1 : 0);
            if (parse.failure.isEmpty() && (status != 0 || (last && !parser->wellFormed)))
                parse.fail(parse.part + QStringLiteral(" is not well-formed XML"));
            return parse.failure.isEmpty();
        });
    return error.isEmpty() ? parse.failure : error;
}

QString read_images(zip_t* zip, DocumentFacts& facts)
{
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* raw = zip_get_name(zip, zip_uint64_t(i), 0);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!name.startsWith(QLatin1String("word/media/")) || name.endsWith(QLatin1Char('/')))
            continue;
        if (int(facts.images.size()) >= MAX_IMAGES)
            return QStringLiteral("the file embeds too many images");
        QCryptographicHash digest(QCryptographicHash::Sha256);
        qint64 size = 0;
        const QString error = inflate(zip, zip_uint64_t(i), name, std::min(MAX_IMAGE, MAX_IMAGES_TOTAL - total),
                                      [&](const char* bytes, int n, bool) {
                                          digest.addData(bytes, n);
                                          size += n;
                                          return true;
                                      });
        if (!error.isEmpty())
            return error;
        total += size;
        if (size > 0)
            facts.images.push_back({name, QString::fromLatin1(digest.result().toHex())});
    }
    return QString();
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

}  // namespace

DocumentFacts read_document_facts(const QString& path)
{
    DocumentFacts facts;
    int error = 0;
    const ZipArchive zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!zip)
        return facts;  // not a DOCX: nothing to say of it
    QString failure = parse_part(zip.get(), "word/settings.xml", on_settings_start, nullptr, facts);
    const QString core = parse_part(zip.get(), "docProps/core.xml", on_core_start, on_core_text, facts);
    const QString images = read_images(zip.get(), facts);
    for (const QString& e : {core, images}) {
        if (failure.isEmpty())
            failure = e;
    }
    facts.error = failure;
    facts.rsids.sort();
    facts.rsids.removeDuplicates();
    facts.creator = facts.creator.trimmed();
    facts.last_modified_by = facts.last_modified_by.trimmed();
    return facts;
}

std::vector<DocumentSignal> document_signals(const DocumentFacts& a, const DocumentFacts& b)
{
    using Kind = DocumentSignal::Kind;
    std::vector<DocumentSignal> out;
    if (!a.document_id.isEmpty() && a.document_id == b.document_id)
        out.push_back({Kind::DocumentId, QStringLiteral("Both files carry the document identifier ") + a.document_id +
                                             QStringLiteral(" (w14:docId).")});
    if (!a.rsid_root.isEmpty() && a.rsid_root == b.rsid_root)
        out.push_back({Kind::RsidRoot, QStringLiteral("Both files name the same first editing session (w:rsidRoot ") +
                                           a.rsid_root + QStringLiteral(").")});
    QStringList shared;
    std::set_intersection(a.rsids.begin(), a.rsids.end(), b.rsids.begin(), b.rsids.end(), std::back_inserter(shared));
    shared.removeAll(a.rsid_root == b.rsid_root ? a.rsid_root : QString());
    if (!shared.isEmpty()) {
        constexpr int shown = 5;
        QString list = QStringList(shared.mid(0, shown)).join(QStringLiteral(", "));
        if (shared.size() > shown)
            list += QStringLiteral(", \u2026");
        out.push_back({Kind::SharedRsids,
                       QStringLiteral("Both files record ") +
                           (shared.size() == 1 ? QStringLiteral("one of the same editing sessions (w:rsid ")
                                               : QString::number(shared.size()) +
                                                     QStringLiteral(" of the same editing sessions (w:rsid values ")) +
                           list + QStringLiteral(").")});
    }
    if (!a.creator.isEmpty() && a.creator == b.creator)
        out.push_back({Kind::Creator,
                       QStringLiteral("Both files name ") + quoted(a.creator) + QStringLiteral(" as their author.")});
    if (!a.last_modified_by.isEmpty() && a.last_modified_by == b.last_modified_by)
        out.push_back({Kind::LastModifiedBy, QStringLiteral("Both files were last saved by ") +
                                                 quoted(a.last_modified_by) + QLatin1Char('.')});
    // One sentence per image both hold, however often each holds it.
    std::map<QString, QString> first_in_b;
    for (const DocumentFacts::Image& image : b.images)
        first_in_b.emplace(image.sha256, image.name);
    QStringList said;
    for (const DocumentFacts::Image& image : a.images) {
        const auto found = first_in_b.find(image.sha256);
        if (found == first_in_b.end() || said.contains(image.sha256))
            continue;
        said.append(image.sha256);
        out.push_back({Kind::SameImage, QStringLiteral("Both files embed the same image (") + image.name +
                                            QStringLiteral(" and ") + found->second + QStringLiteral(", SHA-256 ") +
                                            image.sha256.left(16) + QStringLiteral("\u2026).")});
    }
    return out;
}

std::vector<DocumentSignal> document_signals(const QString& path_a, const QString& path_b)
{
    return document_signals(read_document_facts(path_a), read_document_facts(path_b));
}

QString document_signals_caveat()
{
    return QStringLiteral("These are facts read from the files, not proof of anything: a shared template, a shared "
                          "computer or a file passed on for help can explain any of them.");
}
