#include "app/main_window.h"

#include "app/style_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

// TODO: the full page lands with its own change; until then a titled page holds its place.
QWidget* MainWindow::create_graded_assessments_page()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* title = new QLabel(QStringLiteral("Graded Assessments Database"), page);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    layout->addWidget(title);
    layout->addStretch();
    return page;
}

void MainWindow::refresh_course_list() {}
void MainWindow::show_course_details(const QString&) {}
void MainWindow::filter_student_table(const QString&) {}
