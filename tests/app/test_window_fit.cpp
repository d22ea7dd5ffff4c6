#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "app/window_geometry.h"
#include "support/temp_database.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtMath>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// A 1366x768 laptop screen less 48 pixels of the desktop's panels, in device pixels.
const QSize LAPTOP_ROOM(1366, 720);
// What a desktop's frame around the window takes of that room, in device pixels: a title bar and borders.
const QMargins DESKTOP_FRAME(4, 32, 4, 4);

// The room and the frame in the toolkit's pixels, which QT_SCALE_FACTOR makes larger.
QRect laptop_room()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QRect(0, 0, int(LAPTOP_ROOM.width() / ratio), int(LAPTOP_ROOM.height() / ratio));
}

QMargins desktop_frame()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QMargins(qCeil(DESKTOP_FRAME.left() / ratio), qCeil(DESKTOP_FRAME.top() / ratio),
                    qCeil(DESKTOP_FRAME.right() / ratio), qCeil(DESKTOP_FRAME.bottom() / ratio));
}

QString text_of(const QRect& rect)
{
    return QString::number(rect.x()) + QLatin1Char(',') + QString::number(rect.y()) + QLatin1Char(' ') +
           QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height());
}

}  // namespace

// The window on a laptop's screen: its minimum size, where it opens at the toolkit's scale (the
// test runs at QT_SCALE_FACTOR 1, 1.5 and 2), the place it keeps between sessions, and the
// dashboard's cards reflowing to the width.
class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void init();
    void cleanup();

    void fit_window_places_data();
    void fit_window_places();
    void minimum_size_fits_a_laptop_screen();
    void opens_within_the_screen_with_start_reachable();
    void place_is_kept_between_sessions_data();
    void place_is_kept_between_sessions();
    void maximised_window_reopens_maximised();
    void dashboard_cards_reflow_to_the_width_data();
    void dashboard_cards_reflow_to_the_width();

private:
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<QTemporaryDir> settings_dir_;
    std::unique_ptr<QSettings> settings_;
};

void TestWindowFit::init()
{
    db_ = std::make_unique<TempDatabase>(false);
    settings_dir_ = std::make_unique<QTemporaryDir>();
    settings_ =
        std::make_unique<QSettings>(settings_dir_->filePath(QStringLiteral("window.conf")), QSettings::IniFormat);
}

void TestWindowFit::cleanup()
{
    settings_.reset();
    settings_dir_.reset();
    db_.reset();
}

void TestWindowFit::fit_window_places_data()
{
    QTest::addColumn<std::optional<QRect>>("saved");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QVector<QRect>>("rooms");
    QTest::addColumn<QRect>("expected");

    const QVector<QRect> laptop{QRect(0, 0, 1366, 720)};
    const QVector<QRect> two_screens{QRect(0, 0, 1366, 720), QRect(1366, 0, 1920, 1032)};
    // 1200x800 does not fit 720 with the frame: as tall as the room less the frame, centred across.
    // The frame is a title bar of 32 and borders of 4.
    QTest::addRow("nothing saved: the preferred size shrunk to the screen, centred")
        << std::optional<QRect>() << QSize(348, 300) << laptop << QRect(83, 32, 1200, 684);
    QTest::addRow("nothing saved, large screen: the preferred size centred")
        << std::optional<QRect>() << QSize(348, 300) << QVector<QRect>{QRect(0, 0, 1920, 1032)}
        << QRect(360, 130, 1200, 800);
    QTest::addRow("saved on the screen: kept")
        << std::optional<QRect>(QRect(100, 80, 900, 500)) << QSize(348, 300) << laptop << QRect(100, 80, 900, 500);
    QTest::addRow("saved on the second screen: kept there")
        << std::optional<QRect>(QRect(1500, 100, 1000, 700)) << QSize(348, 300) << two_screens
        << QRect(1500, 100, 1000, 700);
    QTest::addRow("saved larger than its screen: shrunk into it")
        << std::optional<QRect>(QRect(10, 40, 1600, 900)) << QSize(348, 300) << laptop << QRect(4, 32, 1358, 684);
    QTest::addRow("saved partly off the screen: moved in")
        << std::optional<QRect>(QRect(1200, 600, 800, 400)) << QSize(348, 300) << laptop << QRect(562, 316, 800, 400);
    QTest::addRow("saved off every screen (a screen since unplugged): ignored")
        << std::optional<QRect>(QRect(1500, 100, 1000, 700)) << QSize(348, 300) << laptop << QRect(83, 32, 1200, 684);
    QTest::addRow("saved with only a sliver on the screen: ignored")
        << std::optional<QRect>(QRect(1330, 300, 800, 400)) << QSize(348, 300) << laptop << QRect(83, 32, 1200, 684);
    QTest::addRow("minimum larger than the screen: the minimum, its corner in view")
        << std::optional<QRect>() << QSize(1400, 800) << laptop << QRect(4, 32, 1400, 800);
}

void TestWindowFit::fit_window_places()
{
    QFETCH(std::optional<QRect>, saved);
    QFETCH(QSize, minimum);
    QFETCH(QVector<QRect>, rooms);
    QFETCH(QRect, expected);
    const QRect placed = fit_window(saved, QSize(1200, 800), minimum, QMargins(4, 32, 4, 4), rooms);
    QCOMPARE(text_of(placed), text_of(expected));
}

// With a desktop's frame around it, the window at its minimum size fits the laptop's room at any
// scale: the pages scroll rather than grow the window.
void TestWindowFit::minimum_size_fits_a_laptop_screen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    const QSize framed = minimum.grownBy(desktop_frame());
    QVERIFY2(framed.width() <= laptop_room().width() && framed.height() <= laptop_room().height(),
             qPrintable(QString::number(framed.width()) + QLatin1Char('x') + QString::number(framed.height()) +
                        QStringLiteral(" in ") + text_of(laptop_room())));
}

// Opened on the laptop at the toolkit's scale, the window and its frame are within the screen's
// room, and Start on the dashboard can be scrolled into view.
void TestWindowFit::opens_within_the_screen_with_start_reachable()
{
    MainWindow window;
    restore_window_place(window, *settings_, {laptop_room()});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect framed = window.geometry().marginsAdded(window_frame(window));
    QVERIFY2(laptop_room().contains(framed),
             qPrintable(text_of(framed) + QStringLiteral(" in ") + text_of(laptop_room())));

    auto* scroll = widget<QScrollArea>(&window, "scroll_pages");
    auto* start = widget<QPushButton>(&window, "btn_run");
    QCoreApplication::processEvents();  // the pages laid out at the window's size
    scroll->ensureWidgetVisible(start, 0, 0);
    const QRect start_in_window(start->mapTo(&window, QPoint(0, 0)), start->size());
    const QRect viewport_in_window(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size());
    QVERIFY2(viewport_in_window.contains(start_in_window),
             qPrintable(text_of(start_in_window) + QStringLiteral(" in ") + text_of(viewport_in_window)));
    QVERIFY(window.rect().contains(viewport_in_window));
}

void TestWindowFit::place_is_kept_between_sessions_data()
{
    QTest::addColumn<QRect>("closed_at");
    QTest::addColumn<QRect>("reopened_at");  // empty: where a first start opens

    const QRect room = laptop_room();
    // Within the room with the frame, at any scale no smaller than the window's minimum.
    const QRect inside(room.x() + 10, room.y() + 40, room.width() - 30, room.height() - 60);
    QTest::addRow("on the screen") << inside << inside;
    QTest::addRow("off every screen") << inside.translated(room.width() * 3, 0) << QRect();
}

// The place the window was closed at is where it opens next time, when that is still on a screen.
void TestWindowFit::place_is_kept_between_sessions()
{
    QFETCH(QRect, closed_at);
    QFETCH(QRect, reopened_at);
    QRect first_start;
    {
        MainWindow fresh;
        restore_window_place(fresh, *settings_, {laptop_room()});
        first_start = fresh.geometry();
    }
    {
        MainWindow window;
        window.setGeometry(closed_at);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.geometry().size(), closed_at.size());
        window.close();
        save_window_place(window, *settings_);
    }
    settings_->sync();
    QSettings reread(settings_->fileName(), QSettings::IniFormat);
    MainWindow reopened;
    restore_window_place(reopened, reread, {laptop_room()});
    QCOMPARE(text_of(reopened.geometry()), text_of(reopened_at.isEmpty() ? first_start : reopened_at));
    QVERIFY(!reopened.isMaximized());
}

void TestWindowFit::maximised_window_reopens_maximised()
{
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        window.close();
        save_window_place(window, *settings_);
    }
    MainWindow reopened;
    restore_window_place(reopened, *settings_, {laptop_room()});
    QVERIFY(reopened.windowState() & Qt::WindowMaximized);
    QVERIFY(laptop_room().contains(reopened.geometry()));
}

void TestWindowFit::dashboard_cards_reflow_to_the_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<Qt::Orientation>("cards");

    QTest::addRow("wide: side by side") << 1200 << Qt::Horizontal;
    QTest::addRow("910 wide, a laptop at scale 1.5: one above the other") << 910 << Qt::Vertical;
    QTest::addRow("narrowest: one above the other") << 0 << Qt::Vertical;
}

// Too narrow for the cards side by side, the dashboard stacks them (and the criteria's fields over
// their rules), so the page only scrolls down; nothing overlaps either way.
void TestWindowFit::dashboard_cards_reflow_to_the_width()
{
    QFETCH(int, width);
    QFETCH(Qt::Orientation, cards);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(std::max(width, window.minimumSizeHint().width()), 700);
    auto* splitter = widget<QSplitter>(&window, "splitter_dashboard");
    QTRY_COMPARE(splitter->orientation(), cards);
    auto* page = widget<QWidget>(&window, "page_dashboard");
    auto* scroll = widget<QScrollArea>(&window, "scroll_pages");
    // Standing one above the other, the page is no wider than the view: nothing to scroll sideways.
    if (cards == Qt::Vertical && width >= page->minimumSizeHint().width() + 280)
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(page->width() >= page->minimumSizeHint().width());
    QVERIFY(page->height() >= page->minimumSizeHint().height());
    const QWidget* criteria = splitter->widget(0);
    const QWidget* queue = splitter->widget(1);
    QVERIFY(!criteria->geometry().intersects(queue->geometry()));
    const QWidget* fields_end = widget<QWidget>(&window, "txt_rubric");
    const QWidget* rules = widget<QWidget>(&window, "scroll_rules");
    const QRect rubric_in_card(fields_end->mapTo(criteria, QPoint(0, 0)), fields_end->size());
    const QRect rules_in_card(rules->mapTo(criteria, QPoint(0, 0)), rules->size());
    QVERIFY2(!rubric_in_card.intersects(rules_in_card),
             qPrintable(text_of(rubric_in_card) + QStringLiteral(" / ") + text_of(rules_in_card)));
}

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
