#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

// "Graded Assessments Database": a card per stored course, and a course's stored records with a
// search by student identifier. Reads the database each time it is refreshed.
class GradedAssessmentsPage : public QWidget
{
    Q_OBJECT

public:
    explicit GradedAssessmentsPage(QWidget* parent = nullptr);

    // Rebuilds the course cards from the database; the view shown stays.
    void refresh_course_list();
    // The course's stored records, in the student view.
    void show_course_details(const QString& course_code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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
    QVector<QPushButton*> cards_;  // in course order
    int cards_per_row_ = 0;        // as laid out
};
