#pragma once

#include "grading/docx_reader.h"
#include "grading/evidence.h"

#include <QString>

#include <string>
#include <string_view>

// Feeds the evidence collector from what the reader reports, beside the marks. A paragraph
// begins at its first run (its w:pStyle is known by then) or, without runs, at its end.
class EvidenceFeed
{
public:
    explicit EvidenceFeed(const DocxStyles& styles)
        : styles_(styles)
    {
    }

    // `counted`: the run has visible text, as the marks count runs.
    void run(const DocxRun& run, bool counted);
    void paragraph(const DocxParagraph& paragraph);
    Evidence finish(const Breakdown& breakdown, const DocxFigures& figures) const;

private:
    void begin(std::string_view style_id);

    const DocxStyles& styles_;
    EvidenceCollector collector_;
    DocxStyles::ParagraphView view_;
    QString view_id_;
    bool view_ready_ = false;
    bool open_ = false;
    std::string typeface_bytes_;
    QString typeface_;
    bool typeface_known_ = false;
    bool typeface_right_ = false;  // typeface_ is what the marks count
    std::string character_style_bytes_;
    QString character_style_;
};
