#include "ui/style_sheet.h"

#include <QPushButton>
#include <QVariant>

QString app_style_sheet()
{
    using S = StyleConfig;
    // Two colours are a palette colour with two digits appended; Qt reads such a nine-character
    // colour as #AARRGGBB, and it is passed exactly so.
    const QString selection_bg = S::ACCENT + QStringLiteral("40");
    const QString secondary_hover_bg = S::NAV_BG + QStringLiteral("10");

    return QStringLiteral(R"(
QMainWindow { background-color: %1; }
QWidget { font-family: "%2"; font-size: 14px; color: #212121; }
QFrame#Sidebar {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %3, stop: 1 #000051);
    border-right: 1px solid #1A237E;
}
QLabel#LogoLabel { color: white; font-weight: bold; font-size: 18px; padding: 10px; }
QPushButton.nav-btn {
    background-color: transparent; color: %4; text-align: left; padding: 15px 25px; border: none;
    font-size: 15px; border-left: 5px solid transparent;
}
QPushButton.nav-btn:hover { background-color: %5; border-left: 5px solid %6; color: white; }
QPushButton.nav-btn:checked {
    background-color: rgba(255, 255, 255, 0.15); border-left: 5px solid %6; font-weight: bold; color: white;
}
QGroupBox {
    background-color: %7; border: 1px solid #BDBDBD; border-radius: 12px; margin-top: 25px; font-weight: bold;
    color: %3; padding-top: 20px;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; padding: 5px 15px; background-color: %3; color: %6;
    border-top-left-radius: 8px; border-bottom-right-radius: 8px; margin-left: 10px;
}
QTableView {
    border: 1px solid #BDBDBD; border-radius: 8px; background-color: white; gridline-color: #EEEEEE;
    selection-background-color: %8; selection-color: black;
}
QHeaderView::section {
    background-color: %3; color: white; padding: 12px; border: none; font-weight: bold; font-size: 13px;
}
QTableView::item { padding: 5px; }
QPushButton.action-btn {
    background-color: %3; color: %6; border-radius: 6px; padding: 12px 25px; font-weight: bold;
    border-bottom: 3px solid #000051;
}
QPushButton.action-btn:hover {
    background-color: %5; margin-top: 2px; border-bottom: 1px solid #000051; color: white;
}
QPushButton.action-btn:pressed { background-color: %3; border-bottom: none; margin-top: 4px; }
QPushButton.action-btn:disabled { background-color: #9E9E9E; color: #E0E0E0; border-bottom: 3px solid #616161; }
QPushButton.secondary-btn {
    background-color: white; border: 2px solid %3; color: %3; border-radius: 6px; padding: 8px 15px;
    font-weight: bold;
}
QPushButton.secondary-btn:hover { background-color: %9; }
QTextEdit, QLineEdit {
    border: 2px solid #cfd8dc; border-radius: 6px; padding: 8px; background-color: #fafafa;
}
QTextEdit:focus, QLineEdit:focus { border: 2px solid %3; background-color: white; }
QDialog { background-color: %1; border-radius: 10px; }
QPushButton.course-card {
    background-color: white; border: 1px solid #BDBDBD; border-radius: 10px; padding: 20px; text-align: center;
    font-size: 18px; font-weight: bold; color: %3; border-bottom: 4px solid %6;
}
QPushButton.course-card:hover { background-color: %1; margin-top: 2px; border-bottom: 2px solid %6; }
)")
        .arg(S::MAIN_BG, S::FONT_FAMILY, S::NAV_BG, S::NAV_TEXT, S::NAV_HOVER, S::ACCENT, S::CARD_BG, selection_bg,
             secondary_hover_bg);
}

QString button_class(ButtonLook look)
{
    switch (look) {
    case ButtonLook::Action:
        return QStringLiteral("action-btn");
    case ButtonLook::Secondary:
        return QStringLiteral("secondary-btn");
    case ButtonLook::Nav:
        return QStringLiteral("nav-btn");
    case ButtonLook::CourseCard:
        return QStringLiteral("course-card");
    }
    return QString();
}

QPushButton* themed_button(const QString& text, const QString& object_name, ButtonLook look, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!object_name.isEmpty())
        button->setObjectName(object_name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("class", button_class(look));
    return button;
}
