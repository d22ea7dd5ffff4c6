#include "app/file_dialogs.h"
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/dashboard_page.h"
#include "support/message_capture.h"
#include "support/table_cells.h"
#include "support/temp_database.h"

#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

class TestDashboardPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void widgets_and_texts();
    void bold_labels_data();
    void bold_labels();
    void queue_additions_data();
    void queue_additions();
    void buttons_run_their_actions();
    void clear_empties_queue_only();

private:
    QTemporaryDir xdg_;
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

void TestDashboardPage::initTestCase()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestDashboardPage::init()
{
    db_ = std::make_unique<TempDatabase>();
    window_ = std::make_unique<MainWindow>();
    FileDialogs::clear_answers();
}

void TestDashboardPage::cleanup()
{
    FileDialogs::clear_answers();
    window_.reset();
    db_.reset();
}

void TestDashboardPage::widgets_and_texts()
{
    MainWindow& w = *window_;
    QCOMPARE(widget<QStackedWidget>(&w, "stacked_widget")->indexOf(widget<QWidget>(&w, "page_dashboard")), 0);
    auto* title = widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_dashboard_title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("System Configuration"));
    QCOMPARE(title->styleSheet(), QStringLiteral("font-size: 28px; font-weight: bold; color: #1A237E;"));
    auto* subtitle =
        widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_dashboard_subtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->text(), QStringLiteral("Brinmoor University | Automated Formatting & Content Analysis Engine"));
    QCOMPARE(subtitle->styleSheet(), QStringLiteral("color: #F57F17; font-size: 16px; margin-bottom: 20px;"));
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->layout()->contentsMargins(), QMargins(40, 40, 40, 40));

    auto* splitter = widget<QWidget>(&w, "page_dashboard")->findChild<QSplitter*>();
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->handleWidth(), 15);
    QCOMPARE(splitter->count(), 2);
    const QStringList box_titles{QStringLiteral("Grading Criteria"), QStringLiteral("Assignment Submission Queue")};
    for (int i = 0; i < 2; ++i) {
        auto* box = qobject_cast<QGroupBox*>(splitter->widget(i));
        QVERIFY(box);
        QCOMPARE(box->title(), box_titles.at(i));
        QCOMPARE(box->layout()->contentsMargins(), QMargins(20, 30, 20, 20));
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(box->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 15.0);
        QCOMPARE(shadow->color(), QColor(0, 0, 0, 30));
    }

    QCOMPARE(widget<QLineEdit>(&w, "txt_course_code")->placeholderText(), QStringLiteral("e.g. CS11"));
    QCOMPARE(widget<QLineEdit>(&w, "txt_lecturer")->placeholderText(), QStringLiteral("e.g. Dr. M. Teskaro"));
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->placeholderText(), QStringLiteral("Enter keywords..."));
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->maximumHeight(), 100);
    QVERIFY(!widget<QTextEdit>(&w, "txt_rubric")->acceptRichText());

    auto* rules = widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_rules"));
    QVERIFY(rules);
    QCOMPARE(rules->textFormat(), Qt::RichText);
    QCOMPARE(rules->height(), 100);
    QCOMPARE(rules->minimumHeight(), 100);
    QCOMPARE(rules->maximumHeight(), 100);
    QTextDocument rendered;
    rendered.setHtml(rules->text());
    QCOMPARE(rendered.toPlainText(), QStringLiteral("Strict Formatting Rules:\n\u2022 Font: Times New Roman\n"
                                                    "\u2022 Size: 12pt\n\u2022 Spacing: 1.5 lines"));
    QCOMPARE(rules->styleSheet(), QStringLiteral("color: #455a64; background: #e0f2f1; padding: 5px; "
                                                 "border-radius: 8px; border: 1px solid #b2dfdb;"));

    QCOMPARE(widget<QTableWidget>(&w, "file_table")->columnCount(), 2);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeaderItem(0)->text(), QStringLiteral("Student / File"));
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeaderItem(1)->text(), QStringLiteral("Type"));
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(!widget<QTableWidget>(&w, "file_table")->showGrid());
    QVERIFY(widget<QTableWidget>(&w, "file_table")->alternatingRowColors());
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);

    for (const QString& name : {QStringLiteral("btn_add"), QStringLiteral("btn_clear")}) {
        auto* button = widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->property("class").toString(), QStringLiteral("secondary-btn"));
    }
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_add"))->text(),
             QStringLiteral("+ Add Student Files"));
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_clear"))->text(),
             QStringLiteral("Clear List"));

    QVERIFY(widget<QProgressBar>(&w, "progress_bar")->isHidden());
    const QString bar_style = widget<QProgressBar>(&w, "progress_bar")->styleSheet();
    for (const char* part :
         {"height: 25px", "border-radius: 12px", "background-color: #eceff1", "border: 1px solid #cfd8dc",
          "text-align: center", "QProgressBar::chunk { background-color: #FFD700; border-radius: 12px; }"})
        QVERIFY2(bar_style.contains(QLatin1String(part)), part);

    QCOMPARE(widget<QPushButton>(&w, "btn_run")->text(), QStringLiteral("START GRADING PROCESS"));
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->property("class").toString(), QStringLiteral("action-btn"));
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->minimumHeight(), 50);
    QVERIFY(widget<QPushButton>(&w, "btn_run")->isEnabled());
}

void TestDashboardPage::bold_labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("course") << QStringLiteral("Course Code:");
    QTest::addRow("lecturer") << QStringLiteral("Lecturer Name:");
    QTest::addRow("rubric") << QStringLiteral("Content Rubric Keywords:");
}

void TestDashboardPage::bold_labels()
{
    QFETCH(QString, text);
    int found = 0;
    for (QLabel* label : widget<QWidget>(window_.get(), "page_dashboard")->findChildren<QLabel*>()) {
        QTextDocument rendered;
        rendered.setHtml(label->text());
        if (rendered.toPlainText() != text)
            continue;
        ++found;
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY2(label->text().contains(QLatin1String("<b>")), qPrintable(label->text()));
    }
    QCOMPARE(found, 1);
}

void TestDashboardPage::queue_additions_data()
{
    // Each answer is one use of "+ Add Student Files"; paths within an answer are split at '\n'.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("students");
    QTest::addColumn<QStringList>("types");

    QTest::addRow("several in one go") << QStringList{QStringLiteral("/c/s1.docx\n/c/s2.pdf\n/c/s3.docx")}
                                       << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.pdf"),
                                                      QStringLiteral("/c/s3.docx")}
                                       << QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}
                                       << QStringList{QStringLiteral(".docx"), QStringLiteral(".pdf"),
                                                      QStringLiteral(".docx")};
    QTest::addRow("same file in two additions")
        << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s1.docx\n/c/s2.docx")}
        << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.docx")}
        << QStringList{QStringLiteral("s1"), QStringLiteral("s2")}
        << QStringList{QStringLiteral(".docx"), QStringLiteral(".docx")};
    QTest::addRow("same file twice in one addition")
        << QStringList{QStringLiteral("/c/s1.docx\n/c/s1.docx")} << QStringList{QStringLiteral("/c/s1.docx")}
        << QStringList{QStringLiteral("s1")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("same name in two folders is two files")
        << QStringList{QStringLiteral("/a/s1.docx\n/b/s1.docx")}
        << QStringList{QStringLiteral("/a/s1.docx"), QStringLiteral("/b/s1.docx")}
        << QStringList{QStringLiteral("s1"), QStringLiteral("s1")}
        << QStringList{QStringLiteral(".docx"), QStringLiteral(".docx")};
    QTest::addRow("last dot starts the extension")
        << QStringList{QStringLiteral("/c/ABC123.final.docx")} << QStringList{QStringLiteral("/c/ABC123.final.docx")}
        << QStringList{QStringLiteral("ABC123.final")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("extension as written")
        << QStringList{QStringLiteral("/c/Essay.PDF")} << QStringList{QStringLiteral("/c/Essay.PDF")}
        << QStringList{QStringLiteral("Essay")} << QStringList{QStringLiteral(".PDF")};
    QTest::addRow("other extension is queued")
        << QStringList{QStringLiteral("/c/notes.txt")} << QStringList{QStringLiteral("/c/notes.txt")}
        << QStringList{QStringLiteral("notes")} << QStringList{QStringLiteral(".txt")};
    QTest::addRow("leading dot is no extension")
        << QStringList{QStringLiteral("/c/.docx")} << QStringList{QStringLiteral("/c/.docx")}
        << QStringList{QStringLiteral(".docx")} << QStringList{QString()};
    QTest::addRow("markup in a name is text")
        << QStringList{QStringLiteral("/c/<b>s9&amp;.docx")} << QStringList{QStringLiteral("/c/<b>s9&amp;.docx")}
        << QStringList{QStringLiteral("<b>s9&amp;")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("cancel changes nothing")
        << QStringList{QStringLiteral("/c/s1.docx"), QString()} << QStringList{QStringLiteral("/c/s1.docx")}
        << QStringList{QStringLiteral("s1")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("cancel on an empty queue")
        << QStringList{QString()} << QStringList() << QStringList() << QStringList();
}

void TestDashboardPage::queue_additions()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, students);
    QFETCH(QStringList, types);
    MainWindow& w = *window_;
    for (const QString& answer : answers) {
        FileDialogs::queue_answer(answer);
        QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    }
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), queue);
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 0), students);
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 1), types);
    QVERIFY(widget<GradingRun>(&w, "grading_run")->results().isEmpty());
}

void TestDashboardPage::buttons_run_their_actions()
{
    MainWindow& w = *window_;
    MessageCapture capture;
    FileDialogs::queue_answer(QStringLiteral("/c/s1.docx\n/c/s2.pdf"));
    QTest::mouseClick(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_add")),
                      Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 2);
    QTest::mouseClick(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_clear")),
                      Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);
    QVERIFY(widget<DashboardPage>(&w, "page_dashboard")->queued_files().isEmpty());
    // Start on an empty queue reaches the run's first check.
    QTest::mouseClick(widget<QPushButton>(&w, "btn_run"), Qt::LeftButton);
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("No Files"));
}

void TestDashboardPage::clear_empties_queue_only()
{
    MainWindow& w = *window_;
    FileDialogs::queue_answer(QStringLiteral("/c/s1.docx\n/c/s2.pdf"));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    GradingResult result;
    result.grade = 50;
    result.course_code = QStringLiteral("CS11");
    widget<GradingRun>(&w, "grading_run")->add_result(QStringLiteral("old.txt"), result, QStringLiteral("/c/old.txt"));

    QTest::mouseClick(widget<QPushButton>(&w, "btn_clear"), Qt::LeftButton);
    QVERIFY(widget<DashboardPage>(&w, "page_dashboard")->queued_files().isEmpty());
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);
    QCOMPARE(widget<QTableWidget>(&w, "results_table")->rowCount(), 1);
    QCOMPARE(widget<GradingRun>(&w, "grading_run")->results().size(), 1);

    // The queue starts again from nothing: a path cleared away can be added anew.
    FileDialogs::queue_answer(QStringLiteral("/c/s2.pdf"));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), QStringList{QStringLiteral("/c/s2.pdf")});
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 0), QStringList{QStringLiteral("s2")});
}

QTEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
