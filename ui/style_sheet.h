#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The palette, used by name across the window.
class StyleConfig
{
public:
    static inline const QString NAV_BG = QStringLiteral("#1A237E");
    static inline const QString NAV_HOVER = QStringLiteral("#303F9F");
    static inline const QString NAV_TEXT = QStringLiteral("#E8EAF6");
    static inline const QString MAIN_BG = QStringLiteral("#F5F5F5");
    static inline const QString CARD_BG = QStringLiteral("#FFFFFF");
    static inline const QString ACCENT = QStringLiteral("#FFD700");
    static inline const QString SUCCESS = QStringLiteral("#2E7D32");
    static inline const QString WARNING = QStringLiteral("#F57F17");
    static inline const QString ERROR = QStringLiteral("#C62828");
    static inline const QString FONT_FAMILY = QStringLiteral("Segoe UI");
};

// The application style sheet, set on the main window: it styles every widget inside it and every
// dialog whose parent is the window. Widgets opt into shared looks through the `class` property.
QString app_style_sheet();

// The looks the sheet gives a push button, each through a `class` it styles.
enum class ButtonLook {
    Action,      // "action-btn": navy and gold, a page's or a dialog's main action
    Secondary,   // "secondary-btn": white with a navy border
    Nav,         // "nav-btn": an entry of the side menu
    CourseCard,  // "course-card": a course on the graded assessments page
};

// The value of the `class` property that gives `look`.
QString button_class(ButtonLook look);

// The window's one way to make a themed button: `look` set before the button's first polish, so
// that it applies, and the pointing-hand cursor. `object_name` may be empty.
QPushButton* themed_button(const QString& text, const QString& object_name, ButtonLook look, QWidget* parent);
