#pragma once

#include "storage/database_manager.h"
#include "submission/marked_submission.h"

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

signals:
    // An assessment's stored results, as a finished run holds its own: each result carries its
    // course and its assessment's title. Never empty.
    void results_opened(const MarkedBatch& results);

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
    struct CourseRead {
        QVector<AssessmentRow> assessments;
        bool only_unnamed = false;       // no assessment but the unnamed one: `records` are its records
        QVector<StudentRecord> records;  // only_unnamed
        QString error;
    };
    struct RecordsRead {
        AssessmentRow assessment;
        QVector<StudentRecord> records;
        QString error;
    };
    struct ResultsRead {
        MarkedBatch results;
        QString error;
    };

    // What the assessments view says of one assessment, from its records.
    static AssessmentRow assessment_row(const QString& title, const QString& scheme_name,
                                        const QVector<StudentRecord>& records);
    void show_courses(const CoursesRead& read);
    void clear_cards();
    void show_course(const QString& course_code, const CourseRead& read);
    void show_records(const QString& course_code, const AssessmentRow& assessment,
                      const QVector<StudentRecord>& records, bool from_assessments);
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

    BackgroundQueue* reader_ = nullptr;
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
