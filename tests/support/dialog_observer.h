#pragma once

#include "ui/dialog_driver.h"

#include <QDialog>

#include <functional>
#include <utility>

// For as long as it lives, every dialog of type D the window runs is handed to `answer` instead of
// running modally (DialogDriver). Any other dialog goes on to the observer set before this one, so
// that observers nest (a message capture around an export dialog's driver), or, with none, runs
// modally as it would without a test.
template <class D>
class DialogObserver
{
public:
    explicit DialogObserver(std::function<void(D*)> answer)
    {
        previous_ = DialogDriver::set_observer({});
        DialogDriver::set_observer([answer = std::move(answer), previous = previous_](QDialog* dialog) {
            if (auto* own = qobject_cast<D*>(dialog))
                answer(own);
            else if (previous)
                previous(dialog);
            else
                dialog->exec();
        });
    }
    ~DialogObserver() { DialogDriver::set_observer(std::move(previous_)); }
    DialogObserver(const DialogObserver&) = delete;
    DialogObserver& operator=(const DialogObserver&) = delete;

private:
    std::function<void(QDialog*)> previous_;
};
