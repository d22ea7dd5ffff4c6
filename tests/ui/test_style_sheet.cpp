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
    void action_button_looks_disabled();
};

void TestStyleSheet::action_button_looks_disabled()
{
    QWidget host;
    host.setStyleSheet(app_style_sheet());
    auto* enabled = new QPushButton(QStringLiteral("Start"), &host);
    auto* disabled = new QPushButton(QStringLiteral("Start"), &host);
    for (QPushButton* button : {enabled, disabled})
        button->setProperty("class", QStringLiteral("action-btn"));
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
