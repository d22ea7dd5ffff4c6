#include "app/main_window.h"

#include "app/style_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

// TODO: the full page lands with its own change; until then a titled page holds its place.
QWidget* MainWindow::create_dashboard_page()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* title = new QLabel(QStringLiteral("System Configuration"), page);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    layout->addWidget(title);
    layout->addStretch();
    return page;
}

void MainWindow::load_files() {}
void MainWindow::clear_files() {}
