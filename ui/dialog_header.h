#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

// The themed dialogs' header band: `title` in white bold on `colour`, added to `layout` (the
// dialog's own, without margins) as a child of `dialog`. Returns the title's label, "lbl_title".
QLabel* add_dialog_header(QBoxLayout* layout, QWidget* dialog, const QString& title, const QString& colour);
