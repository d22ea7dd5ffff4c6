#pragma once

#include <QString>

class QLabel;
class QWidget;

// Pieces every page is built from, so the pages keep one look.

// The page's heading: 28 px, bold, navy.
QLabel* page_title(const QString& text, const QString& object_name, QWidget* parent);

// The grey line under a heading.
QLabel* page_subtitle(const QString& text, const QString& object_name, QWidget* parent);

// The soft shadow under the pages' cards and tables (blur 15, black at alpha 30).
void add_card_shadow(QWidget* widget);
