#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QVector>

#include <optional>

class QSettings;
class QWidget;

// Where the window opens, as a rectangle of its contents (the frame around it): the place it was
// closed at when enough of its frame lies on one of `rooms` (the screens' available rectangles,
// the primary screen's first), moved and shrunk into that screen; otherwise `preferred` centred on
// the first. Never larger than its room with the frame, unless `minimum` is.
QRect fit_window(const std::optional<QRect>& saved, QSize preferred, QSize minimum, const QMargins& frame,
                 const QVector<QRect>& rooms);

// The available rectangle of every screen, the primary screen's first.
QVector<QRect> screen_rooms();

// The frame the desktop draws around `window`: the real one once it is shown, before that the
// usual title bar and borders.
QMargins window_frame(const QWidget& window);

// The window's place from `settings` (or its own size, centred) fitted into `rooms`, and whether it
// was maximised; for a window not yet shown.
void restore_window_place(QWidget& window, const QSettings& settings, const QVector<QRect>& rooms);
// Keeps the window's place, its size before it was maximised when it is.
void save_window_place(const QWidget& window, QSettings& settings);
