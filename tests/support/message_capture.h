#pragma once

#include "support/dialog_observer.h"
#include "ui/message_dialog.h"

#include <QLabel>
#include <QString>
#include <QVector>

#include <functional>
#include <utility>

// Records every message the program shows instead of running the modal dialog, for as long as it
// lives. `on_dialog` may inspect (or grab) each dialog before it closes. Other dialogs pass on to
// the observers set before it.
class MessageCapture
{
public:
    struct Message {
        QString title;
        QString text;
        QString type;
    };

    explicit MessageCapture(std::function<void(ModernDialog*)> on_dialog = {})
        : observer_([this, on_dialog = std::move(on_dialog)](ModernDialog* dialog) {
            messages.append({dialog->windowTitle(), dialog->lbl_message->text(), dialog->icon_type});
            if (on_dialog)
                on_dialog(dialog);
        })
    {
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QVector<Message> messages;

private:
    DialogObserver<ModernDialog> observer_;
};
