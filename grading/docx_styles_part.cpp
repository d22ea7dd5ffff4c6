#include "grading/docx_styles_part.h"

#include "grading/docx_styles_cache.h"
#include "io/zip_handles.h"

namespace docx {

namespace {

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

// One formatting element of a style's or the defaults' own w:rPr or w:pPr, into the model.
void model_formatting(StylesContext* ctx, StyleKind parent, const xmlChar* local, int count, const xmlChar** atts)
{
    DocxStyles* model = ctx->model;
    if (parent == StyleKind::RunProps) {
        if (is(local, "rFonts")) {
            if (const auto theme = attribute(count, atts, ctx->w, "asciiTheme")) {
                const DocxStyles::Theme font = DocxStyles::theme_font(*theme);
                if (font != DocxStyles::Theme::None)
                    model->set_run_theme_font(font);
            }
            if (const auto ascii = attribute(count, atts, ctx->w, "ascii")) {
                if (ctx->model_keeps(qint64(ascii->size())))
                    model->set_run_typeface(from_utf8(*ascii));
            }
        } else if (is(local, "sz")) {
            const auto val = attribute(count, atts, ctx->w, "val");
            if (const auto size = val ? parse_size_pt(*val) : std::nullopt)
                model->set_run_size_half_points(DocxStyles::half_points(*size));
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

}  // namespace

std::shared_ptr<const StylesRead> read_styles_part(const Package& package, zip_int64_t index, const std::string& name,
                                                   bool with_model)
{
    auto read = std::make_shared<StylesRead>();
    if (with_model)
        read->model.emplace();
    StylesContext ctx;
    ctx.table = &read->table;
    ctx.model = with_model ? &*read->model : nullptr;
    xmlSAXHandler sax = sax_handler(styles_start, styles_end, nullptr);
    StylesCache& cache = StylesCache::shared();
    const ZipFile file(cache.capacity() > 0 ? zip_fopen_index(package.zip, zip_uint64_t(index), 0) : nullptr);
    if (!file) {
        // Without the cache, or a part that cannot be opened: read (or fail) as it comes.
        package.stream(index, name, ctx, sax, package.limits.inflate_cap);
        return read;
    }
    Inflated ahead;
    zip_stat_t declared;
    zip_stat_init(&declared);
    const bool sized =
        zip_stat_index(package.zip, zip_uint64_t(index), 0, &declared) == 0 && (declared.valid & ZIP_STAT_SIZE) != 0;
    inflate_ahead(file.get(), STYLES_CACHE_MAX_PART, ahead, sized ? quint64(declared.size) : 0);
    std::string key;
    if (ahead.complete() && qint64(ahead.size) <= package.limits.inflate_cap) {
        key = styles_cache_key(ahead.bytes(), package.limits);
        std::shared_ptr<const StylesRead> found = key.empty() ? nullptr : cache.find(key);
        // Taken only where the parse would succeed again: within what is left of the work budget.
        if (found && (found->model || !with_model) && *package.work + found->work <= package.limits.max_work) {
            *package.work += found->work;
            return found;
        }
    }
    const qint64 work_before = *package.work;
    package.stream(file.get(), ahead, name, ctx, sax, package.limits.inflate_cap);
    read->work = *package.work - work_before;
    if (!key.empty())
        cache.insert(key, read, ahead.size);
    return read;
}

}  // namespace docx
