#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextEdit;

// "System Configuration": the course code, lecturer and rubric fields, the submission queue and
// the start button. Asks for a run once its fields are complete; shows the run's progress.
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardPage(QWidget* parent = nullptr);

    // The submission queue, in the order added.
    const QStringList& queued_files() const { return files_to_process; }
    // The lecturer's name as typed, untrimmed.
    QString lecturer() const;

    // While a run goes on, Start is disabled and the progress bar shows.
    void set_running(bool running);
    void set_progress(int percent);

signals:
    // The queue in the order added, the rubric as typed, the course code trimmed.
    void start_requested(const QStringList& files, const QString& rubric, const QString& course_code);

private:
    void load_files();
    void clear_files();
    void request_start();

    QStringList files_to_process;

    QLineEdit* txt_course_code = nullptr;
    QLineEdit* txt_lecturer = nullptr;
    QTextEdit* txt_rubric = nullptr;
    QTableWidget* file_table = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* btn_run = nullptr;
};
