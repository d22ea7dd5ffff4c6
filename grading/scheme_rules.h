#pragma once

#include "grading/docx_styles.h"
#include "grading/marking_scheme.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a scheme accepts, in the forms the reader hands values over, so that the marks and the
// evidence judge a run or a paragraph by one test.
class AcceptedValues
{
public:
    explicit AcceptedValues(const MarkingScheme& scheme);

    // A typeface passes when it contains one of the accepted names, case-sensitive: the same test on
    // the UTF-8 a run states as on a decoded name.
    bool typeface(std::string_view utf8) const;
    bool typeface(const QString& name) const;
    // A size passes when it is one of the accepted sizes exactly, compared in half points.
    bool size_pt(double points) const;
    bool size_half_points(int half_points) const;
    // Line spacing as a multiple of single, as the body reader gives a paragraph's own ("auto" rule
    // only); a spacing with its rule passes only under the "auto" rule.
    bool spacing(double lines) const;
    bool spacing(const DocxStyles::LineSpacing& spacing) const;

private:
    std::vector<std::string> typefaces_utf8_;
    QStringList typefaces_;
    std::vector<double> half_points_;
    std::vector<double> spacings_;
};

// A share as the rules' texts write it: "85%", "20%", "12.5%".
QString share_text(double share);

// The accepted sizes as the evidence writes a size (DocxStyles::describe_size): "12 pt", "11 pt or 12 pt".
QString evidence_sizes_text(const MarkingScheme& scheme);
// The accepted spacings as bare numbers, for "1.5 line spacing": "1.5", "1.5 or 2".
QString spacing_numbers_text(const MarkingScheme& scheme);

// Whether what an evidence group shows is a value the scheme accepts: a typeface holding an accepted
// name, or exactly the text of an accepted size ("12 pt") or spacing ("1.5 lines").
bool shows_accepted_typeface(const MarkingScheme& scheme, const QString& shown);
bool shows_accepted_size(const MarkingScheme& scheme, const QString& shown);
bool shows_accepted_spacing(const MarkingScheme& scheme, const QString& shown);

// The scheme as a result's evidence keeps it: null for the program's own rules under their own name
// (whatever the keywords, which the evidence lists itself), so such a result is what it always was.
std::shared_ptr<const MarkingScheme> evidence_scheme(const MarkingScheme& scheme);
