#include "ui/file_dialogs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The dialogs' own rules, through queued answers: the extension a typed name gets, and the folder
// each dialog opens in.
class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        FileDialogs::clear_answers();
        FileDialogs::set_start_folder(QString());
    }

    void typed_name_gets_the_extension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        const QString pdf = QStringLiteral("PDF Files (*.pdf)");
        const QString csv = QStringLiteral("CSV Files (*.csv)");
        QTest::addRow("receipt") << QStringLiteral("/out/s1") << pdf << QStringLiteral("/out/s1.pdf");
        QTest::addRow("grade sheet") << QStringLiteral("/out/grades") << csv << QStringLiteral("/out/grades.csv");
        QTest::addRow("already has it") << QStringLiteral("/out/grades.csv") << csv
                                        << QStringLiteral("/out/grades.csv");
        QTest::addRow("its own extension stays")
            << QStringLiteral("/out/grades.txt") << csv << QStringLiteral("/out/grades.txt");
        QTest::addRow("a dot in the name is an extension")
            << QStringLiteral("/out/s3.final") << pdf << QStringLiteral("/out/s3.final");
        QTest::addRow("a dot in the folder is not")
            << QStringLiteral("/out/v1.2/grades") << csv << QStringLiteral("/out/v1.2/grades.csv");
        QTest::addRow("name with spaces")
            << QStringLiteral("/out/Smith, J") << pdf << QStringLiteral("/out/Smith, J.pdf");
        QTest::addRow("cancel stays a cancel") << QString() << csv << QString();
        QTest::addRow("a folder without a name") << QStringLiteral("/out/") << csv << QStringLiteral("/out/");
        QTest::addRow("no pattern in the filter")
            << QStringLiteral("/out/grades") << QStringLiteral("All files") << QStringLiteral("/out/grades");
    }
    void typed_name_gets_the_extension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        FileDialogs::queue_answer(typed);
        QCOMPARE(FileDialogs::get_save_file_name(nullptr, QStringLiteral("Save"), QStringLiteral("x"), filter), saved);
        QCOMPARE(FileDialogs::with_default_extension(typed, filter), saved);
    }

    // A folder the lecturer typed is left for the writer to refuse, not turned into a file beside it.
    void existing_folder_is_not_renamed()
    {
        QTemporaryDir out;
        const QString folder = QDir(out.path()).filePath(QStringLiteral("grades"));
        QVERIFY(QDir().mkdir(folder));
        FileDialogs::queue_answer(folder);
        QCOMPARE(FileDialogs::get_save_file_name(nullptr, QStringLiteral("Export CSV"), QStringLiteral("grades.csv"),
                                                 QStringLiteral("CSV Files (*.csv)")),
                 folder);
    }

    void dialogs_open_in_the_start_folder_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("kind");  // "open", "save" or "folder"
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("opened_at");
        QTest::addRow("save: name placed in the folder")
            << QStringLiteral("/class") << QStringLiteral("save") << QStringLiteral("grades.csv")
            << QStringLiteral("/class/grades.csv");
        QTest::addRow("save: no folder yet, as proposed")
            << QString() << QStringLiteral("save") << QStringLiteral("grades.csv") << QStringLiteral("grades.csv");
        QTest::addRow("save: a full path stays")
            << QStringLiteral("/class") << QStringLiteral("save") << QStringLiteral("/elsewhere/s1.pdf")
            << QStringLiteral("/elsewhere/s1.pdf");
        QTest::addRow("open: the folder")
            << QStringLiteral("/class") << QStringLiteral("open") << QString() << QStringLiteral("/class");
        QTest::addRow("open: no folder yet") << QString() << QStringLiteral("open") << QString() << QString();
        QTest::addRow("folder: the folder")
            << QStringLiteral("/class") << QStringLiteral("folder") << QString() << QStringLiteral("/class");
        QTest::addRow("folder: no folder yet") << QString() << QStringLiteral("folder") << QString() << QString();
    }
    void dialogs_open_in_the_start_folder()
    {
        QFETCH(QString, start);
        QFETCH(QString, kind);
        QFETCH(QString, proposed);
        QFETCH(QString, opened_at);
        FileDialogs::set_start_folder(start);
        FileDialogs::queue_answer(QString());
        if (kind == QLatin1String("open"))
            FileDialogs::get_open_file_names(nullptr, QStringLiteral("Open"), proposed,
                                             QStringLiteral("Docs (*.docx)"));
        else if (kind == QLatin1String("save"))
            FileDialogs::get_save_file_name(nullptr, QStringLiteral("Save"), proposed, QStringLiteral("CSV (*.csv)"));
        else
            FileDialogs::get_existing_directory(nullptr, QStringLiteral("Folder"));
        QCOMPARE(FileDialogs::last_request().opened_at, opened_at);
        QCOMPARE(FileDialogs::last_request().dir, proposed);  // what was asked is kept as asked
    }
};

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
