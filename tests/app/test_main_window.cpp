#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/results_page.h"
#include "paths/path_manager.h"
#include "support/temp_database.h"
#include "ui/style_sheet.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void init();
    void cleanup();

    void window_frame();
    void starts_on_dashboard();
    void navigation_data();
    void navigation();
    void sidebar_layout();
    void logo_present();
    void logo_absent();
    void class_property_chooses_look();
    void nine_character_colours_are_argb();

    void minimum_size_fits_every_page();

private:
    // A window whose asset folder is a temporary one, holding the logo or not.
    std::unique_ptr<MainWindow> make_window(bool with_logo);

    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<QTemporaryDir> assets_;
};

void TestMainWindow::init()
{
    db_ = std::make_unique<TempDatabase>(false);
    assets_ = std::make_unique<QTemporaryDir>();
    PathManager::set_asset_dir(assets_->path());
}

void TestMainWindow::cleanup()
{
    PathManager::set_asset_dir(QString());
    assets_.reset();
    db_.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::make_window(bool with_logo)
{
    if (with_logo)
        QFile::copy(QStringLiteral(BRINMOOR_ASSETS_DIR "/logo.png"), assets_->filePath(QStringLiteral("logo.png")));
    return std::make_unique<MainWindow>();
}

void TestMainWindow::window_frame()
{
    auto window = make_window(false);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brinmoor University Grading System"));
    QCOMPARE(window->size(), QSize(1200, 800));
    QCOMPARE(window->styleSheet(), app_style_sheet());
    QCOMPARE(widget<QTableWidget>(window.get(), "file_table")->rowCount(), 0);
    QVERIFY(widget<GradingRun>(window.get(), "grading_run")->results().isEmpty());
    // The window creates the results table once it is constructed, off the GUI thread.
    QTRY_VERIFY(QFile::exists(db_->path()));
}

void TestMainWindow::starts_on_dashboard()
{
    auto window = make_window(false);
    window->show();
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->count(), 3);
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->currentIndex(), 0);
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->widget(0),
             widget<QWidget>(window.get(), "page_dashboard"));
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->widget(1),
             widget<QWidget>(window.get(), "page_results"));
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->widget(2),
             widget<QWidget>(window.get(), "page_graded"));
    QVERIFY(widget<QPushButton>(window.get(), "btn_nav_dash")->isChecked());
    QVERIFY(!widget<QPushButton>(window.get(), "btn_nav_results")->isChecked());
    QVERIFY(!widget<QPushButton>(window.get(), "btn_nav_graded")->isChecked());
}

void TestMainWindow::navigation_data()
{
    QTest::addColumn<int>("button");
    QTest::addRow("results") << 1;
    QTest::addRow("graded") << 2;
    QTest::addRow("back to dashboard") << 0;
}

void TestMainWindow::navigation()
{
    QFETCH(int, button);
    auto window = make_window(false);
    window->show();
    const QList<QPushButton*> buttons{widget<QPushButton>(window.get(), "btn_nav_dash"),
                                      widget<QPushButton>(window.get(), "btn_nav_results"),
                                      widget<QPushButton>(window.get(), "btn_nav_graded")};
    // Leave the dashboard first, so every row moves somewhere.
    QTest::mouseClick(buttons.at((button + 1) % 3), Qt::LeftButton);
    QTest::mouseClick(buttons.at(button), Qt::LeftButton);
    QCOMPARE(widget<QStackedWidget>(window.get(), "stacked_widget")->currentIndex(), button);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(buttons.at(i)->isChecked(), i == button);
}

void TestMainWindow::sidebar_layout()
{
    auto window = make_window(false);
    window->show();
    QCOMPARE(widget<QFrame>(window.get(), "Sidebar")->objectName(), QStringLiteral("Sidebar"));
    QCOMPARE(widget<QFrame>(window.get(), "Sidebar")->width(), 280);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(widget<QFrame>(window.get(), "Sidebar")->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 20.0);
    QCOMPARE(shadow->color(), QColor(0, 0, 0, 80));

    const QStringList texts{QStringLiteral("  Dashboard"), QStringLiteral("  Assessment Results"),
                            QStringLiteral("  Graded Assessments")};
    const QList<QPushButton*> buttons{widget<QPushButton>(window.get(), "btn_nav_dash"),
                                      widget<QPushButton>(window.get(), "btn_nav_results"),
                                      widget<QPushButton>(window.get(), "btn_nav_graded")};
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = buttons.at(i);
        QCOMPARE(button->text(), texts.at(i));
        QCOMPARE(button->property("class").toString(), QStringLiteral("nav-btn"));
        QVERIFY(button->isCheckable());
        QVERIFY(button->autoExclusive());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->parentWidget(), widget<QFrame>(window.get(), "Sidebar"));
    }
    // Top to bottom: logo, "GRADING SYSTEM", the buttons, then the version label at the bottom.
    auto* system = widget<QFrame>(window.get(), "Sidebar")->findChild<QLabel*>(QStringLiteral("LogoLabel"));
    auto* version = widget<QFrame>(window.get(), "Sidebar")->findChild<QLabel*>(QStringLiteral("lbl_version"));
    QVERIFY(system && version);
    QCOMPARE(system->text(), QStringLiteral("GRADING SYSTEM"));
    QCOMPARE(version->text(), QStringLiteral("Brinmoor Sys v5.2"));
    QVERIFY(system->geometry().bottom() + 40 <= widget<QPushButton>(window.get(), "btn_nav_dash")->geometry().top());
    QVERIFY(widget<QPushButton>(window.get(), "btn_nav_graded")->geometry().bottom() < version->geometry().top());
    QVERIFY(version->geometry().bottom() <= widget<QFrame>(window.get(), "Sidebar")->height() - 20);
}

void TestMainWindow::logo_present()
{
    auto window = make_window(true);
    window->show();
    QVERIFY(!window->windowIcon().isNull());
    auto* logo = widget<QFrame>(window.get(), "Sidebar")->findChild<QLabel*>(QStringLiteral("lbl_logo"));
    QVERIFY(logo);
    QVERIFY(logo->text().isEmpty());
    const QImage image = logo->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(image.size(), QSize(140, 140));
    // Round: the corners are transparent; the 5-pixel ring along (3, 3, 134, 134) is gold.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(139, 139)), 0);
    QCOMPARE(QColor(image.pixel(3, 70)).name(), QStringLiteral("#ffd700"));
    QCOMPARE(QColor(image.pixel(70, 136)).name(), QStringLiteral("#ffd700"));
}

void TestMainWindow::logo_absent()
{
    auto window = make_window(false);
    window->show();
    QVERIFY(window->windowIcon().isNull() || window->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    auto* logo = widget<QFrame>(window.get(), "Sidebar")->findChild<QLabel*>(QStringLiteral("lbl_logo"));
    QVERIFY(logo);
    QCOMPARE(logo->text(), QStringLiteral("BRINMOOR\nUNIVERSITY"));
    QVERIFY(logo->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(logo->styleSheet().contains(QStringLiteral("color: white")));
}

void TestMainWindow::class_property_chooses_look()
{
    auto window = make_window(false);
    auto* styled = new QPushButton(QStringLiteral("Styled"), widget<QWidget>(window.get(), "page_dashboard"));
    styled->setProperty("class", QStringLiteral("secondary-btn"));
    auto* plain = new QPushButton(QStringLiteral("Plain"), widget<QWidget>(window.get(), "page_dashboard"));
    styled->setGeometry(10, 300, 160, 40);
    plain->setGeometry(10, 360, 160, 40);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QImage a = styled->grab().toImage();
    const QImage b = plain->grab().toImage();
    const int y = a.height() / 2;
    // The class gives a 2-pixel navy border around a white face.
    QCOMPARE(QColor(a.pixel(1, y)).name(), StyleConfig::NAV_BG.toLower());
    QCOMPARE(QColor(a.pixel(6, y)).name(), QStringLiteral("#ffffff"));
    // Without it, the Fusion button: neither a navy edge nor a white face.
    QVERIFY(QColor(b.pixel(1, y)).name() != StyleConfig::NAV_BG.toLower());
    QVERIFY(QColor(b.pixel(6, y)).name() != QStringLiteral("#ffffff"));
}

void TestMainWindow::nine_character_colours_are_argb()
{
    auto window = make_window(false);
    auto* table = new QTableWidget(widget<QWidget>(window.get(), "page_dashboard"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // "#FFD70040" is alpha FF and colour #D70040, exactly as the toolkit reads it.
    QCOMPARE(table->palette().color(QPalette::Highlight), QColor(0xD7, 0x00, 0x40, 0xFF));
    QVERIFY(app_style_sheet().contains(QStringLiteral("selection-background-color: #FFD70040;")));
    QVERIFY(
        app_style_sheet().contains(QStringLiteral("QPushButton.secondary-btn:hover { background-color: #1A237E10; }")));
}

namespace {

// Widgets laid out side by side in `root` (not the contents of tables and scroll areas) that
// overlap, as "a / b" lines.
QStringList overlapping_widgets(QWidget* root)
{
    QHash<QWidget*, QVector<QWidget*>> by_parent;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        bool in_view = false;
        for (QWidget* up = child->parentWidget(); up && up != root; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up))
                in_view = true;
        }
        QWidget* parent = child->parentWidget();
        if (!in_view && parent && parent->layout() && !qobject_cast<QAbstractScrollArea*>(parent))
            by_parent[parent].append(child);
    }
    QStringList overlaps;
    for (const QVector<QWidget*>& siblings : by_parent) {
        for (int i = 0; i < siblings.size(); ++i) {
            for (int j = i + 1; j < siblings.size(); ++j) {
                if (siblings.at(i)->geometry().intersects(siblings.at(j)->geometry()))
                    overlaps.append(siblings.at(i)->objectName() + QStringLiteral(" / ") +
                                    siblings.at(j)->objectName());
            }
        }
    }
    return overlaps;
}

}  // namespace

// At its minimum size the window gives every page at least what its layout needs, so nothing is
// squeezed over anything else.
void TestMainWindow::minimum_size_fits_every_page()
{
    const std::unique_ptr<MainWindow> window = make_window(false);
    window->show();
    QCoreApplication::processEvents();
    const QSize before_run_end = window->minimumSize();
    QVERIFY(before_run_end.width() > 280 && before_run_end.height() > 0);
    // The export buttons that appear at a run's end do not grow the window under the lecturer.
    widget<ResultsPage>(window.get(), "page_results")->show_export_buttons();
    QCoreApplication::processEvents();
    QCOMPARE(window->minimumSize(), before_run_end);
    window->resize(window->minimumSize());
    for (const char* nav : {"btn_nav_dash", "btn_nav_results", "btn_nav_graded"}) {
        widget<QPushButton>(window.get(), nav)->click();
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), window->minimumSize());
        auto* page = widget<QStackedWidget>(window.get(), "stacked_widget")->currentWidget();
        const QSize needed = page->minimumSizeHint();
        QVERIFY2(page->width() >= needed.width() && page->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2x%3 for %4x%5")
                                .arg(page->objectName())
                                .arg(page->width())
                                .arg(page->height())
                                .arg(needed.width())
                                .arg(needed.height())));
        const QStringList overlaps = overlapping_widgets(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral(", "))));
    }
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
