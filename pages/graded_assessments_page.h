#pragma once

#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class BackgroundQueue;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

// "Graded Assessments Database": a card per stored course, a course's assessments, and an
// assessment's stored records with a search by student. A course that has no assessment but the
// unnamed one opens straight at its records: there is nothing to choose between. Reads the database
// each time it is refreshed, on a thread of its own: meanwhile the page says "Loading…" and stays
// usable, and what arrives after the lecturer has moved on (another course or assessment, back a
// level, another page) is dropped.
class GradedAssessmentsPage : public QWidget
{
    Q_OBJECT

public:
    explicit GradedAssessmentsPage(QWidget* parent = nullptr);
    ~GradedAssessmentsPage() override;

    // Rebuilds the course cards from the database once read; the view shown stays.
    void refresh_course_list();
    // The course's assessments once read, or its records when it has only the unnamed one.
    void show_course_details(const QString& course_code);
    // One assessment's records (empty title: the unnamed one), in the student view, once read.
    void show_assessment_records(const QString& course_code, const QString& title);
    // Reads the assessment's stored results whole and hands them over through results_opened.
    void open_results(const QString& course_code, const QString& title);

    // "Adjust…" and "Comment…" on the selected record: its stored result is read, the lecturer
    // asked, and the change stored, each off the GUI thread; the record then shows what is stored.
    void adjust_record();
    void comment_record();
    // A review stored elsewhere (the results page): the record shows it when its assessment is shown.
    void show_stored_review(const QString& course_code, const QString& assessment, const MarkedSubmission& marked);

signals:
    // An assessment's stored results, as a finished run holds its own: each result carries its
    // course and its assessment's title. Never empty. `workflow`: whether the assessment uses the
    // marking workflow.
    void results_opened(const MarkedBatch& results, bool workflow);
    // A record's review as this page stored it.
    void review_stored(const QString& course_code, const QString& assessment, const MarkedSubmission& marked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // One row of the assessments view.
    struct AssessmentRow {
        QString title;
        QString scheme_name;
        int results = 0;
        QString latest;  // the latest date graded; empty without results
    };
    struct CoursesRead {
        QStringList courses;
        QString error;  // DatabaseError::text, empty when read
    };
    // The lecturer's part of an assessment's records beside them: whether it uses the workflow,
    // and the reviews of the adjusted records (whose reason their tooltips give).
    struct RecordReviews {
        bool workflow = false;
        QHash<QString, Review> reviews;  // by student
    };
    struct CourseRead {
        QVector<AssessmentRow> assessments;
        bool only_unnamed = false;       // no assessment but the unnamed one: `records` are its records
        QVector<StudentRecord> records;  // only_unnamed
        RecordReviews reviews;           // only_unnamed
        QString error;
    };
    struct RecordsRead {
        AssessmentRow assessment;
        QVector<StudentRecord> records;
        RecordReviews reviews;
        QString error;
    };
    struct ResultsRead {
        MarkedBatch results;
        bool workflow = false;
        QString error;
    };
    // Reads them on the reader's thread; throws DatabaseError.
    static RecordReviews read_reviews(const QString& course_code, const QString& title,
                                      const QVector<StudentRecord>& records);

    // What the assessments view says of one assessment, from its records.
    static AssessmentRow assessment_row(const QString& title, const QString& scheme_name,
                                        const QVector<StudentRecord>& records);
    void show_courses(const CoursesRead& read);
    void clear_cards();
    void show_course(const QString& course_code, const CourseRead& read);
    void show_records(const QString& course_code, const AssessmentRow& assessment,
                      const QVector<StudentRecord>& records, const RecordReviews& reviews, bool from_assessments);
    // A record's grade and state cells, from its stored result.
    void fill_record(int row, const MarkedSubmission& marked);
    // The selected record's student; empty when none is selected.
    QString selected_student() const;
    void update_record_buttons();
    // The selected record's step: `kind` Adjust or Comment.
    void review_record(ReviewRequest::Kind kind);
    void store_record_step(const QString& course_code, const QString& title, const QString& student,
                           const ReviewRequest& request, const QString& what, std::function<void()> done);
    void deliver_results(const QString& course_code, const QString& title, const ResultsRead& read);
    // The assessment of the selected row of the assessments view; nullptr when none is selected.
    const AssessmentRow* selected_assessment() const;
    void update_assessment_buttons();
    // The view shown: whatever is still on its way for another view is no longer asked for.
    void show_view(QWidget* view);
    // Drops the reads under way: whatever they bring is no longer asked for.
    void forget_reads();
    void update_loading();
    // One message at a time: a failure arriving while it is open is retried with it.
    void report_failure(const QString& text);
    void filter_student_table(const QString& text);
    // As many cards in a row as the scroll area's width holds (one to four), spacing kept.
    int cards_per_row() const;
    void reflow_cards();

    QStackedWidget* inner_stack = nullptr;
    QWidget* view_courses = nullptr;
    QWidget* view_students = nullptr;
    QWidget* view_assessments = nullptr;
    QScrollArea* scroll_courses = nullptr;
    QWidget* courses_container = nullptr;
    QGridLayout* courses_grid = nullptr;
    QLineEdit* txt_search_student = nullptr;
    QLabel* lbl_current_course = nullptr;
    QLabel* lbl_current_assessment = nullptr;
    QTableWidget* table_history = nullptr;
    QPushButton* btn_back_courses = nullptr;
    QPushButton* btn_back_to_assessments = nullptr;
    QPushButton* btn_open_assessment_results = nullptr;
    QPushButton* btn_record_adjust = nullptr;
    QPushButton* btn_record_comment = nullptr;
    QLabel* lbl_assessments_course = nullptr;
    QTableWidget* table_assessments = nullptr;
    QPushButton* btn_show_records = nullptr;
    QPushButton* btn_open_results = nullptr;
    QLabel* lbl_loading = nullptr;
    QVector<QPushButton*> cards_;  // in course order
    int cards_per_row_ = 0;        // as laid out

    // What the views show: the course of the assessments view and its rows, and the assessment of
    // the student view.
    QString assessments_course_;
    QVector<AssessmentRow> assessment_rows_;
    QString records_course_;
    QString records_title_;
    bool records_workflow_ = false;
    int records_shown_ = 0;     // counts the records views shown: a step asked in one is for it alone
    bool record_step_ = false;  // a record's step is being read, asked or stored

    BackgroundQueue* reader_ = nullptr;
    // The records' review steps, read and stored in order; never dropped as reads are, so that a
    // change the lecturer confirmed is stored whatever the page shows meanwhile.
    BackgroundQueue* steps_ = nullptr;
    // Each read is numbered: only the latest of each kind is shown, and only while it is awaited. A
    // course's assessments and an assessment's records are one kind: one view shows either.
    int courses_asked_ = 0;
    int details_asked_ = 0;
    int results_asked_ = 0;
    bool courses_awaited_ = false;
    bool details_awaited_ = false;
    bool results_awaited_ = false;
    // What the open failure message's "Retry" reads again; each empty when none.
    bool message_open_ = false;
    bool retry_courses_ = false;
    std::function<void()> retry_details_;
    std::function<void()> retry_results_;
};
