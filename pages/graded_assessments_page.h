#pragma once

#include "storage/database_manager.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class BackgroundQueue;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

// "Graded Assessments Database": a card per stored course, and a course's stored records with a
// search by student identifier. Reads the database each time it is refreshed, on a thread of its
// own: meanwhile the page says "Loading…" and stays usable, and what arrives after the lecturer has
// moved on (another course, back to the courses, another page) is dropped.
class GradedAssessmentsPage : public QWidget
{
    Q_OBJECT

public:
    explicit GradedAssessmentsPage(QWidget* parent = nullptr);
    ~GradedAssessmentsPage() override;

    // Rebuilds the course cards from the database once read; the view shown stays.
    void refresh_course_list();
    // The course's stored records, in the student view, once read.
    void show_course_details(const QString& course_code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct CoursesRead {
        QStringList courses;
        QString error;  // DatabaseError::text, empty when read
    };
    struct RecordsRead {
        QVector<StudentRecord> records;
        QString error;
    };
    void show_courses(const CoursesRead& read);
    void clear_cards();
    void show_records(const QString& course_code, const RecordsRead& read);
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
    QScrollArea* scroll_courses = nullptr;
    QWidget* courses_container = nullptr;
    QGridLayout* courses_grid = nullptr;
    QLineEdit* txt_search_student = nullptr;
    QLabel* lbl_current_course = nullptr;
    QTableWidget* table_history = nullptr;
    QLabel* lbl_loading = nullptr;
    QVector<QPushButton*> cards_;  // in course order
    int cards_per_row_ = 0;        // as laid out

    BackgroundQueue* reader_ = nullptr;
    // Each read is numbered: only the latest of each kind is shown, and only while it is awaited.
    int courses_asked_ = 0;
    int records_asked_ = 0;
    bool courses_awaited_ = false;
    bool records_awaited_ = false;
    // What the open failure message's "Retry" reads again.
    bool message_open_ = false;
    bool retry_courses_ = false;
    QString retry_course_;  // a course's records; empty when none
};
