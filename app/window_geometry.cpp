#include "app/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString MAXIMIZED_KEY = QStringLiteral("window/maximized");

// A title bar and borders as desktops draw them, in device pixels; used until the real frame is known.
const QMargins USUAL_FRAME(4, 32, 4, 4);
// A saved place counts as on a screen when this much of its frame is, enough to take hold of it.
const QSize ENOUGH_TO_GRAB(100, 40);

// `size` made to fit `room` less the frame, but never below `minimum`.
QSize bounded(QSize size, QSize minimum, const QRect& room, const QMargins& frame)
{
    const QSize inner = room.marginsRemoved(frame).size();
    return size.boundedTo(inner).expandedTo(minimum);
}

// `contents` moved as little as it can be so that its frame lies in `room`; where the frame is
// larger than the room, its top left corner does.
QRect moved_into(QRect contents, const QRect& room, const QMargins& frame)
{
    const QRect outer = contents.marginsAdded(frame);
    int x = std::min(outer.left(), room.right() + 1 - outer.width());
    int y = std::min(outer.top(), room.bottom() + 1 - outer.height());
    x = std::max(x, room.left());
    y = std::max(y, room.top());
    contents.moveTopLeft(QPoint(x + frame.left(), y + frame.top()));
    return contents;
}

}  // namespace

QRect fit_window(const std::optional<QRect>& saved, QSize preferred, QSize minimum, const QMargins& frame,
                 const QVector<QRect>& rooms)
{
    if (rooms.isEmpty())
        return QRect(QPoint(frame.left(), frame.top()), preferred.expandedTo(minimum));
    if (saved && saved->isValid()) {
        const QRect outer = saved->marginsAdded(frame);
        for (const QRect& room : rooms) {
            const QRect seen = room.intersected(outer);
            if (seen.width() >= ENOUGH_TO_GRAB.width() && seen.height() >= ENOUGH_TO_GRAB.height())
                return moved_into(QRect(saved->topLeft(), bounded(saved->size(), minimum, room, frame)), room, frame);
        }
    }
    const QRect& room = rooms.constFirst();
    QRect contents(QPoint(), bounded(preferred, minimum, room, frame));
    const QRect outer = contents.marginsAdded(frame);
    contents.moveTopLeft(room.topLeft() + QPoint((room.width() - outer.width()) / 2 + frame.left(),
                                                 (room.height() - outer.height()) / 2 + frame.top()));
    return moved_into(contents, room, frame);
}

QVector<QRect> screen_rooms()
{
    QVector<QRect> rooms;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        rooms.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            rooms.append(screen->availableGeometry());
    }
    return rooms;
}

QMargins window_frame(const QWidget& window)
{
    if (window.windowHandle() && window.isVisible()) {
        const QMargins margins = window.windowHandle()->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    // The desktop draws its frame in device pixels; the window counts in the toolkit's.
    const qreal ratio = window.screen() ? window.screen()->devicePixelRatio() : 1.0;
    return QMargins(qRound(USUAL_FRAME.left() / ratio), qRound(USUAL_FRAME.top() / ratio),
                    qRound(USUAL_FRAME.right() / ratio), qRound(USUAL_FRAME.bottom() / ratio));
}

void restore_window_place(QWidget& window, const QSettings& settings, const QVector<QRect>& rooms)
{
    std::optional<QRect> saved;
    const QVariant stored = settings.value(GEOMETRY_KEY);
    if (stored.canConvert<QRect>() && stored.toRect().isValid())
        saved = stored.toRect();
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    window.setGeometry(fit_window(saved, window.size(), minimum, window_frame(window), rooms));
    if (saved && settings.value(MAXIMIZED_KEY).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void save_window_place(const QWidget& window, QSettings& settings)
{
    settings.setValue(GEOMETRY_KEY, window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry());
    settings.setValue(MAXIMIZED_KEY, window.isMaximized());
}
