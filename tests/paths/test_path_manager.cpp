/*
 * Checks which path PathManager::find_asset gives for logo.png when the file is beside the
 * executable, in the installed data folder, in both or in neither. Each data row runs the test
 * once in its own temporary folder, so no file carries over between rows.
 */
#include "paths/path_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the program finds its own files: from the build folder and from an installed prefix.
class TestPathManager : public QObject
{
    Q_OBJECT

private slots:
    void asset_lookup_data();
    void asset_lookup();
};

void TestPathManager::asset_lookup_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");
    QTest::addRow("beside the executable") << true << false << QStringLiteral("prefix/bin/logo.png");
    QTest::addRow("installed data folder") << false << true << QStringLiteral("prefix/share/brinmoor-grading/logo.png");
    QTest::addRow("beside wins") << true << true << QStringLiteral("prefix/bin/logo.png");
    QTest::addRow("nowhere: beside, for the caller to check")
        << false << false << QStringLiteral("prefix/bin/logo.png");
}

void TestPathManager::asset_lookup()
{
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("prefix/bin")));
    QVERIFY(dir.mkpath(QStringLiteral("prefix/share/brinmoor-grading")));
    // Opening for writing creates an empty file but not its parent folders, so the mkpath calls
    // must come first.
    auto touch = [&](const QString& path) {
        QFile file(dir.filePath(path));
        return file.open(QIODevice::WriteOnly);
    };
    if (beside)
        QVERIFY(touch(QStringLiteral("prefix/bin/logo.png")));
    if (installed)
        QVERIFY(touch(QStringLiteral("prefix/share/brinmoor-grading/logo.png")));
    // The paths are compared as text: a result spelled
    // prefix/bin/../share/brinmoor-grading/logo.png would fail, though it names the same file.
    QCOMPARE(PathManager::find_asset(dir.filePath(QStringLiteral("prefix/bin")), QStringLiteral("logo.png")),
             dir.filePath(expected));
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPathManager)
#include "test_path_manager.moc"
