#include "ui/dialog_driver.h"

#include <QDialog>
#include <QPointer>

#include <utility>

namespace {

std::function<void(QDialog*)>& observer()
{
    static std::function<void(QDialog*)> instance;
    return instance;
}

}  // namespace

namespace DialogDriver {

int run(QDialog* dialog)
{
    if (!observer())
        return dialog->exec();
    const QPointer<QDialog> guard(dialog);
    observer()(dialog);
    if (!guard)
        return QDialog::Rejected;
    // Read before the close, which rejects a dialog the observer left open.
    const int result = dialog->result();
    dialog->close();
    return result;
}

std::function<void(QDialog*)> set_observer(std::function<void(QDialog*)> observer_fn)
{
    return std::exchange(observer(), std::move(observer_fn));
}

}  // namespace DialogDriver
