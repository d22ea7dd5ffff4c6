/*
 * Checks what the class audit says of a batch of marked files: its figures, the causes of lost
 * marks, and the text, CSV and one-page PDF made from them. The helpers build results in memory:
 * docx(), pdf() and failure() each give one GradingResult, entry() or named() ties it to a
 * student, and the_class() gathers ten into the batch that many tests share. A test hands a batch
 * to class_audit() and compares the outcome with figures worked out by hand, or asks loss_causes()
 * directly. PDFs go to a temporary folder and are read back through PdfProbe. A change to a helper
 * or to the_class() shifts expected numbers in several tests at once.
 */
#include "pdf_probe.h"

#include "grading/evidence.h"
#include "grading/marking_scheme.h"
#include "reports/class_audit.h"
#include "submission/several_files.h"
#include "support/breakdown_entries.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using Source = DocxStyles::Source;

// Lets a group travel through the data columns of QTest, which carry their values as meta types.
// The macro has to stand at global scope and ahead of the first addColumn or QFETCH that names the
// type.
Q_DECLARE_METATYPE(EvidenceGroup)

namespace {

// Has to stay above the groups below: globals of one source file are set up in the order they are
// declared, and TNR_BY_STYLE copies this string while it is being built.
const QString TNR = QStringLiteral("Times New Roman");

// Makes the evidence for one way a value came to be shown. The style name is left empty where no
// style is involved, and one fixed sample place fills `places`. The theme is not set here, so the
// rows that need one set it on the returned copy.
EvidenceGroup group(const QString& shown, Source source, const QString& style, qint64 count)
{
    EvidenceGroup g;
    g.shown = shown;
    g.source = source;
    g.style_name = style;
    g.count = count;
    g.places = {{1, QStringLiteral("Opening words")}};
    return g;
}

// The source decides how a cause is worded: an accepted value that comes through a style is still
// a loss because the text itself does not set it, while Own means the text carries the value. The
// counts do not reach the expected summaries, which count files: four files with this group give
// "4 of them", not 120.
const EvidenceGroup TNR_BY_STYLE = group(TNR, Source::ParagraphStyle, QStringLiteral("Normal"), 30);
const EvidenceGroup CALIBRI_OWN = group(QStringLiteral("Calibri"), Source::Own, QString(), 12);
const EvidenceGroup SIZE_BY_STYLE =
    group(QStringLiteral("12 pt"), Source::ParagraphStyle, QStringLiteral("Normal"), 30);
const EvidenceGroup SIZE_OWN = group(QStringLiteral("11 pt"), Source::Own, QString(), 12);
const EvidenceGroup EXACT_OWN = group(QStringLiteral("exact 18 pt"), Source::Own, QString(), 8);
const EvidenceGroup SPACING_BY_STYLE =
    group(QStringLiteral("1.5 lines"), Source::ParagraphStyle, QStringLiteral("Normal"), 9);

// A DOCX result as mark_docx makes it, with the evidence a collector would give: each formatting
// criterion passes when its group is null.
GradingResult docx(const EvidenceGroup* font = nullptr, const EvidenceGroup* size = nullptr,
                   const EvidenceGroup* spacing = nullptr, int words = 600, const QStringList& missing = {},
                   bool lists = false)
{
    GradingResult r;
    Evidence& e = r.evidence;
    e.kind = Evidence::Kind::Docx;
    e.paragraphs = 10;
    e.runs = 40;
    e.words = words;
    // A failed criterion gets a share far below the 90% that the default cap asks for, and a
    // passed one gets 100%. That is how the Cap Rule's cause can name the typeface for S02 and S05
    // and leave out size and spacing.
    e.p_font = font ? 0.2 : 1.0;
    e.p_size = size ? 0.2 : 1.0;
    e.p_spacing = spacing ? 0.1 : 1.0;
    int score = 0;
    // Adds a row and its points in one step, so the score before penalty and cap is the sum of the
    // rows. With no groups and the default arguments that is 15 + 15 + 10 + 20 + 40 = 100.
    const auto add = [&](const QString& category, int got, int of, const QString& comment) {
        score += got;
        r.breakdown.append(entry(category, QStringLiteral("%1/%2").arg(got).arg(of), comment));
    };
    // The three formatting criteria are all or nothing, so a group given here costs the full 15,
    // 15 or 10 points.
    add(QStringLiteral("Font Name"), font ? 0 : 15, 15, font ? QStringLiteral("Lost 15 pts: x") : QString());
    add(QStringLiteral("Font Size"), size ? 0 : 15, 15, size ? QStringLiteral("Lost 15 pts: x") : QString());
    add(QStringLiteral("Spacing"), spacing ? 0 : 10, 10, spacing ? QStringLiteral("Lost 10 pts: x") : QString());
    // One point for 25 words, full marks from 500 on: 400 words give 16 and 250 give 10. The two
    // losses, 4 and 10 points, are the range the audit must report for Length.
    const int length = words >= 500 ? 20 : words / 25;
    add(QStringLiteral("Length"), length, 20, length < 20 ? QStringLiteral("Lost pts") : QString());
    // Four keywords worth 10 points each, so `missing` may hold at most four; a fifth would turn
    // the points and the found count negative. The comment is the same at full marks, so a loss
    // has to be seen from the points: one missing keyword gives 30/40.
    add(QStringLiteral("Content"), 40 * (4 - missing.size()) / 4, 40, QStringLiteral("Rubric match"));
    // The miss lists are where the wording of a cause comes from; the row above says just that
    // points were lost. A passed criterion leaves its list empty.
    if (font)
        e.font_name_misses = {*font};
    if (size)
        e.font_size_misses = {*size};
    if (spacing)
        e.spacing_misses = {*spacing};
    e.keywords_missing = missing;
    e.keywords_missing_count = missing.size();
    e.keywords_found_count = 4 - missing.size();
    // The penalty has to come before the cap, which looks at the score that is left: a perfect
    // file with lists falls from 100 to 60 and is then below the cap. The floor keeps a weak file
    // from going under 0.
    if (lists) {
        score = std::max(0, score - 40);
        r.breakdown.append(entry(QStringLiteral("Format Penalty"), QStringLiteral("-40"), QStringLiteral("Deduction")));
        e.list_item_count = 5;
        e.list_items = {group(QStringLiteral("List Paragraph"), Source::ParagraphStyle, QString(), 5)};
    }
    // The cap applies above 80 and only when a formatting criterion failed, so a perfect file
    // keeps its 100. The row records what was really taken off: 85 gives "-5" and 81 gives "-1",
    // while a score of exactly 80 gets no row.
    if (score > 80 && (font || size || spacing)) {
        r.breakdown.append(
            entry(QStringLiteral("Cap Rule"), QStringLiteral("-%1").arg(score - 80), QStringLiteral("Cap")));
        score = 80;
    }
    // Set last, once penalty and cap have had their effect on the score.
    r.grade = score;
    r.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    return r;
}

// A PDF has no formatting rows, and its Content is a bare number instead of points out of 40. The
// audit therefore counts its grade in the figures but not among the files assessed for a
// criterion: the_class() has nine marks, yet "of 7" for Content.
GradingResult pdf(int grade)
{
    GradingResult r;
    r.grade = grade;
    r.feedback = QStringLiteral("PDF processed. Strict formatting checks skipped.");
    r.breakdown = {
        entry(QStringLiteral("Format"), QStringLiteral("N/A"), QStringLiteral("PDF used (Formatting skipped)")),
        entry(QStringLiteral("Content"), QString::number(grade), QStringLiteral("Based on length"))};
    r.evidence = EvidenceCollector::pdf({grade * 10});
    return r;
}

// The bare reason stands both in the Error row and in the evidence, while the feedback puts
// "Error: " before it. The tests expect the bare form, even when the evidence has been wiped.
GradingResult failure(const QString& reason)
{
    GradingResult r;
    r.outcome = GradingResult::Outcome::NotMarked;
    r.feedback = QStringLiteral("Error: ") + reason;
    r.breakdown = {entry(QStringLiteral("Error"), QStringLiteral("0"), reason)};
    r.evidence = EvidenceCollector::failure(reason);
    return r;
}

// An overload beside the entry() that makes breakdown rows; the type of the third argument, a
// GradingResult here and a QString there, picks between them. The file is never written, as the
// audit works from the result and the names alone.
MarkedSubmission entry(const QString& student, const QString& extension, const GradingResult& result)
{
    return {SubmissionInput::of_file(QStringLiteral("/class/") + student + extension), result};
}

// A file whose name is not its student's.
MarkedSubmission named(const QString& student, const QString& file_name, const GradingResult& result)
{
    // The input is built from the file name first, and the student's name is then put over what
    // came from it. Both fields are set so that the student is shown under the same name as the
    // one used for grouping.
    MarkedSubmission marked{SubmissionInput::of_file(QStringLiteral("/class/") + file_name), result};
    marked.input.student = student;
    marked.input.display = student;
    return marked;
}

const QString METHOD = QStringLiteral("method");
const QString SOURCES = QStringLiteral("sources");

// Ten files; the figures below are worked out by hand.
// Grades marked: 100 80 70 30 80 60 45 65 75 (S08 cannot be read) -> sorted 30 45 60 65 70 75 80 80
// 100: mean 605/9 = 67.2, median 70. Seven are DOCX.
MarkedBatch the_class()
{
    // S01 stands first and last, as a .docx and a .pdf, to give one student with two files. The
    // order counts as well: causes with equal counts are expected in the order of the files, so
    // S04's exact spacing comes before S09's 1.5 lines.
    return {
        entry(QStringLiteral("S01"), QStringLiteral(".docx"), docx()),                               // 100
        entry(QStringLiteral("S02"), QStringLiteral(".docx"), docx(&TNR_BY_STYLE)),                  // 85, capped to 80
        entry(QStringLiteral("S03"), QStringLiteral(".docx"), docx(&TNR_BY_STYLE, &SIZE_BY_STYLE)),  // 70
        // 0 + 0 + 0 + 10 + 20 = 30
        entry(QStringLiteral("S04"), QStringLiteral(".docx"),
              docx(&CALIBRI_OWN, &SIZE_OWN, &EXACT_OWN, 250, {METHOD, SOURCES})),
        entry(QStringLiteral("S05"), QStringLiteral(".docx"),
              docx(&TNR_BY_STYLE, nullptr, nullptr, 400)),  // 81, capped to 80
        entry(QStringLiteral("S06"), QStringLiteral(".docx"),
              docx(nullptr, nullptr, nullptr, 600, {}, true)),  // 100 - 40 = 60
        entry(QStringLiteral("S07"), QStringLiteral(".pdf"), pdf(45)),
        entry(QStringLiteral("S08"), QStringLiteral(".docx"), failure(QStringLiteral("Not a zip archive"))),
        // 0 + 15 + 0 + 20 + 30 = 65
        entry(QStringLiteral("S09"), QStringLiteral(".docx"),
              docx(&TNR_BY_STYLE, nullptr, &SPACING_BY_STYLE, 600, {METHOD})),
        entry(QStringLiteral("S01"), QStringLiteral(".pdf"), pdf(75)),
    };
}

}  // namespace

// QTest runs the private slots as tests. A slot ending in _data is not a test of its own: it fills
// the table from which the slot of the same name runs once for each row. The tests share no state,
// since each builds its own batch.
class TestClassAudit : public QObject
{
    Q_OBJECT

private slots:
    void figures();
    void criteria_and_causes();
    void formatting_causes_data();
    void formatting_causes();
    void text();
    void review_counts();
    void no_file_marked();
    void results_without_evidence();
    void causes_under_a_scheme_data();
    void causes_under_a_scheme();
    void rules_the_scheme_leaves_out();
    void grade_bands_data();
    void grade_bands();
    void csv_bytes();
    void pdf_reads_back();
    void pdf_stays_one_page();
    void pdf_names_the_shared_text();
    void pdf_course_code_clear_of_date();
    void pdf_text_beyond_windows_1252();
    void write_failure_leaves_nothing();
};

void TestClassAudit::figures()
{
    const ClassAudit audit = class_audit(the_class());
    // Ten files less S08, which has no grade. S01's two files both count here, as the figures are
    // of files and not of students.
    QCOMPARE(audit.marked, 9);
    // One count for each ten grades, the last taking 100 as well: 30 falls in index 3, 45 in 4, 60
    // and 65 in 6, 70 and 75 in 7, the two 80s in 8 and 100 in 9. The counts add up to the nine
    // marked files.
    QCOMPARE(audit.bands, (QVector<int>{0, 0, 0, 1, 1, 0, 2, 2, 2, 1}));
    // 605/9 has no exact binary value, so the mean is compared as text with three decimals. The
    // median is the fifth of nine grades and therefore exact.
    QCOMPARE(QString::number(audit.mean, 'f', 3), QStringLiteral("67.222"));
    QCOMPARE(audit.median, 70.0);
    QCOMPARE(audit.highest, 100);
    QCOMPARE(audit.lowest, 30);
    QCOMPARE(audit.unmarked.size(), 1);
    QCOMPARE(audit.unmarked.at(0).student, QStringLiteral("S08"));
    QCOMPARE(audit.unmarked.at(0).reason, QStringLiteral("Not a zip archive"));
    QCOMPARE(audit.repeated.size(), 1);
    QCOMPARE(audit.repeated.at(0).student, QStringLiteral("S01"));
    QCOMPARE(audit.repeated.at(0).file_names, (QStringList{QStringLiteral("S01.docx"), QStringLiteral("S01.pdf")}));
}

void TestClassAudit::criteria_and_causes()
{
    const ClassAudit audit = class_audit(the_class());
    // Five graded criteria, then Format Penalty and Cap Rule. The tests reach them by position: 0
    // is Font Name, 3 is Length and 6 is Cap Rule, so a new criterion in between would move these
    // indices.
    QCOMPARE(audit.criteria.size(), 7);
    const ClassAudit::Criterion& font = audit.criteria.at(0);
    QCOMPARE(font.category, QStringLiteral("Font Name"));
    // The seven files are S01 to S06 and S09: the two PDFs and the unreadable S08 are not assessed
    // for typeface. The five losses are S02, S03, S04, S05 and S09, of which S04 alone has
    // Calibri.
    QCOMPARE(font.assessed, 7);
    QCOMPARE(font.lost, 5);
    QCOMPARE(font.least_points, 15);
    QCOMPARE(font.most_points, 15);
    QCOMPARE(font.causes.size(), 2);
    // Causes come with the most frequent first and are worded for several files ("show", "use").
    // The text summary turns the verb to the singular when the count is 1, as in "1 uses Calibri".
    QCOMPARE(font.causes.at(0).first,
             QStringLiteral("show Times New Roman through a style but set no typeface on the text"));
    QCOMPARE(font.causes.at(0).second, 4);
    QCOMPARE(font.causes.at(1).first, QStringLiteral("use Calibri"));
    QCOMPARE(font.causes.at(1).second, 1);

    const ClassAudit::Criterion& length = audit.criteria.at(3);
    QCOMPARE(length.lost, 2);
    QCOMPARE(length.least_points, 4);
    QCOMPARE(length.most_points, 10);
    const ClassAudit::Criterion& cap = audit.criteria.at(6);
    QCOMPARE(cap.category, QStringLiteral("Cap Rule"));
    // S02 lost 5 points to the cap and S05 lost 1. S03 and S09 failed formatting too, but their 70
    // and 65 were never above 80.
    QCOMPARE(cap.lost, 2);
    QCOMPARE(cap.least_points, 1);
    QCOMPARE(cap.most_points, 5);
}

void TestClassAudit::formatting_causes_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<EvidenceGroup>("group");
    QTest::addColumn<QString>("cause");
    QTest::addRow("through a style") << "Font Name" << TNR_BY_STYLE
                                     << "show Times New Roman through a style but set no typeface on the text";
    QTest::addRow("on the text") << "Font Name" << CALIBRI_OWN << "use Calibri";
    // The value shown is the right typeface, but it comes from the theme, so the cause names the
    // theme where the first row names a style.
    EvidenceGroup theme = group(TNR, Source::Theme, QString(), 3);
    QTest::addRow("through the theme") << "Font Name" << theme
                                       << "show Times New Roman through the theme but set no typeface on the text";
    // With no typeface to show, the cause has to be worded from the kind of theme font instead.
    // The two copies below change that kind and nothing else, so a difference in wording can come
    // from it alone.
    EvidenceGroup unnamed = group(QString(), Source::Theme, QString(), 3);
    unnamed.theme = DocxStyles::Theme::Minor;
    QTest::addRow("theme font unnamed") << "Font Name" << unnamed << "use a theme font the theme does not name";
    EvidenceGroup east_asian = unnamed;
    east_asian.theme = DocxStyles::Theme::MinorEastAsia;
    QTest::addRow("theme's East Asian font") << "Font Name" << east_asian << "use the theme's East Asian font";
    EvidenceGroup complex_script = unnamed;
    complex_script.theme = DocxStyles::Theme::MajorComplexScript;
    QTest::addRow("theme's complex-script font")
        << "Font Name" << complex_script << "use the theme's complex-script font";
    // No value and no source: neither the text, a style nor the theme gives a size, so there is
    // nothing to quote in the cause.
    QTest::addRow("nothing anywhere") << "Font Size" << group(QString(), Source::None, QString(), 2)
                                      << "set no size anywhere";
    QTest::addRow("spacing on the paragraphs") << "Spacing" << EXACT_OWN << "use exact 18 pt spacing";
}

void TestClassAudit::formatting_causes()
{
    QFETCH(QString, category);
    // The fetched variable hides the helper function group() for the rest of this test, so the
    // helper cannot be called below this line.
    QFETCH(EvidenceGroup, group);
    QFETCH(QString, cause);
    // The same group fails all three criteria, and the row under test is then picked by category.
    // Since exactly one cause is expected, the misses of the other two criteria must not leak into
    // the answer.
    GradingResult result = docx(&group, &group, &group);
    const BreakdownEntry* lost = nullptr;
    for (const BreakdownEntry& e : result.breakdown) {
        if (e.category == category)
            lost = &e;
    }
    // Stops the test if the category has no row, as the pointer is dereferenced next. It points
    // into result.breakdown, so that list must not change before loss_causes() is called.
    QVERIFY(lost);
    QCOMPARE(loss_causes(*lost, result.evidence), QStringList{cause});
}

void TestClassAudit::text()
{
    // Fixes the wording as a whole. One amount is printed when the smallest and the largest loss
    // agree ("15 pts"), otherwise a range ("4 to 10 pts"). The first cause says "of them" and the
    // next gives just its number. S04's 250 and S05's 400 words share the span from half the asked
    // 500 up to 499.
    QCOMPARE(class_audit_text(class_audit(the_class())),
             QStringLiteral(
                 "Class Summary\n"
                 "Grades of 9 marked files: mean 67.2, median 70.0, highest 100, lowest 30.\n"
                 "0-9: 0 | 10-19: 0 | 20-29: 0 | 30-39: 1 | 40-49: 1 | 50-59: 0 | 60-69: 2 | 70-79: 2 | 80-89: 2 | "
                 "90-100: 1\n"
                 "Font Name: 5 of 7 lost 15 pts. 4 of them show Times New Roman through a style but set no typeface on "
                 "the text; 1 uses Calibri.\n"
                 "Font Size: 2 of 7 lost 15 pts. 1 of them shows 12 pt through a style but sets no size on the text; 1 "
                 "uses 11 pt.\n"
                 "Spacing: 2 of 7 lost 10 pts. 1 of them uses exact 18 pt spacing; 1 shows 1.5 lines through a style "
                 "but sets no spacing on the paragraphs.\n"
                 "Length: 2 of 7 lost 4 to 10 pts. 2 of them have 250 to 499 words.\n"
                 "Content: 2 of 7 lost 10 to 20 pts. 2 of them miss 'method'; 1 misses 'sources'.\n"
                 "Format Penalty: 1 of 7 lost 40 pts. 1 of them uses the style 'List Paragraph'.\n"
                 "Cap Rule: 2 of 7 lost 1 to 5 pts. 2 of them have 90% or fewer runs in Times New Roman.\n"
                 "Could not be marked (1):\n"
                 "  S08 (S08.docx): Not a zip archive\n"
                 "Students with more than one file (1):\n"
                 "  S01: S01.docx, S01.pdf\n"));
}

// The lecturer's part: the grades are the final marks, and with the workflow the students' results
// are counted by state (the file that counts of each), said after the figures.
void TestClassAudit::review_counts()
{
    MarkedBatch batch = the_class();
    const ClassAudit before = class_audit(batch);
    // With no marks changed and the workflow not asked for, there are no state counts and the line
    // is empty, so nothing is added to the summary.
    QCOMPARE(before.adjusted, 0);
    QVERIFY(!before.states);
    QCOMPARE(review_line(before), QString());

    // S06 (60) down to 35 and released; S03 released; S04 reviewed.
    for (MarkedSubmission& m : batch) {
        if (m.input.student == QLatin1String("S06")) {
            // The final mark replaces the 60 in the audit's figures, while the grade in the result
            // is left as it was. That moves one file from band 6 to band 3 and takes 25 off the
            // total: 580/9 = 64.444.
            m.review.final_mark = 35;
            m.review.reason = QStringLiteral("copied");
            m.review.state = Review::State::Released;
        } else if (m.input.student == QLatin1String("S03")) {
            m.review.state = Review::State::Released;
        } else if (m.input.student == QLatin1String("S04")) {
            m.review.state = Review::State::Reviewed;
        }
    }
    // The last argument turns the state counts on; the file names setting has to be spelled out to
    // reach it.
    const ClassAudit audit = class_audit(batch, AuditFileNames::AsHandedIn, true);
    QCOMPARE(audit.adjusted, 1);
    QVERIFY(audit.states);
    // Ten files but nine students, as one of S01's two files counts. The unreadable S08 is among
    // the nine, so after 2 released and 1 reviewed the other 6 are in the marked state.
    QCOMPARE(counting_files(batch).size(), 9);
    QCOMPARE(audit.states->released, 2);
    QCOMPARE(audit.states->reviewed, 1);
    QCOMPARE(audit.states->marked, 6);
    QCOMPARE(audit.bands.at(6), before.bands.at(6) - 1);
    QCOMPARE(audit.bands.at(3), before.bands.at(3) + 1);
    QCOMPARE(QString::number(audit.mean, 'f', 3), QStringLiteral("64.444"));
    const QString line =
        QStringLiteral("Marking workflow: 6 marked, 1 reviewed, 2 released. 1 mark adjusted by the lecturer.");
    QCOMPARE(review_line(audit), line);
    QCOMPARE(class_audit_text(audit).split(QLatin1Char('\n')).at(2), line);
    // Without the workflow, the adjustment alone.
    QCOMPARE(review_line(class_audit(batch)), QStringLiteral("1 mark adjusted by the lecturer."));
}

void TestClassAudit::no_file_marked()
{
    // The result is filled by position, so it depends on the order of the members of
    // GradingResult. The reason expected below is not the feedback text given here, which shows
    // that it is taken from the evidence.
    const ClassAudit audit = class_audit({entry(QStringLiteral("S1"), QStringLiteral(".txt"),
                                                GradingResult{GradingResult::Outcome::Unsupported,
                                                              0,
                                                              QStringLiteral("Unsupported file "
                                                                             "format."),
                                                              {},
                                                              {},
                                                              EvidenceCollector::unsupported()})});
    QCOMPARE(audit.marked, 0);
    QCOMPARE(class_audit_text(audit),
             QStringLiteral("Class Summary\nNo file could be marked.\nCould not be marked (1):\n"
                            "  S1 (S1.txt): The file is neither a .docx nor a .pdf file.\n"));
    // An empty batch must not divide by its zero files; it gives the same sentence, without a list
    // of files that could not be marked.
    QCOMPARE(class_audit_text(class_audit({})), QStringLiteral("Class Summary\nNo file could be marked.\n"));
}

// Results read back from the database carry no evidence: the counts stand, causes are left out.
void TestClassAudit::results_without_evidence()
{
    GradingResult plain = docx(&TNR_BY_STYLE);
    // Wiping the evidence leaves the breakdown, where "0/15" still shows the loss. The count of 1
    // therefore stays, but nothing is left to word a cause from.
    plain.evidence = Evidence();
    GradingResult broken = failure(QStringLiteral("Zlib error"));
    broken.evidence = Evidence();
    const ClassAudit audit = class_audit({entry(QStringLiteral("A"), QStringLiteral(".docx"), plain),
                                          entry(QStringLiteral("B"), QStringLiteral(".docx"), broken)});
    QCOMPARE(audit.criteria.at(0).lost, 1);
    QVERIFY(audit.criteria.at(0).causes.isEmpty());
    QCOMPARE(audit.unmarked.size(), 1);
    // With the evidence gone, the reason still has to appear without the "Error: " that the
    // feedback puts before it.
    QCOMPARE(audit.unmarked.at(0).reason, QStringLiteral("Zlib error"));
}

namespace {

// Starts from the default scheme and lets the callback change single values, so whatever a row
// does not mention stays at the default.
MarkingScheme scheme(const std::function<void(MarkingScheme&)>& change)
{
    MarkingScheme s;
    s.name = QStringLiteral("Test scheme");
    change(s);
    return s;
}

// Works on its own copy of the result. The evidence gets a shared, constant copy of the scheme, so
// the caller's scheme may go out of scope. A result that does not pass through here is judged by
// the default scheme.
GradingResult marked_by(GradingResult result, const MarkingScheme& scheme)
{
    result.evidence.scheme = std::make_shared<const MarkingScheme>(scheme);
    return result;
}

}  // namespace

// A cause names the values of the scheme the file was marked by.
void TestClassAudit::causes_under_a_scheme_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<EvidenceGroup>("group");
    QTest::addColumn<int>("words");
    QTest::addColumn<MarkingScheme>("scheme");
    QTest::addColumn<QStringList>("causes");

    const MarkingScheme arial =
        scheme([](MarkingScheme& s) { s.typeface.accepted = QStringList{QStringLiteral("Arial")}; });
    QTest::addRow("Times New Roman on the text, Arial asked")
        << "Font Name" << group(TNR, Source::Own, QString(), 12) << 600 << arial
        << QStringList{QStringLiteral("use Times New Roman")};
    // The value comes through a style but is not the one asked for, so the wrong typeface is the
    // cause. "Through a style" is used as a cause only when the value would have been accepted, as
    // in the next row.
    QTest::addRow("Times New Roman through a style, Arial asked")
        << "Font Name" << TNR_BY_STYLE << 600 << arial << QStringList{QStringLiteral("use Times New Roman")};
    QTest::addRow("Arial through a style, Arial asked")
        << "Font Name" << group(QStringLiteral("Arial"), Source::ParagraphStyle, QStringLiteral("Normal"), 30) << 600
        << arial << QStringList{QStringLiteral("show Arial through a style but set no typeface on the text")};
    // Judged by what a reader sees, a value through a style is what the text shows, not a cause of its own.
    QTest::addRow("seen: a style's value is no excuse")
        << "Font Name" << TNR_BY_STYLE << 600 << scheme([](MarkingScheme& s) { s.judge = MarkingScheme::Judge::Seen; })
        << QStringList{QStringLiteral("use Times New Roman")};
    QTest::addRow("11 pt through a style, 11 pt asked")
        << "Font Size" << group(QStringLiteral("11 pt"), Source::ParagraphStyle, QStringLiteral("Normal"), 30) << 600
        << scheme([](MarkingScheme& s) { s.size.accepted_pt = {11.0}; })
        << QStringList{QStringLiteral("show 11 pt through a style but set no size on the text")};
    QTest::addRow("2 lines through a style, 2 lines asked")
        << "Spacing" << group(QStringLiteral("2 lines"), Source::ParagraphStyle, QStringLiteral("Normal"), 9) << 600
        << scheme([](MarkingScheme& s) { s.spacing.accepted = {2.0}; })
        << QStringList{QStringLiteral("show 2 lines through a style but set no spacing on the paragraphs")};
    // The span for a short text starts at half the minimum: with 1000 asked, 400 words are "fewer
    // than 500" and 700 fall in "500 to 999". CALIBRI_OWN merely fills the group column in the
    // rows about length, content and the cap.
    const MarkingScheme at_least_1000 = scheme([](MarkingScheme& s) { s.length.min_words = 1000; });
    QTest::addRow("far too short for 1000")
        << "Length" << CALIBRI_OWN << 400 << at_least_1000 << QStringList{QStringLiteral("have fewer than 500 words")};
    QTest::addRow("nearly 1000") << "Length" << CALIBRI_OWN << 700 << at_least_1000
                                 << QStringList{QStringLiteral("have 500 to 999 words")};
    // Too many words can cost marks as well once a maximum is set, and the cause then names that
    // limit rather than the minimum.
    QTest::addRow("over the limit") << "Length" << CALIBRI_OWN << 1200 << scheme([](MarkingScheme& s) {
        s.length.max_words = 1000;
        s.length.over_penalty_per_10_percent = 5;
    }) << QStringList{QStringLiteral("have more than 1000 words")};
    QTest::addRow("content without keywords")
        << "Content" << CALIBRI_OWN << 600 << scheme([](MarkingScheme& s) { s.content.no_keywords_share = 0.5; })
        << QStringList{QStringLiteral("were marked without rubric keywords (50% by rule)")};
    // 20% typeface, 20% size and 10% spacing are each at most 95%.
    QTest::addRow("cap") << "Cap Rule" << CALIBRI_OWN << 600 << scheme([](MarkingScheme& s) {
        s.typeface.accepted = QStringList{QStringLiteral("Arial")};
        s.size.accepted_pt = {11.0};
        s.spacing.accepted = {2.0};
        s.cap = MarkingScheme::Cap{0.95, 85};
    })
                         << QStringList{QStringLiteral("have 95% or fewer runs in Arial"),
                                        QStringLiteral("have 95% or fewer runs in 11 pt"),
                                        QStringLiteral("have 95% or fewer paragraphs at 2 lines")};
    // A scheme without a cap has no limit to compare the shares with, so the list of causes is
    // empty even for a Cap Rule row.
    QTest::addRow("no cap") << "Cap Rule" << CALIBRI_OWN << 600 << scheme([](MarkingScheme& s) { s.cap.reset(); })
                            << QStringList();
}

void TestClassAudit::causes_under_a_scheme()
{
    QFETCH(QString, category);
    // This name and `scheme` below hide the helper functions of the same name for the rest of the
    // test.
    QFETCH(EvidenceGroup, group);
    QFETCH(int, words);
    QFETCH(MarkingScheme, scheme);
    QFETCH(QStringList, causes);
    GradingResult result = marked_by(docx(&group, &group, &group, words), scheme);
    // docx() always reports four keywords in all. Setting both counts to zero is how the evidence
    // says that there were none to look for, which is the case the row describes.
    if (category == QLatin1String("Content")) {
        result.evidence.keywords_found_count = 0;
        result.evidence.keywords_missing_count = 0;
    }
    // The row is made by hand because docx() would not give one for each category: with all three
    // groups and 600 words the score is 60, so no Cap Rule row arises. "-1" just has to be a loss.
    QCOMPARE(loss_causes(entry(category, QStringLiteral("-1"), QString()), result.evidence), causes);
}

// The list rule and the cap assess only the files whose scheme has them: two of three here.
void TestClassAudit::rules_the_scheme_leaves_out()
{
    // Both rules are optional members, and resetting them means that the scheme does not have
    // them, which is not the same as having them with no points to lose.
    const MarkingScheme off = scheme([](MarkingScheme& s) {
        s.lists.reset();
        s.cap.reset();
    });
    const MarkedBatch batch{
        entry(QStringLiteral("S01"), QStringLiteral(".docx"), marked_by(docx(), off)),  // 100
        // 0 + 0 + 10 + 20 + 40 = 70
        entry(QStringLiteral("S02"), QStringLiteral(".docx"), marked_by(docx(&CALIBRI_OWN, &SIZE_OWN), off)),
        entry(QStringLiteral("S03"), QStringLiteral(".docx"), docx()),  // 100, by the default
    };
    // The last two lines end in "of 1" because S01 and S02 were marked by `off`, which leaves S03;
    // the other criteria are assessed for all three files. The mean is 270/3 = 90.
    QCOMPARE(class_audit_text(class_audit(batch)),
             QStringLiteral("Class Summary\n"
                            "Grades of 3 marked files: mean 90.0, median 100.0, highest 100, lowest 70.\n"
                            "0-9: 0 | 10-19: 0 | 20-29: 0 | 30-39: 0 | 40-49: 0 | 50-59: 0 | 60-69: 0 | 70-79: 1 | "
                            "80-89: 0 | 90-100: 2\n"
                            "Font Name: 1 of 3 lost 15 pts. 1 of them uses Calibri.\n"
                            "Font Size: 1 of 3 lost 15 pts. 1 of them uses 11 pt.\n"
                            "Spacing: none of 3 lost marks.\n"
                            "Length: none of 3 lost marks.\n"
                            "Content: none of 3 lost marks.\n"
                            "Format Penalty: none of 1 lost marks.\n"
                            "Cap Rule: none of 1 lost marks.\n"));
}

void TestClassAudit::grade_bands_data()
{
    // The rows sit on both sides of the band edges. Plain division by ten would put 100 in an
    // eleventh band, so it has to join the last one.
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("band");
    QTest::addRow("0") << 0 << 0;
    QTest::addRow("9") << 9 << 0;
    QTest::addRow("10") << 10 << 1;
    QTest::addRow("89") << 89 << 8;
    QTest::addRow("90") << 90 << 9;
    QTest::addRow("100 joins 90-99") << 100 << 9;
}

void TestClassAudit::grade_bands()
{
    QFETCH(int, grade);
    QFETCH(int, band);
    QCOMPARE(grade_band(grade), band);
}

void TestClassAudit::csv_bytes()
{
    const MarkedBatch entries = {
        entry(QStringLiteral("=S1"), QStringLiteral(".docx"), docx(&CALIBRI_OWN, nullptr, nullptr, 600, {METHOD})),
        named(QStringLiteral("S2"), QStringLiteral("S2, final.pdf"), pdf(45)),
        entry(QStringLiteral("S3"), QStringLiteral(".docx"), failure(QStringLiteral("Not a zip archive"))),
    };
    // Compared byte for byte, with CRLF line ends. A leading "=" gets an apostrophe so that a
    // spreadsheet does not take the name for a formula, and the name with a comma is quoted. The
    // first grade is 0 + 15 + 10 + 20 + 30 = 75. Categories beyond the seven criteria, Format and
    // Error, follow as extra columns. A file that was not marked has an empty grade, not 0.
    QCOMPARE(class_audit_csv(entries),
             QByteArray("Student,File,Grade,Font Name,Font Name cause,Font Size,Font Size cause,Spacing,Spacing cause,"
                        "Length,Length cause,Content,Content cause,Format Penalty,Format Penalty cause,Cap Rule,"
                        "Cap Rule cause,Format,Format cause,Error,Error cause\r\n"
                        "'=S1,'=S1.docx,75,0/15,use Calibri,15/15,,10/10,,20/20,,30/40,miss 'method',,,,,,,,\r\n"
                        "S2,\"S2, final.pdf\",45,,,,,,,,,45,,,,,,N/A,,,\r\n"
                        "S3,S3.docx,,,,,,,,,,,,,,,,,,Not marked,Not a zip archive\r\n"));
}

void TestClassAudit::pdf_reads_back()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("audit.pdf"));
    save_class_audit_pdf(path, class_audit(the_class()), QStringLiteral("ENG101"));

    const PdfProbe probe(path);
    QVERIFY(probe.loaded());
    QCOMPARE(probe.pages, 1);
    // US Letter in points; the positions used below are measured on this page.
    QCOMPARE(probe.page_size, QSizeF(612, 792));
    const QStringList texts = probe.texts();
    QVERIFY2(probe.find(QStringLiteral("Class Summary")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(probe.find(QStringLiteral("Course Code: ENG101")));
    QVERIFY(probe.find(QStringLiteral("Grades of 9 marked files: mean 67.2, median 70.0")));
    QVERIFY(probe.find(QStringLiteral("Font Name: 5 of 7 lost 15 pts. 4 of them show Times New Roman")));
    QVERIFY(probe.find(QStringLiteral("S08 (S08.docx): Not a zip archive")));
    QVERIFY(probe.find(QStringLiteral("S01: S01.docx, S01.pdf")));
    QVERIFY(probe.find(QStringLiteral("90-100")));
    // No similarity check was run: no section for it.
    QVERIFY(!probe.find(QStringLiteral("Shared text")));

    // Each bar in its level's colour: 30-39 red, 60-69 amber, 90-100 green; an empty band has no bar.
    const double dpi = 144;
    // 144 dpi gives two pixels to a point, so a sample in the middle of a bar stays well clear of
    // its edges.
    const QImage image = probe.render(dpi);
    // Ten equal slots between x = 70 and x = 562, each 49.2 points wide. Band 3 is sampled in the
    // middle of its slot, at 70 + 147.6 + 24.6 = 242.2. Heights are counted from the foot of the
    // page, and 540 is ten points above the foot of the bars at 530.
    const double slot = (562.0 - 70) / 10;
    const auto bar_pixel = [&](int band) { return PdfProbe::pixel(image, dpi, 70 + band * slot + slot / 2, 540); };
    QCOMPARE(bar_pixel(3), QColor(0xC6, 0x28, 0x28));
    QCOMPARE(bar_pixel(6), QColor(0xF9, 0xA8, 0x25));
    QCOMPARE(bar_pixel(9), QColor(0x2E, 0x7D, 0x32));
    QCOMPARE(bar_pixel(5), QColor(Qt::white));
    // A band of two is twice as tall as a band of one: 126 points against 63.
    QCOMPARE(PdfProbe::pixel(image, dpi, 70 + 6 * slot + slot / 2, 530 + 120), QColor(0xF9, 0xA8, 0x25));
    QCOMPARE(PdfProbe::pixel(image, dpi, 70 + 9 * slot + slot / 2, 530 + 90), QColor(Qt::white));
}

// Sixty files that cannot be read and sixty students with two files do not fit: the page says how
// many lines it left out instead of running on.
void TestClassAudit::pdf_stays_one_page()
{
    MarkedBatch entries = the_class();
    for (int i = 0; i < 60; ++i) {
        // Padded to two digits, X00 to X59, so no name is the beginning of another and the
        // searches below cannot hit the wrong student.
        const QString student = QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'));
        entries.append(entry(student, QStringLiteral(".docx"), failure(QStringLiteral("Not a zip archive"))));
        entries.append(entry(student, QStringLiteral(".pdf"), pdf(30)));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.pdf"));
    save_class_audit_pdf(path, class_audit(entries), QStringLiteral("ENG101"));
    const PdfProbe probe(path);
    QCOMPARE(probe.pages, 1);
    QVERIFY(probe.find(QStringLiteral("X00 (X00.docx): Not a zip archive")));
    // The first of the added lines is kept and the last is not, so the list is cut at its end.
    QVERIFY(!probe.find(QStringLiteral("X59 (X59.docx)")));
    bool noted = false;
    for (const PdfProbe::Run& run : probe.runs) {
        if (run.text.contains(QStringLiteral("more lines are in the CSV and the text summary."))) {
            noted = true;
            // Baselines are measured from the foot of the page, so a larger number is higher up.
            QVERIFY(run.baseline > 40);  // above the footer
        }
    }
    QVERIFY(noted);
}

// The similarity check's lines, when it ran, under their own heading above the criteria.
void TestClassAudit::pdf_names_the_shared_text()
{
    ClassAudit audit = class_audit(the_class());
    // class_audit() does not fill these lines itself; the caller sets them on the audit before
    // saving, as is done here.
    audit.similarity = QStringList{QStringLiteral("4 pairs share 5 % of one side's text or more; the strongest:"),
                                   QStringLiteral("\u2022 S01 and S02 share 100 % / 100 % of their text, in 1 passage"),
                                   QStringLiteral("\u2022 S03 and S04 share 41 % / 38 % of their text, in 2 passages"),
                                   QStringLiteral("\u2022 S05 and S09 share 12 % / 9 % of their text, in 3 passages")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.pdf"));
    save_class_audit_pdf(path, audit, QStringLiteral("ENG101"));
    const PdfProbe probe(path);
    QCOMPARE(probe.pages, 1);
    const PdfProbe::Run* heading = probe.find(QStringLiteral("Shared text"));
    QVERIFY2(heading, qPrintable(probe.texts().join(QLatin1Char('|'))));
    for (const QString& line : audit.similarity)
        QVERIFY2(probe.find(line), qPrintable(line));
    const PdfProbe::Run* criteria = probe.find(QStringLiteral("Where marks were lost"));
    QVERIFY(criteria);
    // The greater baseline is the higher one on the page, so this puts the heading above the
    // criteria.
    QVERIFY(heading->baseline > criteria->baseline);
    QVERIFY(probe.find(QStringLiteral("Font Name: 5 of 7 lost 15 pts.")));
}

// A course code too long for the header line is drawn smaller beside the date, never over it.
void TestClassAudit::pdf_course_code_clear_of_date()
{
    const QString course = QStringLiteral("ENG101 Academic Writing and Research Methods for First-Year Students of the "
                                          "Faculty of Arts, Spring Term");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.pdf"));
    save_class_audit_pdf(path, class_audit(the_class()), course);

    const PdfProbe probe(path);
    QVERIFY(probe.loaded());
    const QString texts = probe.texts().join(QLatin1Char('|'));
    const PdfProbe::Run* code = probe.find(QStringLiteral("Course Code: "));
    const PdfProbe::Run* date = probe.find(QStringLiteral("Date: "));
    QVERIFY2(code && date, qPrintable(texts));
    // The whole course code must still be there: it may shrink but not be cut short.
    QCOMPARE(code->text, QStringLiteral("Course Code: ") + course);
    // The header keeps 30 points clear on either side of a page 612 wide, so the code starts at 30
    // and the date ends at 582. The 0.05 allows for rounding in the positions read back.
    QVERIFY2(std::abs(code->left - 30) < 0.05, qPrintable(QString::number(code->left)));
    QVERIFY2(std::abs(date->right - 582) < 0.05, qPrintable(QString::number(date->right)));
    // At least 10 points stay free between the two texts, however long the code is.
    QVERIFY2(code->right <= date->left - 10 + 0.05,
             qPrintable(QString::number(code->right) + QLatin1String(" against ") + QString::number(date->left)));
    // Smaller than the usual 10 points, which shows that the shrinking took place, but not under
    // 7, where it would be hard to read.
    QVERIFY2(code->size < 10 - 0.05 && code->size > 7 - 0.05, qPrintable(QString::number(code->size)));
}

// Names Windows-1252 cannot show are drawn in an installed face, as on the receipts, not as "?".
void TestClassAudit::pdf_text_beyond_windows_1252()
{
    const QString student = QStringLiteral("\u0141ukasz \u017B\u00F3\u0142\u0107");
    MarkedBatch entries = the_class();
    entries.append(entry(student, QStringLiteral(".docx"), failure(QStringLiteral("Not a zip archive"))));
    entries.append(entry(student, QStringLiteral(".pdf"), pdf(50)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.pdf"));
    save_class_audit_pdf(path, class_audit(entries), QStringLiteral("ENG101"));

    const PdfProbe probe(path);
    QVERIFY(probe.loaded());
    const QString texts = probe.texts().join(QLatin1Char('|'));
    for (const QString& line :
         {student + QStringLiteral(" (") + student + QStringLiteral(".docx): Not a zip archive"),
          student + QStringLiteral(": ") + student + QStringLiteral(".docx, ") + student + QStringLiteral(".pdf")})
        QVERIFY2(texts.contains(line), qPrintable(line + QLatin1String(" in ") + texts));
    // Both lines with the name share a single embedded face. Helvetica is one of the standard PDF
    // fonts and is not embedded here.
    QCOMPARE(probe.embedded.size(), 1);
    // The Windows-1252 texts stay in Helvetica.
    QVERIFY(probe.fonts.contains(QStringLiteral("Helvetica")));
    QVERIFY(probe.find(QStringLiteral("S08 (S08.docx): Not a zip archive")));
}

void TestClassAudit::write_failure_leaves_nothing()
{
    QTemporaryDir dir;
    // The folder "missing" is never created, so opening the file has to fail, whatever rights the
    // test runs with.
    const QString path = dir.filePath(QStringLiteral("missing/audit.csv"));
    try {
        save_class_audit_csv(path, the_class());
        // Reached only if saving did not throw; without it the test would pass when no error is
        // raised at all.
        QFAIL("no failure");
    } catch (const ClassAuditError& error) {
        // The start of the message is compared and not the rest, because the cause after the colon
        // comes from the system and differs between platforms.
        QVERIFY2(error.text.startsWith(QStringLiteral("Could not write '") + path + QStringLiteral("': ")),
                 qPrintable(error.text));
    }
    QVERIFY(!QFile::exists(path));
    QVERIFY_EXCEPTION_THROWN(
        save_class_audit_pdf(dir.filePath(QStringLiteral("missing/a.pdf")), class_audit(the_class()), QString()),
        ClassAuditError);
}

// Starts a plain QCoreApplication, so the tests run without a display, and nothing they use may
// need a GUI application. The class with Q_OBJECT is defined in this source file, so its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestClassAudit)
#include "test_class_audit.moc"
