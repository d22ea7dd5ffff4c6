#include "grading/evidence_feed.h"

EvidenceFeed::Verdict EvidenceFeed::run(const DocxRun& run, bool counted)
{
    if (!open_)
        begin(run.paragraph_style);
    if (!counted)
        return {};
    DocxStyles::RunOwn own;
    if (run.typeface) {
        // Runs of a document mostly repeat a few typefaces: each is decoded once in a row.
        if (!typeface_known_ || *run.typeface != typeface_bytes_) {
            typeface_bytes_.assign(*run.typeface);
            typeface_ = QString::fromUtf8(run.typeface->data(), int(run.typeface->size()));
            typeface_known_ = true;
            typeface_right_ = accepted_.typeface(*run.typeface);
        }
        own.typeface = typeface_;
    }
    own.theme = run.theme;
    if (!run.character_style.empty()) {
        if (run.character_style != character_style_bytes_) {
            character_style_bytes_.assign(run.character_style);
            character_style_ = QString::fromUtf8(run.character_style.data(), int(run.character_style.size()));
        }
        own.character_style = character_style_;
    }
    if (run.size_pt)
        own.size_half_points = DocxStyles::half_points(*run.size_pt);
    // What a run shows is worked out only when its own value is not right; a run that sets nothing
    // itself and has no character style shows what its paragraph does, worked out once for the
    // paragraph. A reader sees the run's own typeface unless a theme font of its own overrides it.
    Verdict verdict;
    const bool inherits = own.character_style.isEmpty();
    DocxStyles::Resolved<QString> typeface;
    const DocxStyles::Resolved<QString>* shown_typeface = &typeface;
    const bool own_typeface_right = run.typeface && typeface_right_;
    if (own_typeface_right && !(seen_ && run.theme != DocxStyles::Theme::None)) {
        verdict.typeface = true;
    } else {
        if (inherits && !own.typeface && own.theme == DocxStyles::Theme::None)
            shown_typeface = &view_.typeface;
        else
            typeface = styles_.typeface(own, view_);
        verdict.typeface =
            seen_ ? shown_typeface->value && accepted_.typeface(*shown_typeface->value) : own_typeface_right;
    }
    DocxStyles::Resolved<int> size;
    const DocxStyles::Resolved<int>* shown_size = &size;
    if (run.size_pt && accepted_.size_pt(*run.size_pt)) {
        verdict.size = true;
    } else {
        if (inherits && !own.size_half_points)
            shown_size = &view_.size_half_points;
        else
            size = styles_.size_half_points(own, view_);
        // A size of the run's own is judged as written, not as the half points it is shown in.
        verdict.size = seen_ && !run.size_pt && shown_size->value && accepted_.size_half_points(*shown_size->value);
    }
    collector_.add_run(verdict.typeface, verdict.size, *shown_typeface, *shown_size);
    return verdict;
}

bool EvidenceFeed::paragraph(const DocxParagraph& paragraph)
{
    if (!open_)
        begin(std::string_view());
    // A paragraph without runs, or with its w:pStyle after them: the view follows its own style, and
    // is kept under that style's id so the next paragraph does not take it for its own.
    if (view_id_ != paragraph.style_id) {
        view_id_ = paragraph.style_id;
        view_ = styles_.paragraph(view_id_);
    }
    const DocxStyles::Resolved<DocxStyles::LineSpacing> spacing = styles_.line_spacing(paragraph.spacing, view_);
    // A spacing of the paragraph's own is judged as the text's own rule reads it, whatever the judge.
    const bool own_right = paragraph.line_spacing && accepted_.spacing(*paragraph.line_spacing);
    const bool right = seen_ && !paragraph.spacing ? spacing.value && accepted_.spacing(*spacing.value) : own_right;
    collector_.end_paragraph(paragraph.text, paragraph.style_name, right, spacing);
    open_ = false;
    return right;
}

Evidence EvidenceFeed::finish(const Breakdown& breakdown, const DocxFigures& figures) const
{
    return collector_.finish(breakdown, figures);
}

void EvidenceFeed::begin(std::string_view style_id)
{
    open_ = true;
    collector_.begin_paragraph();
    // Consecutive paragraphs mostly share a style: its view is worked out once for them.
    const QString id = QString::fromUtf8(style_id.data(), int(style_id.size()));
    if (!view_ready_ || id != view_id_) {
        view_id_ = id;
        view_ = styles_.paragraph(id);
        view_ready_ = true;
    }
}
