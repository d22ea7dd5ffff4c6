/*
 * Tests what happens to the arguments given to the grading program, at three levels. The parsing
 * rows feed argument lists straight to the parser and to the early check that decides whether a
 * window is needed. The queueing rows build a folder of sample files, drop them on one window,
 * hand the same paths to a second window, and compare what each one shows and reports. The last
 * tests start the built program as a child process and judge its exit code and its two output
 * streams.
 */
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "app/window_command_line.h"
#include "lms/zip_fixture.h"
#include "pages/dashboard_page.h"
#include "support/message_capture.h"
#include "support/temp_database.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Lets the enum be stored in a QVariant, which the test's data column and QFETCH rely on.
Q_DECLARE_METATYPE(WindowCommandLine::Action)

namespace {

// A drag over the queue and its drop, as the toolkit delivers them.
bool drop_onto_queue(MainWindow& window, const QStringList& paths)
{
    // An item view receives drags through its viewport, so the events go there and the point is in
    // the viewport's coordinates.
    QWidget* target = widget<QTableWidget>(&window, "file_table")->viewport();
    // The three events hold a pointer to this object, so it has to outlive them; sendEvent
    // delivers at once, which makes a local variable enough.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The answer comes from the drop alone; whether the enter and the move were accepted is not
    // looked at.
    return drop.isAccepted();
}

// Runs the event loop until the queue's label stops starting with "Opening", and gives false after
// 60 seconds. A label that does not start that way passes at once, so call this after the paths
// have been handed over.
[[nodiscard]] bool added(const MainWindow& window)
{
    return QTest::qWaitFor(
        [&window] { return !widget<QLabel>(&window, "lbl_queue_count")->text().startsWith(QLatin1String("Opening")); },
        60000);
}

// A plain copy of what a window shows, so that it can still be compared once that window is
// destroyed.
struct Queued {
    QStringList files;
    QStringList rows;
    QStringList messages;  // "title: text"
};

// Rows and messages are kept in the order they were shown, so comparing two results also compares
// their order.
Queued queued(const MainWindow& window, const MessageCapture& capture)
{
    Queued outcome;
    outcome.files = widget<DashboardPage>(&window, "page_dashboard")->queued_files();
    const QTableWidget* table = widget<QTableWidget>(&window, "file_table");
    for (int row = 0; row < table->rowCount(); ++row)
        outcome.rows.append(table->item(row, 0)->text());
    for (const MessageCapture::Message& message : capture.messages)
        outcome.messages.append(message.title + QStringLiteral(": ") + message.text);
    return outcome;
}

struct Run {
    // Stays -1 when the program did not start, crashed or ran past the time limit, which keeps
    // those cases apart from the exit codes 0 and 2 that the tests expect.
    int exit_code = -1;
    QString out;
    QString err;
};

// The real program with no display at all, unless `platform` names one.
Run run_program(const QStringList& arguments, const QString& platform = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display or platform of the test run itself, and the
    // tests without a display would prove nothing.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRINMOOR_GRADING_EXE), arguments);
    Run run;
    // An abort counts as a crash rather than a normal exit, so it returns here with the default -1
    // and no output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

// `brinmoor-grading FILE...`: what the command line asks for, the files it queues exactly as a
// drop of them does, and --help and --version answered by the program without a display.
class TestWindowCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));  // where the zips' files are taken out
    }

    void parses_data();
    void parses();
    void queues_as_a_drop_data();
    void queues_as_a_drop();
    void answers_without_a_display_data();
    void answers_without_a_display();
    void refuses_an_unknown_option();

private:
    // A member, so the folder lasts for the whole run and is removed with the test object.
    QTemporaryDir xdg_;
};

void TestWindowCommandLine::parses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<WindowCommandLine::Action>("action");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("error");

    using A = WindowCommandLine::Action;
    QTest::addRow("nothing: the window") << QStringList() << A::Open << QStringList() << QString();
    QTest::addRow("files, folders and zips in order")
        << QStringList{QStringLiteral("a.docx"), QStringLiteral("class"), QStringLiteral("/tmp/s.zip")} << A::Open
        << QStringList{QStringLiteral("a.docx"), QStringLiteral("class"), QStringLiteral("/tmp/s.zip")} << QString();
    // The "--" itself is dropped and what follows is taken as paths, so "--help" here leaves the
    // action at Open.
    QTest::addRow("after --, a name with a dash is a file")
        << QStringList{QStringLiteral("--"), QStringLiteral("-draft.docx"), QStringLiteral("--help")} << A::Open
        << QStringList{QStringLiteral("-draft.docx"), QStringLiteral("--help")} << QString();
    QTest::addRow("a lone dash is a file")
        << QStringList{QStringLiteral("-")} << A::Open << QStringList{QStringLiteral("-")} << QString();
    // A path read before the option is still kept, although the action is Help.
    QTest::addRow("--help") << QStringList{QStringLiteral("a.docx"), QStringLiteral("--help")} << A::Help
                            << QStringList{QStringLiteral("a.docx")} << QString();
    QTest::addRow("-h") << QStringList{QStringLiteral("-h")} << A::Help << QStringList() << QString();
    QTest::addRow("--version") << QStringList{QStringLiteral("--version")} << A::Version << QStringList() << QString();
    QTest::addRow("the first of --version and --help")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << A::Version << QStringList()
        << QString();
    // The first unknown option is the one reported, so "--bogus" goes unmentioned. The "4" is not
    // taken as the value of "--jobs" but lands among the paths.
    QTest::addRow("an unknown option is refused")
        << QStringList{QStringLiteral("--jobs"), QStringLiteral("4"), QStringLiteral("--bogus")} << A::Refused
        << QStringList{QStringLiteral("4")} << QStringLiteral("unknown option --jobs");
    // Help wins over Refused even when the unknown option comes first, yet the error text is still
    // filled in.
    QTest::addRow("--help answers despite an unknown option")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << A::Help << QStringList()
        << QStringLiteral("unknown option --bogus");
}

void TestWindowCommandLine::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(WindowCommandLine::Action, action);
    QFETCH(QStringList, paths);
    QFETCH(QString, error);
    const WindowCommandLine line = parse_window_command_line(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.paths, paths);
    QCOMPARE(line.error, error);

    // What main() answers before it opens anything.
    QVector<QByteArray> bytes;
    // Holds bare pointers into the strings of the vector above, which therefore has to live until
    // the call is done. The first entry is the program's name, as in a real argv.
    QVector<const char*> argv{"brinmoor-grading"};
    for (const QString& argument : arguments)
        bytes.append(argument.toLocal8Bit());
    for (const QByteArray& argument : bytes)
        argv.append(argument.constData());
    // Open and Refused must both give false here.
    QCOMPARE(answers_without_window(argv.size(), argv.data()),
             action == WindowCommandLine::Action::Help || action == WindowCommandLine::Action::Version);
}

void TestWindowCommandLine::queues_as_a_drop_data()
{
    QTest::addColumn<QStringList>("given");  // relative to the fixture
    QTest::addColumn<QStringList>("rows");   // the queue's first column
    QTest::addColumn<int>("messages");

    QTest::addRow("files") << QStringList{QStringLiteral("class/s1.docx"), QStringLiteral("class/s2.pdf")}
                           << QStringList{QStringLiteral("s1"), QStringLiteral("s2")} << 0;
    // The folder is searched in depth: s3 lies in class/sub.
    QTest::addRow("a folder") << QStringList{QStringLiteral("class")}
                              << QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")} << 0;
    // Each row's text is built from the student's folder name inside the zip, with the number put
    // before the name.
    QTest::addRow("a submissions zip") << QStringList{QStringLiteral("CS101-Essay-1.zip")}
                                       << QStringList{QStringLiteral("1234567 · Anna Müller"),
                                                      QStringLiteral("1234568 · Ben Okafor")}
                                       << 0;
    // As a file gone since it was dropped: queued as it is, and its result says it cannot be read.
    QTest::addRow("a missing file among them")
        << QStringList{QStringLiteral("class/s1.docx"), QStringLiteral("gone.docx")}
        << QStringList{QStringLiteral("s1"), QStringLiteral("gone")} << 0;
    // The file holds the plain text "content", so it cannot be opened as a zip. It adds one
    // message and no row, and the good file beside it is still queued.
    QTest::addRow("a damaged zip, reported")
        << QStringList{QStringLiteral("class/s1.docx"), QStringLiteral("damaged.zip")}
        << QStringList{QStringLiteral("s1")} << 1;
}

// The files given on the command line are queued, and reported, exactly as a drop of the same
// files onto the queue: one window is given them as a drop, another as its command line.
void TestWindowCommandLine::queues_as_a_drop()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, rows);
    QFETCH(int, messages);
    TempDatabase db;
    QTemporaryDir root;
    for (const QString& name : {QStringLiteral("class/s1.docx"), QStringLiteral("class/s2.pdf"),
                                QStringLiteral("class/sub/s3.docx"), QStringLiteral("damaged.zip")}) {
        const QString path = QDir(root.path()).filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
    // The second entry has its extension in capitals, so its row also shows that case does not
    // matter.
    QVERIFY(ZipFixture()
                .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/essay.docx"), "anna")
                .add(QStringLiteral("Ben Okafor_1234568_assignsubmission_file/Report.PDF"), "ben")
                .write(QDir(root.path()).filePath(QStringLiteral("CS101-Essay-1.zip"))));
    QStringList paths;
    for (const QString& name : given)
        paths.append(QDir(root.path()).filePath(name));

    // Filled inside a block of its own, so the first window and its message capture are gone
    // before the second pair is made.
    Queued by_drop;
    {
        MainWindow window(0);
        window.show();
        MessageCapture capture;
        QVERIFY(drop_onto_queue(window, paths));
        QVERIFY(added(window));
        by_drop = queued(window, capture);
    }
    MainWindow window(0);
    window.show();
    // Navigates away first, so the visibility check further down shows that queue_paths brings the
    // dashboard back.
    widget<QPushButton>(&window, "btn_nav_graded")->click();
    MessageCapture capture;
    window.queue_paths(paths);
    QVERIFY(added(window));
    const Queued by_command_line = queued(window, capture);

    // On the dashboard, where the lecturer sees them arrive.
    QVERIFY(widget<QWidget>(&window, "page_dashboard")->isVisible());
    // Checked against fixed values before the comparison with the drop, since two windows that are
    // wrong in the same way would still agree.
    QCOMPARE(by_command_line.rows, rows);
    QCOMPARE(by_command_line.messages.size(), messages);
    if (messages > 0)
        QVERIFY2(by_command_line.messages.first().startsWith(QStringLiteral("Error: ")),
                 qPrintable(by_command_line.messages.first()));
    QCOMPARE(by_command_line.rows, by_drop.rows);
    QCOMPARE(by_command_line.messages, by_drop.messages);
    if (!given.contains(QStringLiteral("CS101-Essay-1.zip")))  // each window takes a zip out on its own
        QCOMPARE(by_command_line.files, by_drop.files);
}

void TestWindowCommandLine::answers_without_a_display_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");

    QTest::addRow("--help") << QStringList{QStringLiteral("--help")} << window_help_text();
    QTest::addRow("-h among files") << QStringList{QStringLiteral("a.docx"), QStringLiteral("-h")}
                                    << window_help_text();
    QTest::addRow("--version") << QStringList{QStringLiteral("--version")} << window_version_text();
}

// No display, no platform: the program answers and exits, where opening a window would abort.
void TestWindowCommandLine::answers_without_a_display()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    const Run run = run_program(arguments);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, out);
    // Even a warning on the error stream fails the test.
    QCOMPARE(run.err, QString());
    // Checks the expected text itself, because an empty text would match an empty output. The
    // leading "5." has to change with the major version.
    QVERIFY(out.startsWith(QLatin1String("brinmoor-grading 5.")) || out.startsWith(QLatin1String("Usage: ")));
}

// An unknown option is not among the cases answered without a window, so the program gets the
// offscreen platform to start on.
void TestWindowCommandLine::refuses_an_unknown_option()
{
    const Run run = run_program({QStringLiteral("--bogus"), QStringLiteral("a.docx")}, QStringLiteral("offscreen"));
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    // Compares the end alone, so other lines may come before the message.
    QVERIFY2(run.err.endsWith(QStringLiteral("brinmoor-grading: unknown option --bogus\n"
                                             "Try \"brinmoor-grading --help\".\n")),
             qPrintable(run.err));
}

// Supplies a main with the application object that the windows above need. The include after it
// brings in the meta-object code, needed because the test class is declared in a source file.
QTEST_MAIN(TestWindowCommandLine)
#include "test_window_command_line.moc"
