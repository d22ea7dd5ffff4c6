#include "app/main_window.h"

#include "app/class_summary_dialog.h"
#include "app/evidence_dialog.h"
#include "app/export_actions.h"
#include "app/grading_run.h"
#include "app/review_actions.h"
#include "app/scheme_dialog.h"
#include "app/similarity_run.h"
#include "app/unsaved_results_file.h"
#include "batch/return_pack.h"
#include "pages/dashboard_page.h"
#include "pages/graded_assessments_page.h"
#include "pages/results_page.h"
#include "paths/path_manager.h"
#include "reports/grade_sheet.h"
#include "storage/database_manager.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int LOGO_SIZE = 140;

const QString WINDOW_TITLE = QStringLiteral("Brinmoor University Grading System");

// Clicked rather than called, so a key runs exactly what the button runs, and only when the
// lecturer could click it.
void click_if_usable(const QWidget* page, const QString& name)
{
    auto* button = page->findChild<QPushButton*>(name);
    if (button && button->isVisible() && button->isEnabled())
        button->click();
}

// The logo cut to a circle with a gold ring, or a null pixmap when the image cannot be read.
QPixmap round_logo(const QString& path)
{
    const QPixmap source(path);
    if (source.isNull())
        return QPixmap();
    const QPixmap scaled =
        source.scaled(LOGO_SIZE, LOGO_SIZE, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap round(LOGO_SIZE, LOGO_SIZE);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, LOGO_SIZE, LOGO_SIZE);
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, scaled);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(StyleConfig::ACCENT), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(3, 3, 134, 134);
    return round;
}

// The sidebar's logo: as large as it was drawn where the sidebar has the height, smaller (down to
// nothing) on a short screen, so that the page buttons stay in the window.
class SidebarLogo : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QPixmap logo = pixmap(Qt::ReturnByValue);
        if (logo.isNull() || (logo.width() <= width() && logo.height() <= height())) {
            QLabel::paintEvent(event);
            return;
        }
        const QSize shown = logo.size().scaled(size(), Qt::KeepAspectRatio);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), logo);
    }
};

// The pages, as large as the page shown needs: a page left behind never widens the window's
// scrolling area for the one in view.
class PageStack : public QStackedWidget
{
public:
    explicit PageStack(QWidget* parent)
        : QStackedWidget(parent)
    {
        connect(this, &QStackedWidget::currentChanged, this, &QWidget::updateGeometry);
    }

    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(); }
};

// Whether two schemes give every file the same marks, whatever their names and their keywords (the
// keyword box's, which the lecturer changes freely between runs).
bool marks_alike(MarkingScheme a, MarkingScheme b)
{
    a.name.clear();
    b.name.clear();
    a.content.keywords.clear();
    b.content.keywords.clear();
    return a == b;
}

// "Essay 1 of CS101"; the unnamed assessment is the course's own: "CS101".
QString assessment_name(const QString& course_code, const QString& assessment)
{
    return assessment.isEmpty() ? course_code : assessment + QStringLiteral(" of ") + course_code;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// "“A”", "“A” and “B”", "“A”, “B” and “C”".
QString quoted_list(const QStringList& items)
{
    QStringList quoted_items;
    for (const QString& item : items)
        quoted_items.append(quoted(item));
    if (quoted_items.size() < 2)
        return quoted_items.join(QString());
    const QString last = quoted_items.takeLast();
    return quoted_items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

MainWindow::MainWindow(int run_pause_ms, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(WINDOW_TITLE);
    resize(1200, 800);
    setStyleSheet(app_style_sheet());

    const QString logo = PathManager::get_asset_path(QStringLiteral("logo.png"));
    if (QFile::exists(logo))
        setWindowIcon(QIcon(logo));

    run_ = new GradingRun(run_pause_ms, this);
    run_->setObjectName(QStringLiteral("grading_run"));
    reader_ = new BackgroundQueue(this);
    reader_->setObjectName(QStringLiteral("window_reader"));
    // After the run, which it outlives: the run's marking threads hand it each file's text, and its
    // fingerprints are kept with the file's result.
    similarity_ = new RunSimilarity(this);
    similarity_->setObjectName(QStringLiteral("run_similarity"));
    run_->set_read_text([similarity = similarity_](int row, const QString& text) { similarity->take_text(row, text); });
    run_->set_fingerprints([similarity = similarity_](int row) { return similarity->fingerprints_of(row); });
    setup_ui();
    setup_shortcuts();

    // Opening the database may upgrade it, or wait for another program's lock: it is done on the
    // run's saving thread, so the window answers meanwhile and a run started before it is done marks
    // at once, its saves queued behind the opening. Marking still works without the store; the
    // lecturer is told once, and results then not stored are reported at the run's end.
    page_dashboard->set_database_ready(false);
    run_->open_database([this](const GradingRun::DatabaseOpened& opened) {
        page_dashboard->set_database_ready(true);
        if (opened.newer)
            show_message(this, QStringLiteral("Newer results database"), opened.error, QStringLiteral("error"));
        else if (!opened.error.isEmpty())
            show_message(this, QStringLiteral("Database Error"),
                         QStringLiteral("Results cannot be stored: ") + opened.error, QStringLiteral("error"));
    });
}

MainWindow::~MainWindow()
{
    // Nothing it reads is shown any more.
    reader_->drop_waiting();
    delete reader_;
    // While the pages still exist: what the run delivers as it stops still reaches the results page.
    run_->stop();
}

void MainWindow::setup_ui()
{
    auto* central = new QWidget(this);
    auto* main_layout = new QHBoxLayout(central);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* sidebar = new QFrame(central);
    sidebar->setObjectName(QStringLiteral("Sidebar"));
    sidebar->setFixedWidth(280);
    auto* shadow = new QGraphicsDropShadowEffect(sidebar);
    shadow->setBlurRadius(20);
    shadow->setColor(QColor(0, 0, 0, 80));
    sidebar->setGraphicsEffect(shadow);

    auto* side_layout = new QVBoxLayout(sidebar);
    side_layout->setContentsMargins(0, 30, 0, 20);

    auto* lbl_logo = new SidebarLogo(sidebar);
    lbl_logo->setObjectName(QStringLiteral("lbl_logo"));
    lbl_logo->setAlignment(Qt::AlignCenter);
    const QString logo_path = PathManager::get_asset_path(QStringLiteral("logo.png"));
    const QPixmap logo = QFile::exists(logo_path) ? round_logo(logo_path) : QPixmap();
    if (!logo.isNull()) {
        lbl_logo->setPixmap(logo);
        lbl_logo->setAccessibleName(QStringLiteral("Brinmoor University logo"));
    } else {
        lbl_logo->setText(QStringLiteral("BRINMOOR\nUNIVERSITY"));
        lbl_logo->setStyleSheet(QStringLiteral("color: white; font-weight: 900; font-size: 24px; padding: 20px;"));
    }
    side_layout->addWidget(lbl_logo, 0, Qt::AlignCenter);

    auto* lbl_system = new QLabel(QStringLiteral("GRADING SYSTEM"), sidebar);
    lbl_system->setObjectName(QStringLiteral("LogoLabel"));
    lbl_system->setAlignment(Qt::AlignCenter);
    side_layout->addWidget(lbl_system);
    // Room that a short screen takes back before anything else.
    side_layout->addSpacerItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Preferred));

    btn_nav_dash = create_nav_btn(QStringLiteral("  Dashboard"), 0, sidebar);
    btn_nav_dash->setObjectName(QStringLiteral("btn_nav_dash"));
    btn_nav_results = create_nav_btn(QStringLiteral("  Assessment Results"), 1, sidebar);
    btn_nav_results->setObjectName(QStringLiteral("btn_nav_results"));
    btn_nav_graded = create_nav_btn(QStringLiteral("  Graded Assessments"), 2, sidebar);
    btn_nav_graded->setObjectName(QStringLiteral("btn_nav_graded"));
    side_layout->addWidget(btn_nav_dash);
    side_layout->addWidget(btn_nav_results);
    side_layout->addWidget(btn_nav_graded);
    side_layout->addStretch();

    auto* lbl_version = new QLabel(QStringLiteral("Brinmoor Sys v5.2"), sidebar);
    lbl_version->setObjectName(QStringLiteral("lbl_version"));
    lbl_version->setAlignment(Qt::AlignCenter);
    lbl_version->setStyleSheet(QStringLiteral("color: #C5CAE9; padding: 10px; font-size: 11px; text-align: center;"));
    side_layout->addWidget(lbl_version);

    stacked_widget = new PageStack(central);
    stacked_widget->setObjectName(QStringLiteral("stacked_widget"));
    page_dashboard = new DashboardPage(intake_, stacked_widget);
    page_results = new ResultsPage(stacked_widget);
    page_graded = new GradedAssessmentsPage(stacked_widget);
    page_dashboard->setObjectName(QStringLiteral("page_dashboard"));
    page_results->setObjectName(QStringLiteral("page_results"));
    page_graded->setObjectName(QStringLiteral("page_graded"));
    stacked_widget->addWidget(page_dashboard);
    stacked_widget->addWidget(page_results);
    stacked_widget->addWidget(page_graded);

    // A page that needs more room than the screen gives scrolls, rather than making the window
    // larger than a laptop's screen.
    auto* scroll_pages = new QScrollArea(central);
    scroll_pages->setObjectName(QStringLiteral("scroll_pages"));
    scroll_pages->setFrameShape(QFrame::NoFrame);
    scroll_pages->setWidgetResizable(true);
    // Tab goes from the pages' last field to the sidebar; the area follows the focus as it moves.
    scroll_pages->setFocusPolicy(Qt::NoFocus);
    scroll_pages->setWidget(stacked_widget);

    main_layout->addWidget(sidebar);
    main_layout->addWidget(scroll_pages);
    sidebar->raise();  // its shadow falls over the pages
    setCentralWidget(central);

    btn_nav_dash->setChecked(true);
    stacked_widget->setCurrentIndex(0);

    connect(page_dashboard, &DashboardPage::start_requested, this, &MainWindow::start_grading);
    connect(page_dashboard, &DashboardPage::edit_scheme_requested, this, &MainWindow::edit_scheme);
    connect(run_, &GradingRun::progress, this, [this](int percent) {
        // Each result is recorded before the progress that follows it, so the results count the files done.
        const int total = run_->total_files();
        page_dashboard->set_progress(percent, run_->results().size(), total);
    });
    connect(run_, &GradingRun::result_added, this, [this](int index, const QString&, const GradingResult&) {
        add_result_row(index);
        update_title();
    });
    connect(stacked_widget, &QStackedWidget::currentChanged, this, &MainWindow::update_title);
    connect(run_, &GradingRun::finished, this, &MainWindow::grading_finished);

    // The exports take the results as the database keeps them, the lecturer's review included, and
    // with the assessment's workflow on only the released ones unless asked for the others.
    // While receipts are written, no other receipt is started into the same folder at once.
    const ExportBusy receipts_busy = [this](bool busy) { page_results->set_receipts_busy(busy); };
    connect(page_results, &ResultsPage::receipt_requested, this, [this, receipts_busy](int row) {
        save_single_receipt(this, run_->results(), row, page_dashboard->lecturer(), run_->workflow(), receipts_busy);
    });
    connect(page_results, &ResultsPage::batch_receipts_requested, this, [this, receipts_busy] {
        batch_export_receipts(this, run_->results(), page_dashboard->lecturer(), run_->workflow(), receipts_busy);
    });
    connect(page_results, &ResultsPage::export_csv_requested, this, [this] {
        export_csv(this, run_->results(), run_->workflow(),
                   [this](bool busy) { page_results->set_grade_sheet_busy(busy); });
    });
    connect(page_results, &ResultsPage::evidence_requested, this, &MainWindow::show_row_evidence);
    review_ = new ReviewActions(this, run_, page_results);
    review_->setObjectName(QStringLiteral("review_actions"));
    // A review stored from either page is shown by the other.
    connect(review_, &ReviewActions::review_stored, page_graded, &GradedAssessmentsPage::show_stored_review);
    connect(page_graded, &GradedAssessmentsPage::review_stored, this,
            [this](const QString& course, const QString& assessment, const MarkedSubmission& marked) {
                run_->adopt_review(course, assessment, marked.input.student, marked.review);
            });
    connect(page_results, &ResultsPage::use_file_requested, this, [this](int row) { run_->use_file(row); });
    connect(run_, &GradingRun::counting_changed, this, [this](const QString& student) {
        const MarkedBatch& results = run_->results();
        for (int row = 0; row < results.size(); ++row) {
            if (results.at(row).input.student == student)
                page_results->mark_several_files(row, run_->has_other_files(row), run_->counts(row));
        }
    });
    connect(page_results, &ResultsPage::class_summary_requested, this, &MainWindow::show_run_summary);
    connect(similarity_, &RunSimilarity::checked, this, [this] {
        const QHash<int, QString> partners = similarity_->partners_by_row();
        for (int row = 0; row < run_->results().size(); ++row)
            page_results->mark_similar(row, partners.value(row));
    });
    connect(page_results, &ResultsPage::lms_export_requested, this, [this] {
        export_for_lms(this, run_->results(), first_lms(run_->results()), page_dashboard->lecturer(), run_->workflow(),
                       [this](bool busy) { page_results->set_lms_export_busy(busy); });
    });
    connect(page_graded, &GradedAssessmentsPage::results_opened, this, &MainWindow::show_stored_results);
}

void MainWindow::queue_paths(const QStringList& paths)
{
    btn_nav_dash->click();
    page_dashboard->add_paths(paths);
}

QPushButton* MainWindow::create_nav_btn(const QString& text, int index, QWidget* sidebar)
{
    auto* button = themed_button(text, QString(), ButtonLook::Nav, sidebar);
    button->setAccessibleName(text.trimmed());  // the leading spaces are only for the look
    button->setCheckable(true);
    button->setAutoExclusive(true);
    connect(button, &QPushButton::clicked, this, [this, index] { switch_page(index); });
    return button;
}

void MainWindow::setup_shortcuts()
{
    const auto add = [this](const char* name, const QList<QKeySequence>& keys, auto&& on_trigger) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, on_trigger);
        addAction(action);
    };
    // The queue and Start are on the dashboard: go there first, so the lecturer sees what happens.
    add("act_add_files", {QKeySequence::Open}, [this] {
        btn_nav_dash->click();
        click_if_usable(page_dashboard, QStringLiteral("btn_add"));
    });
    add("act_start", {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, [this] {
        btn_nav_dash->click();
        click_if_usable(page_dashboard, QStringLiteral("btn_run"));
    });
    add("act_page_dashboard", {QKeySequence(Qt::CTRL | Qt::Key_1)}, [this] { btn_nav_dash->click(); });
    add("act_page_results", {QKeySequence(Qt::CTRL | Qt::Key_2)}, [this] { btn_nav_results->click(); });
    add("act_page_graded", {QKeySequence(Qt::CTRL | Qt::Key_3)}, [this] { btn_nav_graded->click(); });
    // The exports belong to the results in view; elsewhere the keys do nothing.
    add("act_export_csv", {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] {
        if (stacked_widget->currentWidget() == page_results)
            click_if_usable(page_results, QStringLiteral("btn_csv"));
    });
    add("act_all_receipts", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, [this] {
        if (stacked_widget->currentWidget() == page_results)
            click_if_usable(page_results, QStringLiteral("btn_batch"));
    });
}

void MainWindow::switch_page(int index)
{
    stacked_widget->setCurrentIndex(index);
    if (index == 2)
        page_graded->refresh_course_list();
}

void MainWindow::update_title()
{
    const bool results_shown = stacked_widget->currentWidget() == page_results && !run_->results().isEmpty();
    const GradingResult* first = results_shown ? &run_->results().constFirst().result : nullptr;
    QString shown = first ? first->course_code : QString();
    if (first && !first->assessment.isEmpty())
        shown += QStringLiteral(" \u00b7 ") + first->assessment;
    setWindowTitle(shown.isEmpty() ? WINDOW_TITLE : WINDOW_TITLE + QStringLiteral(" \u2014 ") + shown);
}

void MainWindow::start_grading(const QVector<SubmissionInput>& queue, const QString& course_code,
                               const QString& assessment, const MarkingScheme& scheme)
{
    if (run_->is_running())
        return;
    // Before the marking threads hand over the new run's texts.
    similarity_->clear();
    if (!run_->start(queue, scheme, course_code, assessment))
        return;
    page_dashboard->set_running(true, queue.size());
    page_results->clear_results();
    update_title();
}

void MainWindow::add_result_row(int index)
{
    const MarkedSubmission& marked = run_->results().at(index);
    const int row = page_results->append_result_row();
    page_results->fill_result_row(row, marked.input.display, marked.result);
    page_results->show_review(row, marked);
}

void MainWindow::grading_finished()
{
    page_dashboard->set_running(false);
    if (run_->stopped())
        return;
    // The run has saved its assessment: the list offers it from now on.
    page_dashboard->refresh_assessments();

    btn_nav_results->click();
    page_results->set_lms_export(lms_export_label(first_lms(run_->results())));
    page_results->show_export_buttons();
    // Off the GUI thread; the rows in a pair are marked once it is done.
    similarity_->check(run_->results());
    report_run_end(this, *run_);
}

void MainWindow::edit_scheme()
{
    const MarkingScheme before = page_dashboard->scheme();
    SchemeDialog dialog(before, this);
    if (!dialog.ask())
        return;
    const MarkingScheme after = dialog.scheme();
    page_dashboard->set_scheme(after);
    const QString course = page_dashboard->course_code();
    const QString assessment = page_dashboard->assessment();
    const int asked = ++schemes_asked_;
    if (course.isEmpty() || marks_alike(before, after))
        return;
    // How many stored results another scheme marked, read off the GUI thread; the answer counts
    // only while the lecturer is still on that assessment and scheme.
    struct MarkedBy {
        int results = 0;  // stored, not by `after` as the next run stores it
        QStringList schemes;
        bool read = false;
    };
    const QString run_sha = scheme_sha256(page_dashboard->scheme());
    reader_->post(
        [course, assessment, run_sha] {
            MarkedBy marked_by;
            try {
                for (const StoredResult& stored :
                     DatabaseManager::get_results(course, assessment, DatabaseManager::WINDOW_BUSY_TIMEOUT_MS)) {
                    if (stored.scheme_sha256 == run_sha)
                        continue;
                    ++marked_by.results;
                    if (!stored.scheme_name.isEmpty() && !marked_by.schemes.contains(stored.scheme_name))
                        marked_by.schemes.append(stored.scheme_name);
                }
                marked_by.read = true;
            } catch (const DatabaseError&) {
                // Nothing to ask about that can be told: saves report a failing database themselves.
            }
            return marked_by;
        },
        [this, asked, course, assessment, after](const MarkedBy& marked_by) {
            if (asked != schemes_asked_ || !marked_by.read || marked_by.results == 0 ||
                page_dashboard->course_code() != course || page_dashboard->assessment() != assessment ||
                !marks_alike(page_dashboard->scheme(), after))
                return;
            ask_to_mark_again(course, assessment, page_dashboard->scheme(), marked_by.results, marked_by.schemes);
        });
}

void MainWindow::ask_to_mark_again(const QString& course_code, const QString& assessment, const MarkingScheme& scheme,
                                   int results, const QStringList& marked_by)
{
    const QString name = assessment_name(course_code, assessment);
    QString text = name + QStringLiteral(" has ") + QString::number(results) +
                   (results == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
    if (!marked_by.isEmpty())
        text += QStringLiteral(" marked by ") + quoted_list(marked_by);
    text += QStringLiteral(". Mark the files again by ") + quoted(scheme.name) +
            QStringLiteral("?\n\nLater: the files marked from now on are marked by ") + quoted(scheme.name) +
            QStringLiteral("; the stored results keep the scheme they were marked by.");
    const QString again = QStringLiteral("Mark Again");
    if (ask_choice(this, QStringLiteral("Marking Scheme Changed"), text, {again, QStringLiteral("Later")},
                   QStringLiteral("warning")) == again)
        mark_again(name, scheme);
}

void MainWindow::mark_again(const QString& assessment_name, const MarkingScheme& scheme)
{
    auto* start = page_dashboard->findChild<QPushButton*>(QStringLiteral("btn_run"));
    if (!page_dashboard->queue().isEmpty() && start->isEnabled()) {
        page_dashboard->request_start();
        return;
    }
    const QString replaced = QStringLiteral(": each student's result is then replaced by one marked by ") +
                             quoted(scheme.name) + QLatin1Char('.');
    QString text;
    if (page_dashboard->queue().isEmpty())
        text = QStringLiteral("Add the class's files for ") + assessment_name + QStringLiteral(" and press Start");
    else if (run_->is_running())
        text = QStringLiteral("Press Start once the run under way has ended");
    else
        text = QStringLiteral("Press Start once the files being added are queued");
    show_message(this, QStringLiteral("Mark Again"), text + replaced);
}

void MainWindow::show_row_evidence(int row)
{
    review_->show_evidence(row);
}

void MainWindow::show_run_summary()
{
    const MarkedBatch& results = run_->results();
    show_class_summary(this, results, results.isEmpty() ? QString() : results.constFirst().result.course_code,
                       run_->workflow(), similarity_);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (run_->is_running() && !run_->stopped()) {
        const QString question = QStringLiteral("A grading run is in progress (") +
                                 QString::number(run_->results().size()) + QStringLiteral(" of ") +
                                 QString::number(run_->total_files()) + QStringLiteral(" marked). Stop it and close?");
        if (ask_choice(this, QStringLiteral("Close"), question, {QStringLiteral("Yes"), QStringLiteral("No")},
                       QStringLiteral("warning")) != QLatin1String("Yes")) {
            event->ignore();
            return;
        }
    }
    // What is already stored stays; the file being read is stopped, so closing never waits on it.
    run_->stop();
    // A save under way may yet be refused: the window closes once it is done, and asks if so.
    if (run_->saving()) {
        event->ignore();
        if (!close_waits_) {
            close_waits_ = true;
            run_->when_saved([this] {
                close_waits_ = false;
                close();
            });
        }
        return;
    }
    if (!ask_about_unsaved_results()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::ask_about_unsaved_results()
{
    if (!run_->has_unsaved())
        return true;
    const MarkedBatch unsaved = run_->unsaved_results();
    QString text = unsaved.size() == 1
                       ? QStringLiteral("The result of ") + unsaved.constFirst().input.student +
                             QStringLiteral(" is not stored in the database")
                       : QString::number(unsaved.size()) + QStringLiteral(" results are not stored in the database (") +
                             run_->unsaved_names() + QLatin1Char(')');
    const QString reason = run_->unsaved_reason();
    text += (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) +
            QStringLiteral(".\n\nTry to store them again, save them to a file, or close without them?");
    const QString retry = QStringLiteral("Retry");
    const QString to_file = QStringLiteral("Save results to a file");
    const QString discard = QStringLiteral("Discard");
    const QString answer = ask_choice(this, QStringLiteral("Unsaved Results"), text,
                                      {retry, to_file, discard, QStringLiteral("Cancel")}, QStringLiteral("warning"));
    if (answer == retry) {
        // Closed once stored; asked again if they are refused again.
        run_->retry_unsaved([this] { close(); });
        return false;
    }
    if (answer == to_file) {
        const QString path =
            FileDialogs::get_save_file_name(this, QStringLiteral("Save Unsaved Results"),
                                            QStringLiteral("unsaved-results.csv"), QStringLiteral("CSV Files (*.csv)"));
        if (path.isEmpty())
            return false;
        try {
            save_unsaved_results(path, unsaved);
        } catch (const GradeSheetError& error) {
            show_message(this, QStringLiteral("Error"), error.text, QStringLiteral("error"));
            return false;
        }
        run_->discard_unsaved();
        return true;
    }
    if (answer == discard) {
        run_->discard_unsaved();
        return true;
    }
    return false;
}

void MainWindow::show_stored_results(const MarkedBatch& results, bool workflow)
{
    if (run_->is_running()) {
        show_message(this, QStringLiteral("Open Results"),
                     QStringLiteral("A grading run is in progress, and the results page shows its results. Open the "
                                    "stored results once it has finished."),
                     QStringLiteral("warning"));
        return;
    }
    // As at the start and the end of a run: the rows come through the run's result_added.
    page_results->clear_results();
    similarity_->clear();
    run_->show_stored(results, workflow);
    similarity_->check_stored(run_->results());
    page_results->set_lms_export(lms_export_label(first_lms(run_->results())));
    page_results->show_export_buttons();
    btn_nav_results->click();
}
