#include "grading/docx_body.h"

#include <memory>
#include <utility>

namespace docx {

namespace {

constexpr char MARKUP_COMPATIBILITY[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";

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

// The names the handler tells apart, as the parser's dictionary holds them (intern()): an element
// is then told by pointer compares alone.
struct Names {
    const xmlChar* body = nullptr;
    const xmlChar* p = nullptr;
    const xmlChar* pPr = nullptr;
    const xmlChar* pStyle = nullptr;
    const xmlChar* spacing = nullptr;
    const xmlChar* r = nullptr;
    const xmlChar* rPr = nullptr;
    const xmlChar* rFonts = nullptr;
    const xmlChar* rStyle = nullptr;
    const xmlChar* sz = nullptr;
    const xmlChar* t = nullptr;
    const xmlChar* tab = nullptr;
    const xmlChar* br = nullptr;
    const xmlChar* cr = nullptr;
    const xmlChar* moveFrom = nullptr;
    const xmlChar* txbxContent = nullptr;
    const xmlChar* Choice = nullptr;
    const xmlChar* val = nullptr;
    const xmlChar* ascii = nullptr;
    const xmlChar* asciiTheme = nullptr;
    const xmlChar* line = nullptr;
    const xmlChar* lineRule = nullptr;

    // False when libxml2 is out of memory.
    bool fill(xmlParserCtxt* parser)
    {
        const std::pair<const xmlChar**, const char*> all[] = {
            {&body, "body"},
            {&p, "p"},
            {&pPr, "pPr"},
            {&pStyle, "pStyle"},
            {&spacing, "spacing"},
            {&r, "r"},
            {&rPr, "rPr"},
            {&rFonts, "rFonts"},
            {&rStyle, "rStyle"},
            {&sz, "sz"},
            {&t, "t"},
            {&tab, "tab"},
            {&br, "br"},
            {&cr, "cr"},
            {&moveFrom, "moveFrom"},
            {&txbxContent, "txbxContent"},
            {&Choice, "Choice"},
            {&val, "val"},
            {&ascii, "ascii"},
            {&asciiTheme, "asciiTheme"},
            {&line, "line"},
            {&lineRule, "lineRule"},
        };
        for (const auto& [slot, name] : all) {
            *slot = intern(parser, name);
            if (!*slot)
                return false;
        }
        return true;
    }
};

struct DocumentContext : PartContext {
    const StyleTable* styles = nullptr;
    const DocxReader::ParagraphVisitor* visit_paragraph = nullptr;
    const DocxReader::RunVisitor* visit_run = nullptr;
    Namespace w;
    Namespace mc;
    Names names;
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
    if (local == ctx->names.tab)
        c = '\t';
    else if (local == ctx->names.br || local == ctx->names.cr)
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
        if (!detect_wordprocessing(local, uri, "document", ctx->w))
            ctx->fail(QStringLiteral("Not a DOCX file: %1 is not a WordprocessingML document").arg(ctx->part));
        else if (!ctx->names.fill(ctx->parser))
            ctx->fail(QStringLiteral("Out of memory while reading %1").arg(ctx->part));
        else
            ctx->kinds[depth] = Kind::Document;
        return;
    }
    const Names& names = ctx->names;
    const Kind parent = ctx->kinds[depth - 1];
    if (!ctx->w.holds(uri)) {
        // Of the alternatives markup-compatibility offers, a reader that knows no extension takes
        // the fallback; reading both would count their text twice.
        if (ctx->in_para && local == names.Choice && ctx->mc.holds(uri))
            ctx->skip_depth = depth;
        return;
    }
    // Word writes the text a tracked move took away (w:moveFrom) as w:t, not w:delText: it is read
    // once, where it went (w:moveTo), as deleted text is left out.
    if (local == names.moveFrom) {
        ctx->skip_depth = depth;
        return;
    }
    switch (parent) {
    case Kind::Document:
        if (local == names.body)
            ctx->kinds[depth] = Kind::Body;
        return;
    case Kind::Body:
        // The grader joins paragraphs with a space: count it, so empty paragraphs are bounded too.
        if (local == names.p && ctx->keep(1, "text")) {
            ctx->kinds[depth] = Kind::Para;
            begin_paragraph(ctx);
        }
        return;
    case Kind::Para:
        if (local == names.r) {
            ctx->kinds[depth] = Kind::Run;
            begin_run(ctx);
            return;
        }
        if (local == names.pPr) {
            ctx->kinds[depth] = Kind::ParaProps;
            return;
        }
        break;
    case Kind::ParaProps:
        if (local == names.pStyle) {
            if (const auto val = attribute(attribute_count, atts, ctx->w, names.val)) {
                ctx->style_key.assign(*val);
                const auto found = ctx->styles->paragraph.find(ctx->style_key);
                ctx->style = found != ctx->styles->paragraph.end() ? &found->second : &ctx->styles->default_name;
            }
        } else if (local == names.spacing) {
            const auto line = attribute(attribute_count, atts, ctx->w, names.line);
            const auto rule = attribute(attribute_count, atts, ctx->w, names.lineRule);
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
        if (local == names.t) {
            start_text(ctx, Kind::RunText);
            return;
        }
        if (local == names.rPr) {
            ctx->kinds[depth] = Kind::RunProps;
            return;
        }
        if (append_break(ctx, local, true))
            return;
        break;
    case Kind::RunProps: {
        RawRun& run = ctx->run;
        if (local == names.rFonts) {
            if (const auto ascii = attribute(attribute_count, atts, ctx->w, names.ascii)) {
                run.has_typeface = true;
                run.typeface.assign(*ascii);
            }
            if (ctx->read_styles) {
                if (const auto theme = attribute(attribute_count, atts, ctx->w, names.asciiTheme))
                    run.theme = DocxStyles::theme_font(*theme);
            }
        } else if (ctx->read_styles && local == names.rStyle) {
            if (const auto val = attribute(attribute_count, atts, ctx->w, names.val))
                run.character_style.assign(*val);
        } else if (local == names.sz) {
            const auto val = attribute(attribute_count, atts, ctx->w, names.val);
            const auto size = val ? parse_size_pt(*val) : std::nullopt;
            run.has_size = size.has_value();
            run.size_pt = size.value_or(0);
        }
        return;
    }
    case Kind::InnerRun:
        if (local == names.t) {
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
    if (local == names.r)
        ctx->kinds[depth] = Kind::InnerRun;
    else if (local == names.txbxContent)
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

}  // namespace

void read_body(const Package& package, zip_int64_t index, const std::string& name, const StyleTable& styles,
               const DocxReader::ParagraphVisitor& visit_paragraph, const DocxReader::RunVisitor& visit_run,
               bool read_styles)
{
    // The context holds the paragraph being read and a fixed nesting stack: keep it off the stack.
    auto ctx = std::make_unique<DocumentContext>();
    ctx->styles = &styles;
    ctx->visit_paragraph = &visit_paragraph;
    ctx->visit_run = &visit_run;
    ctx->read_styles = read_styles;
    ctx->mc.uri = MARKUP_COMPATIBILITY;
    xmlSAXHandler sax = sax_handler(document_start, document_end, document_text);
    package.stream(index, name, *ctx, sax, package.limits.inflate_cap);
}

}  // namespace docx
