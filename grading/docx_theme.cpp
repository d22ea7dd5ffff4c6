#include "grading/docx_theme.h"

#include "io/sha256.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace docx {

namespace {

constexpr char DRAWING_TRANSITIONAL[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char DRAWING_STRICT[] = "http://purl.oclc.org/ooxml/drawingml/main";
constexpr char THEME_READ[] = "the theme's fonts are read";  // not a failure: the rest is not needed

struct ThemeContext : PartContext {
    Namespace a;
    bool in_font_scheme = false;
    int font = 0;  // inside a:minorFont (1) or a:majorFont (2)
    DocxStyles::ThemeFonts fonts;
    bool done[2] = {false, false};  // past the a:latin, a:ea and a:cs of that font

    // One of the fonts read; with both, the rest of the theme is not needed.
    void finish_font()
    {
        done[font - 1] = true;
        if (done[0] && done[1])
            fail(QLatin1String(THEME_READ));
    }
};

// The typeface of an a:latin, a:ea or a:cs of a:minorFont (1) or a:majorFont (2), else null.
QString* script_font(DocxStyles::ThemeFonts& fonts, int font, const xmlChar* local)
{
    const bool minor = font == 1;
    if (is(local, "latin"))
        return minor ? &fonts.minor_latin : &fonts.major_latin;
    if (is(local, "ea"))
        return minor ? &fonts.minor_east_asian : &fonts.major_east_asian;
    if (is(local, "cs"))
        return minor ? &fonts.minor_complex_script : &fonts.major_complex_script;
    return nullptr;
}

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
    else if (depth == 5 && ctx->font != 0 && !ctx->done[ctx->font - 1]) {
        // a:latin, a:ea and a:cs come first; the fonts of single scripts after them stay unread.
        if (QString* name = script_font(ctx->fonts, ctx->font, local)) {
            const auto typeface = unqualified_attribute(attribute_count, atts, "typeface");
            if (typeface && ctx->keep(qint64(typeface->size()), "typeface names"))
                *name = from_utf8(*typeface);
        } else {
            ctx->finish_font();
        }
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
    } else if (ctx->depth == 4 && ctx->font != 0) {
        if (!ctx->done[ctx->font - 1])
            ctx->finish_font();
        ctx->font = 0;
        if (ctx->stopped())
            return;
    }
    --ctx->depth;
}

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
std::unordered_map<ThemeKey, DocxStyles::ThemeFonts, ThemeKeyHash> theme_cache;

// The cache key of a stored part: none when it is too large to be worth hashing or unreadable.
std::optional<ThemeKey> theme_key(const Package& package, zip_int64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(package.zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_size > THEME_CACHE_MAX_STORED)
        return std::nullopt;
    const ZipFile file(zip_fopen_index(package.zip, zip_uint64_t(index), ZIP_FL_COMPRESSED));
    if (!file)
        return std::nullopt;
    Sha256 hash;
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), package.buffer, CHUNK);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += zip_uint64_t(got);
        hash.add(package.buffer, size_t(got));
    }
    QByteArray digest = hash.result();
    if (total != stat.comp_size || digest.isEmpty())
        return std::nullopt;
    return ThemeKey{std::move(digest), stat.comp_method};
}

}  // namespace

void read_theme(const Package& package, const std::string& name, DocxStyles& model)
{
    const zip_int64_t index = zip_name_locate(package.zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return;
    // The documents of a class mostly carry one word processor's theme, byte for byte: a part
    // already read is not parsed again.
    const std::optional<ThemeKey> key = theme_key(package, index);
    if (key) {
        const std::lock_guard<std::mutex> lock(theme_cache_mutex);
        const auto found = theme_cache.find(*key);
        if (found != theme_cache.end()) {
            model.set_theme_fonts(found->second);
            return;
        }
    }
    // A real theme is a few hundred elements and some kilobytes.
    constexpr qint64 THEME_WORK = 200'000;
    constexpr qint64 THEME_BYTES = qint64(4) * 1024 * 1024;
    DocxReader::Limits theme_limits = package.limits;
    theme_limits.max_work = std::min(package.limits.max_work, THEME_WORK);
    theme_limits.max_text = std::min(package.limits.max_text, qint64(64) * 1024);
    qint64 theme_work = 0;
    ThemeContext ctx;
    ctx.part = QString::fromUtf8(name.data(), int(name.size()));
    ctx.work = &theme_work;
    xmlSAXHandler sax = sax_handler(theme_start, theme_end, nullptr);
    const QString failure = stream_part(package.zip, zip_uint64_t(index), ctx, sax, theme_limits,
                                        std::min(package.limits.inflate_cap, THEME_BYTES), package.buffer);
    const bool read = failure.isEmpty() || failure == QLatin1String(THEME_READ);
    if (read)
        model.set_theme_fonts(ctx.fonts);
    if (!key || aborted())
        return;
    const std::lock_guard<std::mutex> lock(theme_cache_mutex);
    if (theme_cache.size() >= THEME_CACHE_SIZE)
        theme_cache.clear();
    theme_cache[*key] = read ? ctx.fonts : DocxStyles::ThemeFonts();
}

}  // namespace docx
