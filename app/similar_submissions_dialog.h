#pragma once

#include <QDialog>

class RunSimilarity;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;

// "Similar Submissions": the pairs of the latest results that share text above the threshold,
// strongest first, each in one sentence; the threshold can be changed here, and a pair opens side
// by side; a text every student was given (the question) can be added, to be left out of every
// submission's, and those kept with the assessment seen and removed; the earlier work compared is
// the course's or every course's. It lists; the lecturer judges.
class SimilarSubmissionsDialog : public QDialog
{
    Q_OBJECT

public:
    SimilarSubmissionsDialog(QWidget* parent, RunSimilarity& similarity);

    QLabel* lbl_status = nullptr;
    QLabel* lbl_notes = nullptr;  // what was compared besides the class, the given texts left out
    QDoubleSpinBox* spin_threshold = nullptr;
    QCheckBox* chk_all_courses = nullptr;
    QListWidget* list_pairs = nullptr;
    QListWidget* list_given = nullptr;  // the given texts kept with the assessment
    QPushButton* btn_given_text = nullptr;
    QPushButton* btn_remove_given = nullptr;
    QPushButton* btn_open_pair = nullptr;
    QPushButton* btn_close = nullptr;

private:
    void refresh();
    void open_pair();
    void add_given_text();
    void remove_given_text();

    RunSimilarity& similarity_;
};

void show_similar_submissions(QWidget* parent, RunSimilarity& similarity);
