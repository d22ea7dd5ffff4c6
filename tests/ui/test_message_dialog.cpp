#include "paths/path_manager.h"
#include "support/message_capture.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

ModernDialog* find_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ModernDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void header_colour_by_type_data();
    void header_colour_by_type();
    void frame_and_lifetime();
    void title_in_capitals();
    void message_is_plain_text();
    void long_message_wraps();
    void unbroken_text_keeps_width_data();
    void unbroken_text_keeps_width();
    void taller_than_screen_scrolls();
    void icon_only_with_logo();
    void show_message_runs_modally_until_ok();
    void show_message_default_type_is_info();
    void ask_choice_answers_data();
    void ask_choice_answers();

private:
    QTemporaryDir assets_;
};

void TestMessageDialog::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    PathManager::set_asset_dir(assets_.path());
}

void TestMessageDialog::cleanup()
{
    QFile::remove(assets_.filePath(QStringLiteral("logo.png")));
}

void TestMessageDialog::header_colour_by_type_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("colour");
    QTest::addRow("warning") << QStringLiteral("warning") << StyleConfig::WARNING;
    QTest::addRow("error") << QStringLiteral("error") << StyleConfig::ERROR;
    QTest::addRow("info") << QStringLiteral("info") << StyleConfig::NAV_BG;
    QTest::addRow("unknown type") << QStringLiteral("question") << StyleConfig::NAV_BG;
    QTest::addRow("case matters") << QStringLiteral("Warning") << StyleConfig::NAV_BG;
}

void TestMessageDialog::header_colour_by_type()
{
    QFETCH(QString, type);
    QFETCH(QString, colour);
    auto* dialog = new ModernDialog(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), type);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* header = dialog->findChild<QFrame*>(QStringLiteral("DialogHeader"));
    QVERIFY(header);
    const QImage band = header->grab().toImage();
    QCOMPARE(QColor(band.pixel(band.width() - 20, band.height() / 2)).name(), colour.toLower());
    const QImage ok = dialog->btn_ok->grab().toImage();
    QCOMPARE(QColor(ok.pixel(4, ok.height() / 2)).name(), colour.toLower());
    dialog->close();
}

void TestMessageDialog::frame_and_lifetime()
{
    QPointer<ModernDialog> dialog = new ModernDialog(nullptr, QStringLiteral("Title"), QStringLiteral("Text"));
    QCOMPARE(dialog->size(), QSize(400, 200));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Title"));
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog->btn_ok->text(), QStringLiteral("OK"));
    QCOMPARE(dialog->btn_ok->cursor().shape(), Qt::PointingHandCursor);

    // The fade-in belongs to the dialog and is already running.
    QVERIFY(dialog->anim);
    QCOMPARE(dialog->anim->parent(), dialog.data());
    QCOMPARE(dialog->anim->propertyName(), QByteArray("windowOpacity"));
    QCOMPARE(dialog->anim->duration(), 200);
    QCOMPARE(dialog->anim->startValue().toDouble(), 0.0);
    QCOMPARE(dialog->anim->endValue().toDouble(), 1.0);
    QCOMPARE(dialog->anim->state(), QAbstractAnimation::Running);

    dialog->show();
    QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());  // deletes itself once closed
}

void TestMessageDialog::title_in_capitals()
{
    ModernDialog dialog(nullptr, QStringLiteral("Input Required"), QStringLiteral("Please enter a Course Code."),
                        QStringLiteral("warning"));
    QCOMPARE(dialog.lbl_title->text(), QStringLiteral("INPUT REQUIRED"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Input Required"));
    QCOMPARE(dialog.lbl_message->text(), QStringLiteral("Please enter a Course Code."));
}

void TestMessageDialog::message_is_plain_text()
{
    const QString name = QStringLiteral("Receipt saved to /tmp/<b>x</b>.docx & <i>co</i>");
    ModernDialog dialog(nullptr, QStringLiteral("<b>T</b>"), name);
    QCOMPARE(dialog.lbl_message->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.lbl_title->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.lbl_message->text(), name);

    // Rendered, the brackets take room: plain text is wider than the same text read as markup.
    QLabel markup(name);
    markup.setTextFormat(Qt::RichText);
    dialog.lbl_message->setWordWrap(false);
    QVERIFY(dialog.lbl_message->sizeHint().width() > markup.sizeHint().width());
}

void TestMessageDialog::long_message_wraps()
{
    const QString text = QStringLiteral("word ").repeated(60).trimmed();
    auto* dialog = new ModernDialog(nullptr, QStringLiteral("Long"), text);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(dialog->lbl_message->wordWrap());
    QCOMPARE(dialog->width(), 400);
    QVERIFY(dialog->lbl_message->width() < 400);
    QVERIFY(dialog->lbl_message->height() > 3 * dialog->lbl_message->fontMetrics().height());
    // Every line shows: the label has the height its wrapped text needs.
    QVERIFY(dialog->lbl_message->height() >= dialog->lbl_message->heightForWidth(dialog->lbl_message->width()));
    dialog->close();
}

void TestMessageDialog::unbroken_text_keeps_width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("57-character folder") << QStringLiteral("Generated 3 receipts in:\n/home/lecturer/") +
                                                QStringLiteral("x").repeated(40);
    QTest::addRow("190-character path") << QStringLiteral("/") + QStringLiteral("abcdefghij").repeated(19);
    QTest::addRow("two long words") << QStringLiteral("W").repeated(120) + QLatin1Char(' ') +
                                           QStringLiteral("M").repeated(120);
}

void TestMessageDialog::unbroken_text_keeps_width()
{
    QFETCH(QString, text);
    auto* dialog = new ModernDialog(nullptr, QStringLiteral("Long"), text);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->width(), 400);
    QCOMPARE(dialog->lbl_message->text(), text);
    QVERIFY(dialog->lbl_message->height() > dialog->lbl_message->fontMetrics().height());
    QVERIFY(dialog->lbl_message->height() >= dialog->lbl_message->heightForWidth(dialog->lbl_message->width()));
    // OK stays inside the dialog.
    const QRect ok(dialog->btn_ok->mapTo(dialog, QPoint(0, 0)), dialog->btn_ok->size());
    QVERIFY(dialog->rect().contains(ok));
    dialog->close();
}

void TestMessageDialog::taller_than_screen_scrolls()
{
    const int screen_height = QGuiApplication::primaryScreen()->availableGeometry().height();
    const QString text = QStringLiteral("line\n").repeated(screen_height / 4);
    auto* dialog = new ModernDialog(nullptr, QStringLiteral("Tall"), text);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->width(), 400);
    QVERIFY(dialog->height() <= screen_height);
    QVERIFY(dialog->findChild<QScrollArea*>(QStringLiteral("message_scroll")));
    const QRect ok(dialog->btn_ok->mapTo(dialog, QPoint(0, 0)), dialog->btn_ok->size());
    QVERIFY(dialog->rect().contains(ok));
    dialog->close();
}

void TestMessageDialog::icon_only_with_logo()
{
    {
        ModernDialog dialog(nullptr, QStringLiteral("T"), QStringLiteral("M"));
        QVERIFY(dialog.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    }
    QVERIFY(QFile::copy(QStringLiteral(BRINMOOR_ASSETS_DIR "/logo.png"), assets_.filePath(QStringLiteral("logo.png"))));
    ModernDialog dialog(nullptr, QStringLiteral("T"), QStringLiteral("M"));
    QVERIFY(dialog.windowIcon().cacheKey() != QApplication::windowIcon().cacheKey());
    QVERIFY(!dialog.windowIcon().isNull());
}

void TestMessageDialog::show_message_runs_modally_until_ok()
{
    bool modal = false;
    bool seen = false;
    QTimer::singleShot(0, [&modal, &seen] {
        // A check that failed here could not end the modal loop: record it and let OK end it.
        auto* dialog = qobject_cast<ModernDialog*>(QApplication::activeModalWidget());
        modal = dialog != nullptr;
        if (!dialog)
            dialog = find_dialog();
        seen = dialog && dialog->lbl_message->text() == QLatin1String("Body");
        if (dialog)
            QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    });
    // Fails fast, rather than at the test's timeout, should the dialog never close.
    QTimer::singleShot(5000, [] {
        if (ModernDialog* dialog = find_dialog())
            dialog->reject();
    });
    show_message(nullptr, QStringLiteral("Modal"), QStringLiteral("Body"), QStringLiteral("error"));
    QVERIFY(modal);
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMessageDialog::show_message_default_type_is_info()
{
    MessageCapture capture;
    show_message(nullptr, QStringLiteral("Complete"), QStringLiteral("Done."));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    QCOMPARE(capture.messages.at(0).text, QStringLiteral("Done."));
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("info"));
}

void TestMessageDialog::ask_choice_answers_data()
{
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QString>("click");  // object name of the button to click, or empty to close
    QTest::addColumn<QString>("answer");
    const QStringList retry{QStringLiteral("Retry"), QStringLiteral("OK")};
    QTest::addRow("first choice") << retry << QStringLiteral("btn_choice_0") << QStringLiteral("Retry");
    QTest::addRow("last choice") << retry << QStringLiteral("btn_ok") << QStringLiteral("OK");
    QTest::addRow("closed without a choice") << retry << QString() << QStringLiteral("OK");
    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QTest::addRow("middle of three") << three << QStringLiteral("btn_choice_1") << QStringLiteral("B");
}

// The question is a message dialog with more buttons: same look, the last choice in the place of
// "OK", the buttons left to right as given.
void TestMessageDialog::ask_choice_answers()
{
    QFETCH(QStringList, choices);
    QFETCH(QString, click);
    QFETCH(QString, answer);
    QStringList shown;
    QString header;
    MessageCapture capture([&](ModernDialog* dialog) {
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        dialog->show();
        QCoreApplication::processEvents();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* button : buttons)
            shown.append(button->text());
        header = dialog->findChild<QFrame*>(QStringLiteral("DialogHeader"))->styleSheet();
        QCOMPARE(dialog->width(), 400);
        if (!click.isEmpty())
            QTest::mouseClick(dialog->findChild<QPushButton*>(click), Qt::LeftButton);
    });
    QCOMPARE(ask_choice(nullptr, QStringLiteral("Database Error"), QStringLiteral("Not stored: S%1."), choices,
                        QStringLiteral("error")),
             answer);
    QCOMPARE(shown, choices);
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().text, QStringLiteral("Not stored: S%1."));
    QCOMPARE(capture.messages.first().type, QStringLiteral("error"));
    QVERIFY(header.contains(StyleConfig::ERROR));
}

QTEST_MAIN(TestMessageDialog)
#include "test_message_dialog.moc"
