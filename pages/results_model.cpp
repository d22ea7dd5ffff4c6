/*
 * Turns each marking result into ready-made cell text and flags, and decides which rows are shown
 * and in what order. A row starts blank in append_row(), gets its content from fill_row(), and
 * show_review() then lays the lecturer's review over it, each addressing it by the number
 * append_row() returned. Views read the rows through data(), while ResultsFilter reads the same
 * fields directly. The counts of late and similar rows and the list of lost criteria are kept in
 * step with the rows, so that choices_changed() can tell the page when to rebuild its filter
 * choices.
 */
#include "pages/results_model.h"

#include "pages/review_dialogs.h"
#include "reports/result_summary.h"
#include "ui/style_sheet.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// Each band includes its lower bound: 80 is SUCCESS, 79 and 60 are WARNING, 59 is ERROR.
QColor grade_colour(int grade)
{
    if (grade >= 80)
        return QColor(StyleConfig::SUCCESS);
    if (grade >= 60)
        return QColor(StyleConfig::WARNING);
    return QColor(StyleConfig::ERROR);
}

QColor state_colour(Review::State state)
{
    switch (state) {
    case Review::State::Marked:
        return QColor(0x61, 0x61, 0x61);
    case Review::State::Reviewed:
        return QColor(StyleConfig::NAV_BG);
    case Review::State::Released:
        return QColor(StyleConfig::SUCCESS);
    }
    // Reached for a value outside the three states; an invalid colour sets none of its own.
    return QColor();
}

// Made once: data() is asked for them for every cell drawn.
const QFont& student_font(bool italic)
{
    // Function-local statics are built at the first call, not at program load, when the
    // application object that fonts depend on may not exist yet. They live until exit, so the
    // returned reference stays valid.
    static const QFont upright(StyleConfig::FONT_FAMILY, 10, QFont::Bold);
    static const QFont slanted = [] {
        QFont font(StyleConfig::FONT_FAMILY, 10, QFont::Bold);
        font.setItalic(true);
        return font;
    }();
    return italic ? slanted : upright;
}

const QFont& grade_font()
{
    static const QFont font = [] {
        QFont made;
        made.setPointSize(12);
        made.setBold(true);
        return made;
    }();
    return font;
}

const QFont& state_font(bool bold)
{
    static const QFont plain;
    static const QFont strong = [] {
        QFont font;
        font.setBold(true);
        return font;
    }();
    return bold ? strong : plain;
}

// An em dash, shown in the grade cell in place of a number.
const QString NOT_MARKED_GRADE = QStringLiteral("\u2014");

// Names sort as a reader expects them: "s2" before "s10", case aside.
int compare_names(const QString& left, const QString& right)
{
    // Names equal apart from case, such as "Ann" and "ann", count as the same and leave here. The
    // result is kept for the tie at the end, where the walk finds no difference.
    const int folded = QString::compare(left, right, Qt::CaseInsensitive);
    if (folded == 0)
        return 0;
    // Runs of digits compare by their value, the rest by their characters.
    int i = 0;
    int j = 0;
    while (i < left.size() && j < right.size()) {
        const QChar a = left.at(i);
        const QChar b = right.at(j);
        if (a.isDigit() && b.isDigit()) {
            int i_end = i;
            int j_end = j;
            while (i_end < left.size() && left.at(i_end).isDigit())
                ++i_end;
            while (j_end < right.size() && right.at(j_end).isDigit())
                ++j_end;
            // Leading zeros aside, the longer run is the larger number.
            int i_start = i;
            // Stopping one short of the run's end keeps a digit even when all are zeros, so "000"
            // is compared as "0" rather than as an empty run.
            int j_start = j;
            while (i_start < i_end - 1 && left.at(i_start) == QLatin1Char('0'))
                ++i_start;
            while (j_start < j_end - 1 && right.at(j_start) == QLatin1Char('0'))
                ++j_start;
            const int i_len = i_end - i_start;
            const int j_len = j_end - j_start;
            // For "s2" and "s10" the runs are 1 and 2 digits long, so "s2" comes first without the
            // digits being read. Comparing lengths also spares converting to a number, which a
            // long identifier could overflow.
            if (i_len != j_len)
                return i_len < j_len ? -1 : 1;
            // With equal lengths, character order is numeric order: "12" before "15".
            const int digits = QStringView(left).mid(i_start, i_len).compare(QStringView(right).mid(j_start, j_len));
            if (digits != 0)
                return digits;
            // Equal numbers may be written at different lengths, so each side skips its own run:
            // after "s02" and "s2" the walk goes on from 3 and 2.
            i = i_end;
            j = j_end;
            continue;
        }
        const QChar fa = a.toCaseFolded();
        const QChar fb = b.toCaseFolded();
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name has run out while the other goes on; the shorter comes first, as "ann" before
    // "anna".
    if (i < left.size() || j < right.size())
        return i < left.size() ? 1 : -1;
    // What is left differs in leading zeros, as "s02" and "s2" do. The plain comparison, not 0
    // here, gives such names a fixed order: "s02" first.
    return folded;
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows; the count is for the root.
    return parent.isValid() ? 0 : rows_.size();
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case COL_STUDENT:
        return QStringLiteral("Student / File");
    case COL_GRADE:
        return QStringLiteral("Grade");
    case COL_FEEDBACK:
        return QStringLiteral("Detailed Feedback");
    case COL_ACTIONS:
        return QStringLiteral("Actions");
    case COL_STATE:
        return QStringLiteral("State");
    default:
        return QVariant();
    }
}

QString ResultsModel::name_tooltip(const Row& row) const
{
    // The whole name (the column may show it cut short), then what the row's markers say. Rich
    // text with the name escaped: a file name that merely looks like markup stays as written.
    QString tip = QStringLiteral("<p style=\"white-space: pre\">") + row.student.toHtmlEscaped();
    // The name is followed by one line per marker that applies, so a row with none has just its
    // name.
    if (row.several == Row::Several::Counts)
        tip += QStringLiteral("<br>One of this student's files: this one counts.");
    else if (row.several == Row::Several::Other)
        tip += QStringLiteral("<br>One of this student's files: another one counts. Right-click and choose "
                              "\u201CUse this file\u201D to use this one.");
    if (row.late)
        tip += QStringLiteral("<br>Handed in late, as ") + row.lms.toHtmlEscaped() + QStringLiteral(" says.");
    if (!row.similar.isEmpty())
        tip += QStringLiteral("<br>Shares text with ") + row.similar.toHtmlEscaped();
    return tip + QStringLiteral("</p>");
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const Row& row = rows_.at(index.row());
    // A row still waiting answers every role with an invalid value, FilledRole included; read as a
    // bool that is false.
    if (!row.filled)
        return QVariant();
    // These roles describe the whole row, so they are answered before the column is looked at and
    // give the same value in any cell of it.
    switch (role) {
    case SearchRole:
        return row.search;
    case MarkedRole:
        return row.marked;
    case LostCriteriaRole:
        return row.lost;
    case LateRole:
        return row.late;
    case SimilarRole:
        return row.similar;
    case ReceiptEnabledRole:
        return receipts_enabled_;
    case FilledRole:
        return true;
    default:
        break;
    }
    switch (index.column()) {
    case COL_STUDENT:
        switch (role) {
        case Qt::DisplayRole:
        case SortRole:
            return row.student;
        case Qt::FontRole:
            return student_font(row.several == Row::Several::Other);
        case Qt::ForegroundRole:
            return QBrush(row.several == Row::Several::Other ? QColor(0x78, 0x90, 0x9c) : QColor(Qt::black));
        case Qt::ToolTipRole:
            return name_tooltip(row);
        case Qt::AccessibleTextRole: {
            QString text = row.student;
            if (row.late)
                text += QStringLiteral(", handed in late");
            if (!row.similar.isEmpty())
                text += QStringLiteral(", shares text with ") + row.similar;
            return text;
        }
        case Qt::UserRole:
            return row.several == Row::Several::None     ? QString()
                   : row.several == Row::Several::Counts ? QStringLiteral("counts")
                                                         : QStringLiteral("other");
        default:
            return QVariant();
        }
    case COL_GRADE:
        switch (role) {
        case Qt::DisplayRole:
            return row.grade_text;
        case SortRole:
            // A file not marked has no sort value, rather than the 0 its grade field may hold.
            return row.marked ? QVariant(row.grade) : QVariant();
        case Qt::ToolTipRole:
            return row.grade_tooltip;
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::FontRole:
            return grade_font();
        case Qt::ForegroundRole:
            // The dash of a file not marked is coloured like a failing grade.
            return QBrush(row.marked ? grade_colour(row.grade) : QColor(StyleConfig::ERROR));
        case Qt::UserRole:
            return row.adjusted ? QStringLiteral("adjusted") : QString();
        default:
            return QVariant();
        }
    case COL_FEEDBACK:
        switch (role) {
        case Qt::DisplayRole:
        case SortRole:
            return row.summary;
        case Qt::ToolTipRole:
            // The row's height shows three lines; the tooltip shows them all. Escaped, as a tooltip
            // that merely looks like markup (a reason quoting "<b>") would be read as such.
            return QStringLiteral("<p style=\"white-space: pre\">") + row.summary.toHtmlEscaped() +
                   QStringLiteral("</p>");
        default:
            return QVariant();
        }
    case COL_ACTIONS:
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("PDF Receipt");
        case Qt::AccessibleTextRole:
            return QStringLiteral("PDF Receipt for ") + row.student;
        case Qt::ToolTipRole:
            return receipts_enabled_ ? QString() : QStringLiteral("Receipts can be made once the run has ended.");
        default:
            return QVariant();
        }
    case COL_STATE:
        switch (role) {
        case Qt::DisplayRole:
            return row.state_text;
        case SortRole:
            // States sort by their order in the enum, not by the text shown.
            return int(row.state);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::ForegroundRole:
            return QBrush(state_colour(row.state));
        case Qt::FontRole:
            return state_font(row.state == Review::State::Released);
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// Adds a blank row at the end and returns its number, which the caller needs for the later calls.
// Views learn of it through the begin and end pair, which must enclose the change to rows_.
int ResultsModel::append_row()
{
    const int row = rows_.size();
    beginInsertRows(QModelIndex(), row, row);
    rows_.append(Row());
    endInsertRows();
    return row;
}

void ResultsModel::changed(int row, int first_column, int last_column)
{
    // No roles are named, which tells views that anything in these cells may have changed.
    emit dataChanged(index(row, first_column), index(row, last_column));
}

// Rebuilds the row from a blank one, so filling it again drops an earlier mark, adjustment and
// review state. What came from elsewhere is carried over: key, several, similar and the late flag
// with its label. As late and similar survive, late_rows_ and similar_rows_ need no correction
// here.
void ResultsModel::fill_row(int row, const QString& student, const GradingResult& result)
{
    if (row < 0 || row >= rows_.size())
        return;
    Row& r = rows_[row];
    // A copy, taken before the reset, since r refers to the row itself.
    const Row before = r;
    r = Row();
    r.filled = true;
    r.student = student;
    r.key = before.key;
    // The line break keeps name and key apart: a search typed on one line cannot match the end of
    // one joined to the start of the other. The key is empty until show_review() first supplies
    // it.
    r.search = student.toLower() + QLatin1Char('\n') + r.key.toLower();
    r.marked = result.marked();
    r.grade = result.grade;
    // A file not marked has no grade to show, not even a 0.
    r.grade_text = r.marked ? QString::number(result.grade) : NOT_MARKED_GRADE;
    if (!r.marked)
        r.grade_tooltip = QStringLiteral("Not marked");
    r.summary = result_summary_lines(result).join(QLatin1Char('\n'));
    r.state_text = state_name(Review::State::Marked);
    r.several = before.several;
    r.similar = before.similar;
    bool new_choice = false;
    if (r.marked) {
        for (const BreakdownEntry& entry : result.breakdown) {
            // A category that loses marks in several entries is listed once per row.
            if (!entry.is_lost_mark() || r.lost.contains(entry.category))
                continue;
            r.lost.append(entry.category);
            if (!criteria_.contains(entry.category)) {
                criteria_.append(entry.category);
                new_choice = true;
            }
        }
    }
    if (before.late) {
        r.late = true;
        r.lms = before.lms;
    }
    changed(row, 0, COLUMN_COUNT - 1);
    // Sent once, after the row is complete, however many new categories it brought.
    if (new_choice)
        emit choices_changed();
}

// Needs a filled row and leaves others alone, so fill_row() comes first. It does not touch
// r.marked, summary or lost, which stay as fill_row() set them.
void ResultsModel::show_review(int row, const MarkedSubmission& marked)
{
    if (row < 0 || row >= rows_.size() || !rows_.at(row).filled)
        return;
    Row& r = rows_[row];
    // Without a mark the grade text stays the dash, and there is no final grade to take.
    if (marked.result.marked()) {
        r.grade_text = review_cells::mark_text(marked);
        r.grade = final_grade(marked);
        r.adjusted = is_adjusted(marked);
    }
    const QString tooltip = review_cells::mark_tooltip(marked);
    r.grade_tooltip = !marked.result.marked() ? QStringLiteral("Not marked") +
                                                    (tooltip.isEmpty() ? QString() : QStringLiteral("<br>") + tooltip)
                                              : tooltip;
    r.state = marked.review.state;
    r.state_text = review_cells::state_text(marked);
    // The search text contains the key, so both change together.
    if (r.key != marked.input.student) {
        r.key = marked.input.student;
        r.search = r.student.toLower() + QLatin1Char('\n') + r.key.toLower();
    }
    // Only Canvas names a late file; Moodle's download says nothing of it.
    const bool late = marked.input.origin.kind == LmsKind::Canvas && marked.input.origin.late;
    // The count moves only when the flag does; showing the same review twice must not count the
    // row twice.
    const bool flipped = late != r.late;
    if (flipped) {
        late_rows_ += late ? 1 : -1;
        r.late = late;
    }
    r.lms = lms_label(marked.input.origin.kind);
    changed(row, 0, COLUMN_COUNT - 1);
    // The choices differ only when the count crosses between none and one: 0 to 1 as a row becomes
    // late, 1 to 0 as the last one stops. Going from 1 to 2 sends nothing.
    if (flipped && late_rows_ == (late ? 1 : 0))
        emit choices_changed();
}

// `counts` matters only when `several` is true. A row not yet filled is left as it is.
void ResultsModel::mark_several_files(int row, bool several, bool counts)
{
    if (row < 0 || row >= rows_.size() || !rows_.at(row).filled)
        return;
    rows_[row].several = !several ? Row::Several::None : counts ? Row::Several::Counts : Row::Several::Other;
    changed(row, COL_STUDENT, COL_STUDENT);
}

// Unlike the marks for several files, this is accepted before the row is filled, and fill_row()
// keeps it. An empty `partners` removes the marker.
void ResultsModel::mark_similar(int row, const QString& partners)
{
    if (row < 0 || row >= rows_.size())
        return;
    Row& r = rows_[row];
    // Going from one partner to two changes the text but not whether the row is similar, so the
    // count stays.
    const bool flipped = r.similar.isEmpty() != partners.isEmpty();
    if (flipped)
        similar_rows_ += partners.isEmpty() ? -1 : 1;
    r.similar = partners;
    changed(row, COL_STUDENT, COL_STUDENT);
    // The filter offers "Shares text" while a row does.
    if (flipped && similar_rows_ == (partners.isEmpty() ? 0 : 1))
        emit choices_changed();
}

// The lists and counts are emptied inside the reset, so whoever hears modelReset finds them
// agreeing. Receipts keep their setting, which belongs to the run's progress rather than to the
// rows.
void ResultsModel::clear()
{
    beginResetModel();
    rows_.clear();
    criteria_.clear();
    late_rows_ = 0;
    similar_rows_ = 0;
    endResetModel();
    emit choices_changed();
}

void ResultsModel::set_receipts_enabled(bool enabled)
{
    if (receipts_enabled_ == enabled)
        return;
    receipts_enabled_ = enabled;
    // With no rows there is no cell to name. Otherwise one signal spans the whole column and names
    // the two roles that depend on the setting.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, COL_ACTIONS), index(rows_.size() - 1, COL_ACTIONS),
                         {ReceiptEnabledRole, Qt::ToolTipRole});
}

ResultsFilter::ResultsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(ResultsModel::SortRole);
    // Rows are filtered and sorted again as the model reports changes to them, so a result that
    // arrives late finds its place by itself.
    setDynamicSortFilter(true);
}

void ResultsFilter::set_search(const QString& text)
{
    // Lower case to match the rows' search text, which is stored that way. Blanks alone become
    // empty, which means no search.
    const QString folded = text.trimmed().toLower();
    if (folded == search_)
        return;
    search_ = folded;
    invalidateFilter();
}

void ResultsFilter::set_show(Show show, const QString& criterion)
{
    if (show == show_ && criterion == criterion_)
        return;
    show_ = show;
    // Other choices drop the criterion, so a stale one is not kept beside them.
    criterion_ = show == Show::LostMarksOn ? criterion : QString();
    invalidateFilter();
}

// Sorting does not count as filtering; the page asks about it separately when it chooses which
// model to show.
bool ResultsFilter::filtering() const
{
    return !search_.isEmpty() || show_ != Show::All;
}

QVariant ResultsFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QVariant text = QSortFilterProxyModel::headerData(section, orientation, role);
    // sortColumn() is -1 while nothing is sorted, so no header gets an arrow then.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != sortColumn())
        return text;
    return text.toString() +
           (sortOrder() == Qt::AscendingOrder ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC"));
}

// A row must pass both the search and the chosen filter.
bool ResultsFilter::filterAcceptsRow(int source_row, const QModelIndex&) const
{
    // The cast is unchecked: the source must be a ResultsModel.
    const auto* model = static_cast<const ResultsModel*>(sourceModel());
    const ResultsModel::Row& row = model->rows_.at(source_row);
    // A row waiting for its result is shown only while nothing is filtered.
    if (!row.filled)
        return !filtering();
    if (!search_.isEmpty() && !row.search.contains(search_))
        return false;
    switch (show_) {
    case Show::All:
        return true;
    case Show::NotMarked:
        return !row.marked;
    case Show::LostMarksOn:
        return row.lost.contains(criterion_);
    case Show::SharesText:
        return !row.similar.isEmpty();
    case Show::Late:
        return row.late;
    }
    return true;
}

bool ResultsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Read from the rows, not through QVariant: a sort of thousands of rows asks this often.
    const auto* model = static_cast<const ResultsModel*>(sourceModel());
    // The proxy passes indexes of the source model, so their rows number rows_ directly.
    const ResultsModel::Row& a = model->rows_.at(left.row());
    const ResultsModel::Row& b = model->rows_.at(right.row());
    // For a descending sort the proxy swaps the arguments, which would put the blank rows on top.
    // Answering by the order undoes that: ascending, the filled row is the lesser; descending, the
    // blank one is, and so ends last.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // Rows without a result, then files not marked, stay at the bottom in either order.
    if (a.filled != b.filled)
        return a.filled == ascending;
    switch (left.column()) {
    case ResultsModel::COL_STUDENT:
        return compare_names(a.student, b.student) < 0;
    case ResultsModel::COL_GRADE:
        if (a.marked != b.marked)
            return a.marked == ascending;
        // Two files not marked are neither less than the other, whatever their grade fields hold.
        return a.marked && a.grade < b.grade;
    case ResultsModel::COL_FEEDBACK:
        return compare_names(a.summary, b.summary) < 0;
    case ResultsModel::COL_STATE:
        return int(a.state) < int(b.state);
    default:
        // The actions are the same in each row, so that column sorts by the run's order.
        return left.row() < right.row();
    }
}
