#include "app/main_window.h"

#include "grading/grading_worker.h"

// TODO(grading run): the run lands with the dashboard and results pages.
void MainWindow::start_grading() {}
void MainWindow::update_progress(int, int) {}
void MainWindow::add_result(const QString&, const GradingResult&, const QString&) {}
void MainWindow::grading_finished() {}

void MainWindow::stop_worker()
{
    if (worker && worker->isRunning()) {
        worker->requestInterruption();
        worker->wait();
    }
}
