#pragma once

#include "grading/grading_result.h"
#include "submission/marked_submission.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVector>

// The results page's rows, one per result of the run, numbered as the run's results. It holds
// what the cells show, made once as each result arrives, so that drawing, sorting and filtering
// thousands of rows reads plain fields.
class ResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The state is the last column added, and is shown after the grade.
    enum Column { COL_STUDENT = 0, COL_GRADE = 1, COL_FEEDBACK = 2, COL_ACTIONS = 3, COL_STATE = 4, COLUMN_COUNT };
    // Qt::UserRole keeps its meaning of before: "counts"/"other" on the name, "adjusted" on the mark.
    enum Role {
        SortRole = Qt::UserRole + 1,  // what a column sorts by
        SearchRole,                   // name and identifier, lower case, for the search box
        MarkedRole,                   // bool: the rules were applied
        LostCriteriaRole,             // QStringList: the categories that lost marks
        LateRole,                     // bool: handed in after the deadline, as the LMS says
        SimilarRole,                  // QString: whom the text is shared with; empty when nobody
        ReceiptEnabledRole,           // bool: the row's receipt can be made now
        FilledRole,                   // bool: the row has its result
    };

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int append_row();
    void fill_row(int row, const QString& student, const GradingResult& result);
    void show_review(int row, const MarkedSubmission& marked);
    void mark_several_files(int row, bool several, bool counts);
    void mark_similar(int row, const QString& partners);
    void clear();
    void set_receipts_enabled(bool enabled);
    bool receipts_enabled() const { return receipts_enabled_; }

    // The categories that lost marks in any row, in the order first met; "Error" is "not marked".
    const QStringList& lost_criteria() const { return criteria_; }
    bool any_late() const { return late_rows_ > 0; }
    bool any_similar() const { return similar_rows_ > 0; }

signals:
    // A category lost marks for the first time, or a row became late or similar: the filter's
    // choices grow.
    void choices_changed();

private:
    friend class ResultsFilter;  // sorts and filters on the rows' fields, not through QVariant

    struct Row {
        bool filled = false;
        QString student;
        QString key;  // the identifier it is stored under
        QString search;
        bool marked = false;
        int grade = 0;  // the final mark
        QString grade_text;
        QString grade_tooltip;
        bool adjusted = false;
        QString summary;
        QStringList lost;
        Review::State state = Review::State::Marked;
        QString state_text;
        enum class Several { None, Counts, Other } several = Several::None;
        bool late = false;
        QString lms;  // "Canvas", for the late marker's tooltip
        QString similar;
    };

    void changed(int row, int first_column, int last_column);
    QString name_tooltip(const Row& row) const;

    QVector<Row> rows_;
    QStringList criteria_;
    int late_rows_ = 0;
    int similar_rows_ = 0;
    bool receipts_enabled_ = true;
};

// What the results page shows of the model: the rows the search box and the filter let through,
// sorted as the lecturer asked (by the run's order until a header is clicked).
class ResultsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum class Show { All, NotMarked, LostMarksOn, SharesText, Late };

    explicit ResultsFilter(QObject* parent = nullptr);

    // Rows whose name or identifier contains `text`, in any case; empty shows every row.
    void set_search(const QString& text);
    // `criterion` only for LostMarksOn.
    void set_show(Show show, const QString& criterion = QString());
    bool filtering() const;

    // The sorted column's header carries the order's arrow: the style's own is navy on the navy
    // header.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString search_;
    Show show_ = Show::All;
    QString criterion_;
};
