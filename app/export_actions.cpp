#include "app/main_window.h"

// TODO(receipts): the exports land with the receipt document.
QPair<QString, QString> MainWindow::calculate_stats(int) const
{
    return {};
}
void MainWindow::save_single_receipt(int) {}
void MainWindow::batch_export_receipts() {}
void MainWindow::export_csv() {}
