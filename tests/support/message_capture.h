#pragma once

#include "ui/message_dialog.h"

#include <QLabel>
#include <QString>
#include <QVector>

// Records every message the program shows instead of running the modal dialog, for as long as it
// lives. `on_dialog` may inspect (or grab) each dialog before it closes.
class MessageCapture
{
public:
    struct Message {
        QString title;
        QString text;
        QString type;
    };

    explicit MessageCapture(std::function<void(ModernDialog*)> on_dialog = {})
    {
        set_message_observer([this, on_dialog](ModernDialog* dialog) {
            messages.append({dialog->windowTitle(), dialog->lbl_message->text(), dialog->icon_type});
            if (on_dialog)
                on_dialog(dialog);
        });
    }
    ~MessageCapture() { set_message_observer({}); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QVector<Message> messages;
};
