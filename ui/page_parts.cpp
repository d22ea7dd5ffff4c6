#include "ui/page_parts.h"

#include "ui/style_sheet.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

QLabel* page_title(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setObjectName(object_name);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    return title;
}

QLabel* page_subtitle(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* subtitle = new QLabel(text, parent);
    subtitle->setObjectName(object_name);
    subtitle->setStyleSheet(QStringLiteral("color: #78909c; font-size: 14px;"));
    return subtitle;
}

void add_card_shadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(15);
    shadow->setColor(QColor(0, 0, 0, 30));
    widget->setGraphicsEffect(shadow);
}
