#pragma once

#include "grading/docx_reader.h"
#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "grading/scheme_rules.h"

#include <QString>

#include <string>
#include <string_view>

// Feeds the evidence collector from what the reader reports, beside the marks. A paragraph
// begins at its first run (its w:pStyle is known by then) or, without runs, at its end.
// It judges each counted run and each paragraph as `scheme` does; a scheme judging what a reader
// sees (MarkingScheme::Judge::Seen) takes its marks from these verdicts, which need the styles.
class EvidenceFeed
{
public:
    EvidenceFeed(const DocxStyles& styles, const MarkingScheme& scheme)
        : styles_(styles)
        , accepted_(scheme)
        , seen_(scheme.judge == MarkingScheme::Judge::Seen)
    {
    }

    // Whether a counted run's typeface and size are right by the scheme.
    struct Verdict {
        bool typeface = false;
        bool size = false;
    };

    // `counted`: the run has visible text, as the marks count runs; an uncounted one is not judged.
    Verdict run(const DocxRun& run, bool counted);
    // Whether the paragraph's line spacing is right by the scheme.
    bool paragraph(const DocxParagraph& paragraph);
    Evidence finish(const Breakdown& breakdown, const DocxFigures& figures) const;

private:
    void begin(std::string_view style_id);

    const DocxStyles& styles_;
    const AcceptedValues accepted_;
    const bool seen_;
    EvidenceCollector collector_;
    DocxStyles::ParagraphView view_;
    QString view_id_;
    bool view_ready_ = false;
    bool open_ = false;
    std::string typeface_bytes_;
    QString typeface_;
    bool typeface_known_ = false;
    bool typeface_right_ = false;  // typeface_ is one the scheme accepts
    std::string character_style_bytes_;
    QString character_style_;
};
