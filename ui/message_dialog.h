#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;

// The program's one message box: a coloured header band (colour by type), the text, an "OK" button.
// Deletes itself when closed and fades in over 200 ms.
class ModernDialog : public QDialog
{
    Q_OBJECT

public:
    ModernDialog(QWidget* parent, const QString& title, const QString& message,
                 const QString& icon_type = QStringLiteral("info"));

    // Header and button colour for a message type: "warning", "error", anything else.
    static QString colour_for(const QString& icon_type);

    QString icon_type;
    QPropertyAnimation* anim = nullptr;
    QLabel* lbl_title = nullptr;
    QLabel* lbl_message = nullptr;
    QPushButton* btn_ok = nullptr;
    QHBoxLayout* button_row = nullptr;  // the buttons, right-aligned
};

// Shows a message modally and returns when the user has closed it.
void show_message(QWidget* parent, const QString& title, const QString& message,
                  const QString& type = QStringLiteral("info"));

// Asks the user to choose: a message dialog whose buttons are `choices`, left to right, the last in
// the place and colour of "OK" and the answer when the dialog is closed without a choice. Returns
// the chosen text. The last button is "btn_ok", the others "btn_choice_{i}" from 0.
// Under DialogDriver's observer the dialog is handed to it like any message, and the observer
// answers by clicking a button; it is then closed.
QString ask_choice(QWidget* parent, const QString& title, const QString& message, const QStringList& choices,
                   const QString& type = QStringLiteral("info"));
