#include "ui/dialog_driver.h"

#include <QDialog>
#include <QPointer>
#include <QTest>

// The one way the window's themed dialogs run, as a test drives them: what the dialog answered,
// and that it is closed afterwards, whatever the observer left it as.
class TestDialogDriver : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { DialogDriver::set_observer({}); }
    void answer_and_close_data();
    void answer_and_close();
    void deleted_by_the_observer();
    void observers_are_replaced_in_turn();
};

void TestDialogDriver::answer_and_close_data()
{
    QTest::addColumn<QString>("observer_does");
    QTest::addColumn<int>("result");
    QTest::addRow("accepts") << QStringLiteral("accept") << int(QDialog::Accepted);
    QTest::addRow("rejects") << QStringLiteral("reject") << int(QDialog::Rejected);
    QTest::addRow("shows it and leaves it open") << QStringLiteral("show") << int(QDialog::Rejected);
    QTest::addRow("accepts, shown") << QStringLiteral("show, accept") << int(QDialog::Accepted);
}

void TestDialogDriver::answer_and_close()
{
    QFETCH(QString, observer_does);
    QFETCH(int, result);
    QDialog dialog;
    int handed = 0;
    DialogDriver::set_observer([&](QDialog* d) {
        ++handed;
        QCOMPARE(d, &dialog);
        if (observer_does.startsWith(QLatin1String("show")))
            d->show();
        if (observer_does.endsWith(QLatin1String("accept")))
            d->accept();
        else if (observer_does == QLatin1String("reject"))
            d->reject();
    });
    QCOMPARE(DialogDriver::run(&dialog), result);
    QCOMPARE(handed, 1);
    QVERIFY(!dialog.isVisible());
}

void TestDialogDriver::deleted_by_the_observer()
{
    QPointer<QDialog> dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogDriver::set_observer([](QDialog* d) {
        d->accept();
        delete d;
    });
    QCOMPARE(DialogDriver::run(dialog), int(QDialog::Rejected));
    QVERIFY(!dialog);
}

void TestDialogDriver::observers_are_replaced_in_turn()
{
    QStringList calls;
    QVERIFY(!DialogDriver::set_observer([&](QDialog*) { calls.append(QStringLiteral("first")); }));
    auto first = DialogDriver::set_observer([&](QDialog*) { calls.append(QStringLiteral("second")); });
    QDialog dialog;
    DialogDriver::run(&dialog);
    QVERIFY(first);
    first(&dialog);
    QCOMPARE(calls, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
}

QTEST_MAIN(TestDialogDriver)
#include "test_dialog_driver.moc"
