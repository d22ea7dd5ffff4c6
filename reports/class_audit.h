#pragma once

#include "base/failure.h"
#include "grading/grading_result.h"
#include "submission/marked_submission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <utility>

// The class audit could not be written.
class ClassAuditError : public Failure
{
public:
    using Failure::Failure;
};

// What a lecturer looks at before releasing marks: where the class's grades fall, which criteria
// cost it marks and why, and what could not be marked.
struct ClassAudit {
    static constexpr int BANDS = 10;  // 0-9, 10-19, ... 90-100
    static constexpr int MAX_CAUSES = 3;

    int marked = 0;  // files in the distribution: all but those that could not be marked
    QVector<int> bands = QVector<int>(BANDS, 0);
    double mean = 0;
    double median = 0;
    int highest = 0;
    int lowest = 0;

    struct Criterion {
        QString category;
        int assessed = 0;      // DOCX results marked by a scheme with this rule
        int lost = 0;          // of them, those that lost marks on it
        int least_points = 0;  // points lost, over those that lost any
        int most_points = 0;
        QVector<std::pair<QString, int>> causes;  // most common first; at most MAX_CAUSES
    };
    QVector<Criterion> criteria;  // in the order the marking rules append them

    struct Unmarked {
        QString student;
        QString file_name;
        QString reason;
    };
    QVector<Unmarked> unmarked;

    struct Repeated {
        QString student;
        QStringList file_names;
    };
    QVector<Repeated> repeated;  // students with more than one file, in batch order

    // The lecturer's part: how many students' marks the lecturer adjusted, and, for an assessment
    // that uses the marking workflow, how many students' results stand at each state.
    int adjusted = 0;
    struct States {
        int marked = 0;
        int reviewed = 0;
        int released = 0;
    };
    std::optional<States> states;

    // The similarity check's section, filled in by whoever ran the check (reports/ never does): how
    // many pairs share text above the threshold, then the strongest few; empty when none ran.
    QStringList similarity;
};

// The band of a grade: 0 for 0-9 ... 9 for 90-100.
int grade_band(int grade);
// "0-9" ... "90-100".
QString grade_band_label(int band);
// The colour (0xRRGGBB) of the level most of a band's grades have, judged at its middle: 70-79 is
// mostly Level 1 (from 71).
unsigned grade_band_colour(int band);

// The one main cause of a lost entry, phrased to follow "N of them" ("show Times New Roman through
// a style but set no typeface on the text", "use Calibri"); several for Content (each missing
// keyword) and Cap Rule (each share at or below the cap's). The values named are those of the scheme
// the file was marked by (Evidence::marked_by). Empty when the result carries no evidence.
QStringList loss_causes(const BreakdownEntry& entry, const Evidence& evidence);

// How the audit names a file: as the student handed it in ("essay.docx", as the window lists
// files), or as the lecturer gave it ("submissions/S1.docx", "class.zip/{entry}", as the command
// line lists them).
enum class AuditFileNames { AsHandedIn, AsGiven };

// The grades are the final marks (final_grade). With `workflow`, the audit counts the states of the
// students' results (the file that counts of each).
ClassAudit class_audit(const MarkedBatch& batch, AuditFileNames names = AuditFileNames::AsHandedIn);
ClassAudit class_audit(const MarkedBatch& batch, AuditFileNames names, bool workflow);

// "Marking workflow: 5 marked, 3 reviewed, 12 released. 2 marks adjusted by the lecturer.", the
// parts that apply; empty when neither does.
QString review_line(const ClassAudit& audit);

// The audit in plain sentences ("Font Name: 18 of 40 lost 15 pts. 15 of them show ..."), lines
// ending in "\n".
QString class_audit_text(const ClassAudit& audit);

// One row per file: Student, File, Grade, then for each criterion of the batch its marks and cause.
// UTF-8 without byte-order mark, CR LF, fields quoted as the grade sheet's.
QByteArray class_audit_csv(const MarkedBatch& batch);

// The audit as a one-page PDF: figures, the distribution as a bar chart coloured by achievement
// level, the similarity check's lines when it ran, the criteria and their causes, what could not be
// marked. Throws ClassAuditError.
QByteArray render_class_audit(const ClassAudit& audit, const QString& course_code);

// Write through replace_file; throw ClassAuditError ("Could not write '{path}': {reason}") and
// leave what was at `path` untouched.
void save_class_audit_pdf(const QString& path, const ClassAudit& audit, const QString& course_code);
void save_class_audit_csv(const QString& path, const MarkedBatch& batch);
