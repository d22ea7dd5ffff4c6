#include "ui/style_sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// What the theme gives a button, read from its pixels.
class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void every_look_is_styled_data();
    void every_look_is_styled();
    void action_button_looks_disabled();
};

Q_DECLARE_METATYPE(ButtonLook)

void TestStyleSheet::every_look_is_styled_data()
{
    QTest::addColumn<ButtonLook>("look");
    QTest::addColumn<QString>("name");
    QTest::addRow("action") << ButtonLook::Action << QStringLiteral("action-btn");
    QTest::addRow("secondary") << ButtonLook::Secondary << QStringLiteral("secondary-btn");
    QTest::addRow("nav") << ButtonLook::Nav << QStringLiteral("nav-btn");
    QTest::addRow("course card") << ButtonLook::CourseCard << QStringLiteral("course-card");
}

// A themed button wears a class the sheet styles, and the pointing hand.
void TestStyleSheet::every_look_is_styled()
{
    QFETCH(ButtonLook, look);
    QFETCH(QString, name);
    QWidget host;
    QPushButton* button = themed_button(QStringLiteral("Go"), QStringLiteral("btn_go"), look, &host);
    QCOMPARE(button->parentWidget(), &host);
    QCOMPARE(button->objectName(), QStringLiteral("btn_go"));
    QCOMPARE(button->text(), QStringLiteral("Go"));
    QCOMPARE(button->property("class").toString(), name);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(app_style_sheet().contains(QStringLiteral("QPushButton.") + name + QStringLiteral(" {")));
}

void TestStyleSheet::action_button_looks_disabled()
{
    QWidget host;
    host.setStyleSheet(app_style_sheet());
    QPushButton* enabled = themed_button(QStringLiteral("Start"), QString(), ButtonLook::Action, &host);
    QPushButton* disabled = themed_button(QStringLiteral("Start"), QString(), ButtonLook::Action, &host);
    enabled->setGeometry(10, 10, 200, 50);
    disabled->setGeometry(10, 80, 200, 50);
    disabled->setEnabled(false);
    host.resize(240, 150);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    const QImage on = enabled->grab().toImage();
    const QImage off = disabled->grab().toImage();
    const QPoint face(8, on.height() / 2);
    QCOMPARE(QColor(on.pixel(face)).name(), StyleConfig::NAV_BG.toLower());
    // Greyed: neither the navy face nor any other saturated colour.
    const QColor grey(off.pixel(face));
    QVERIFY(grey.name() != StyleConfig::NAV_BG.toLower());
    QCOMPARE(grey.saturation(), 0);
}

QTEST_MAIN(TestStyleSheet)
#include "test_style_sheet.moc"
