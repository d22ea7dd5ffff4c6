#include "ui/dialog_header.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

QLabel* add_dialog_header(QBoxLayout* layout, QWidget* dialog, const QString& title, const QString& colour)
{
    auto* header = new QFrame(dialog);
    header->setObjectName(QStringLiteral("DialogHeader"));
    header->setStyleSheet(
        QStringLiteral("background-color: %1; border-top-left-radius: 10px; border-top-right-radius: 10px;")
            .arg(colour));
    header->setMinimumHeight(50);
    auto* header_layout = new QHBoxLayout(header);
    auto* label = new QLabel(title, header);
    label->setObjectName(QStringLiteral("lbl_title"));
    label->setTextFormat(Qt::PlainText);  // titles carry course codes and students' file names
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14px;"));
    header_layout->addWidget(label);
    layout->addWidget(header);
    return label;
}
