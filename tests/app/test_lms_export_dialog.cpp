/*
 * Drives the LMS export from end to end: a scripted user clicks and types in the dialog, the pack
 * is written, and the result is read back with the importer checks. A test prepares input files in
 * a temporary directory, creates an ExportDialogDriver with the steps to perform, then starts the
 * export, usually through export_pack, which waits for its callback. The driver and the
 * MessageCapture must exist before the export starts, because the dialog and the closing message
 * appear while it runs. Answers for file dialogs are queued in shared static state that the driver
 * clears when it goes. The last two tests hold the write at a WriteGate to look at the moment in
 * the middle of it.
 */
#include "app/lms_export_dialog.h"
#include "app/widget_lookup.h"
#include "lms/importer_checker.h"
#include "lms/packed.h"
#include "lms/zip_fixture.h"
#include "paths/path_manager.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/write_gate.h"
#include "ui/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing pack file
// shows up in the caller's checks on the content.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and took every byte. The QFile closes when the function returns, so
// the data is flushed before the dialog is asked to read it.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds a marked submission whose origin comes from parsing a real-looking entry name, so the ids
// in the name are the ones the pack has to find in the worksheet or gradebook.
Packed marked(const QString& entry, int grade)
{
    Packed m;
    const std::optional<SubmissionOrigin> moodle = parse_moodle_entry(entry);
    // The Moodle form is tried first and Canvas is the fallback. The Canvas result is dereferenced
    // unchecked, so an entry passed here must parse as one of the two.
    m.origin = moodle ? *moodle : *parse_canvas_entry(entry);
    m.result.grade = grade;
    m.result.feedback = QStringLiteral("Good & <clear>");
    m.result.course_code = QStringLiteral("CS1");
    return m;
}

// The numbers 1234567 and 1234568 are the participants of WORKSHEET; change them together. The
// marks 75 and 62 differ so that swapped rows would be noticed, and the ü takes a name outside
// ASCII through the export.
std::vector<Packed> moodle_class()
{
    return {marked(QStringLiteral("Anna M\u00fcller_1234567_assignsubmission_file/essay.docx"), 75),
            marked(QStringLiteral("Jean Luc ONeil_1234568_assignsubmission_file/report.pdf"), 62)};
}

// The ids 4321 and 4323 are rows of GRADEBOOK. The second entry has the extra LATE part between
// name and id, so both shapes of a Canvas name are covered.
std::vector<Packed> canvas_class()
{
    return {marked(QStringLiteral("smithjohn_4321_98765_Essay 1.docx"), 81),
            marked(QStringLiteral("obrien12pat_LATE_4323_98767_x.docx"), 47)};
}

const QByteArray WORKSHEET = "\xEF\xBB\xBFIdentifier,\"Full name\",Status,Grade,\"Maximum Grade\",\"Last modified "
                             "(grade)\",\"Feedback comments\"\n"
                             "\"Participant 1234567\",\"Anna M\xC3\xBCller\",Submitted,,100.00,-,\n"
                             "\"Participant 1234568\",\"Jean Luc ONeil\",Submitted,,100.00,-,\"<p>Old</p>\"\n";

// Two assignment columns with different points possible, 100 for id 5678 and 10 for id 777, so the
// choice of column decides whether the marks fit. Current Score is there as a column that must not
// be offered.
const QByteArray GRADEBOOK = "Student,ID,SIS Login ID,Section,Essay 1 (5678),Quiz (777),Current Score\n"
                             "    Points Possible,,,,100,10,(read only)\n"
                             "\"Smith, John\",4321,jsmith,A,,7,70\n"
                             "\"O'Brien, Pat\",4323,pobrien,A,,8,80\n";

// The origin is filled in by hand and carries no user id, so the student can be matched to the
// grades export by name only. The name also sits inside the download prefix, between the " - "
// separators.
Packed brightspace_student(const QString& name, int grade)
{
    Packed m;
    m.origin.kind = LmsKind::Brightspace;
    m.origin.name = name;
    m.origin.download_prefix = QStringLiteral("840137-90210 - ") + name + QStringLiteral(" - Mar 4, 2024 11:59 PM");
    m.origin.original_name = QStringLiteral("essay.docx");
    m.origin.entry_name = m.origin.download_prefix + QStringLiteral("/essay.docx");
    m.result.grade = grade;
    m.result.feedback = QStringLiteral("Good & <clear>");
    m.result.course_code = QStringLiteral("CS1");
    return m;
}

// The username is the key here: it goes into user_id and into the download prefix, and must equal
// a Username cell of BLACKBOARD_DOWNLOAD for the grade to land. The file name follows the prefix
// after an underscore, where the Brightspace entry has a slash.
Packed blackboard_student(const QString& username, const QString& name, int grade)
{
    Packed m;
    m.origin.kind = LmsKind::Blackboard;
    m.origin.user_id = username;
    m.origin.name = name;
    m.origin.download_prefix = QStringLiteral("Essay 1_") + username + QStringLiteral("_attempt_2024-03-04-23-59-00");
    m.origin.original_name = QStringLiteral("essay.docx");
    m.origin.entry_name = m.origin.download_prefix + QStringLiteral("_essay.docx");
    m.result.grade = grade;
    m.result.feedback = QStringLiteral("Good & <clear>");
    m.result.course_code = QStringLiteral("CS1");
    return m;
}

// The ids carry a leading # and one has leading zeros; the test expects #00246 to be read back as
// 00246. Mary-Kate Olsen has no submission in the test, so her row shows what happens to a student
// without a mark.
const QByteArray BRIGHTSPACE_EXPORT = "OrgDefinedId,Username,Last Name,First Name,Email,Essay 1 Points Grade <Numeric "
                                      "MaxPoints:100>,Quiz 1 Points Grade,End-of-Line Indicator\n"
                                      "#00246,#jcache,Cache,Johnny,jc@uni.edu,,5,#\n"
                                      "#20067931,#mkolsen,Olsen,Mary-Kate,mk@uni.edu,,6,#\n";

// One grade column, whose heading ends in the column id after the bar. John's cell holds the text
// "Needs Grading" instead of a number and Kim's is empty, so a mark has to replace either. Kim's
// username is an e-mail address, which later ends up in a file name.
const QByteArray BLACKBOARD_DOWNLOAD =
    "\xEF\xBB\xBF\"Last Name\",\"First Name\",\"Username\",\"Essay 1 [Total Pts: 100 Score] |3229258\",\"Grading "
    "Notes\",\"Notes Format\",\"Feedback to Learner\",\"Feedback Format\"\n"
    "\"Smith\",\"John\",\"j_smith\",\"Needs Grading\",\"\",\"\",\"\",\"\"\n"
    "\"Lee\",\"Kim\",\"k.lee@uni.nl\",\"\",\"\",\"\",\"\",\"\"\n";

// run_lms_export, waited for to the end of its write: whether the pack was written.
bool export_pack(LmsKind kind, const MarkedBatch& batch, const QString& lecturer)
{
    // The callback writes to these two locals by reference, so the function has to stay in its
    // wait until the callback has run.
    bool finished = false;
    bool written = false;
    // When run_lms_export itself returns false, as after Cancel, the function gives up at once
    // instead of waiting for a callback.
    if (!run_lms_export(nullptr, kind, batch, lecturer, false, [&](bool ok) {
            finished = true;
            written = ok;
        }))
        return false;
    // qWaitFor keeps the event loop running while it polls, so events for this thread are still
    // delivered. It gives up after 60 seconds, and then the result is false whatever `written`
    // holds.
    return QTest::qWaitFor([&finished] { return finished; }, 60000) && written;
}

// The dialog as run_lms_export shows it, handed to `fill` and closed with whatever it pressed.
class ExportDialogDriver
{
public:
    // The callback captures `this` to count, and takes over `fill` by move. `fill` runs while
    // run_lms_export is still inside its dialog, so it has to end with a button that closes it, or
    // the export never returns to the test.
    explicit ExportDialogDriver(std::function<void(LmsExportDialog*)> fill)
        : observer_([this, fill = std::move(fill)](LmsExportDialog* dialog) {
            dialog->show();  // laid out as the lecturer sees it
            ++shown;
            fill(dialog);
        })
    {
    }
    // Drops answers that were queued but not used, for example after a check failed halfway, so
    // that they do not reach the file dialog of the next test.
    ~ExportDialogDriver() { FileDialogs::clear_answers(); }
    // Not copyable because the observer's callback holds the address of this object; a copy would
    // count into the original.
    ExportDialogDriver(const ExportDialogDriver&) = delete;
    ExportDialogDriver& operator=(const ExportDialogDriver&) = delete;
    // How often a dialog appeared. Checks made inside `fill` mean nothing if it never ran, so
    // tests compare this with 1. It is declared before observer_ so that it is initialised before
    // the callback can touch it and outlives the observer.
    int shown = 0;

private:
    DialogObserver<LmsExportDialog> observer_;
};

// Clicks the centre of the widget, which is right for push buttons. Check boxes are clicked at an
// explicit point near their left edge instead.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// Sends one key event per character, so the edit emits textEdited as it does for a person. setText
// would skip that signal.
void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Every wrapped line has its room: no hint or message is cut, whatever part is shown.
void verify_nothing_squeezed(const LmsExportDialog* d)
{
    // Compares the height a label got with the height its text needs at its present width. A
    // failed check returns from this helper only, but the test is recorded as failed all the same.
    for (const QLabel* label : d->findChildren<QLabel*>()) {
        // Labels that are hidden may not have been laid out at their final width, so only visible
        // ones are measured.
        if (label->isVisible() && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
    }
}

}  // namespace

// The export dialog filled by clicking and typing, and the whole export behind the results page's
// button: dialog, pack, message.
class TestLmsExportDialog : public QObject
{
    Q_OBJECT

private slots:
    // The asset directory is set through a static call and so is shared by the whole process. Qt
    // Test runs this once before the first test, and points it at an empty temporary directory.
    void initTestCase() { PathManager::set_asset_dir(assets_.path()); }
    // Runs after the last test, while assets_ still exists, so the setting never names a directory
    // that has been removed.
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }
    void moodle_export_data();
    void moodle_export();
    void moodle_maximum_and_not_marked_data();
    void moodle_maximum_and_not_marked();
    void canvas_gradebook_column_data();
    void canvas_gradebook_column();
    void canvas_minimal_by_typing();
    void refusals_data();
    void refusals();
    void cancel_writes_nothing();
    void pack_failure_is_reported();
    void gradebook_that_is_a_pipe();
    void brightspace_export();
    void blackboard_export_data();
    void blackboard_export();
    void pack_written_off_the_window_thread();
    void window_closed_mid_write();

private:
    // Belongs to the test object, so the directory lasts for the whole run and is deleted with it.
    QTemporaryDir assets_;
};

// The first row gives the dialog no worksheet, so the pack has to make its own; the second fills
// in a downloaded one and adds feedback comments.
void TestLmsExportDialog::moodle_export_data()
{
    QTest::addColumn<bool>("worksheet");
    QTest::addColumn<bool>("feedback");
    QTest::addRow("minimal worksheet, no feedback") << false << false;
    QTest::addRow("downloaded worksheet, feedback") << true << true;
}

// Runs the export for Moodle, then checks the message and reads the two pack files back with
// moodle_import and moodle_feedback_match, so the files are judged by what an importer would
// accept and not by their bytes.
void TestLmsExportDialog::moodle_export()
{
    QFETCH(bool, worksheet);
    QFETCH(bool, feedback);
    const QTemporaryDir dir;
    const QString downloaded = dir.filePath(QStringLiteral("Grades-CS1.csv"));
    // Written in both rows, also where it is not chosen, so that the check at the end can show it
    // unchanged.
    QVERIFY(write(downloaded, WORKSHEET));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));

    // The lambda captures the test's locals by reference, which holds because the driver is
    // declared after them. A failing QVERIFY or QCOMPARE in it returns from the lambda only: the
    // steps after it are skipped while the export goes on.
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Export for Moodle"));
        QVERIFY(!d->findChild<QComboBox*>(QStringLiteral("cmb_assignment")));
        if (worksheet) {
            // The answer has to be queued before the click, because the button asks for the file
            // during the click itself; the next two lines already check the outcome.
            FileDialogs::queue_answer(downloaded);
            click(widget<QPushButton>(d, "btn_worksheet"));
            QCOMPARE(FileDialogs::last_request().filter, QStringLiteral("CSV Files (*.csv)"));
            QCOMPARE(widget<QLineEdit>(d, "txt_worksheet")->text(), downloaded);
        }
        // The click is aimed at the indicator on the left. A box stretched by the layout can have
        // a centre beyond its label, where a click does not toggle it.
        if (feedback)
            QTest::mouseClick(widget<QCheckBox>(d, "chk_feedback"), Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(widget<QCheckBox>(d, "chk_feedback")->isChecked(), feedback);
        verify_nothing_squeezed(d);
        FileDialogs::queue_answer(folder);
        click(widget<QPushButton>(d, "btn_folder"));
        click(widget<QPushButton>(d, "btn_export"));
        QVERIFY(!widget<QLabel>(d, "lbl_error")->isVisible());
    });
    MessageCapture messages;
    // Returns after the callback, so the message and the files can be checked straight away
    // without further waiting.
    QVERIFY(export_pack(LmsKind::Moodle, batch_of(moodle_class()), QStringLiteral("Dr A")));
    QCOMPARE(driver.shown, 1);

    QCOMPARE(messages.messages.size(), 1);
    const MessageCapture::Message& message = messages.messages.first();
    QCOMPARE(message.title, QStringLiteral("Export Complete"));
    QCOMPARE(message.type, QStringLiteral("info"));
    // The expected start ends in a newline after the second file name, which fixes both the order
    // of the list and the full name of its last file here.
    QVERIFY2(message.text.startsWith(QStringLiteral("Written to ") + folder +
                                     QStringLiteral(":\n\u2022 moodle-grades.csv\n\u2022 feedback-files.zip\n")),
             qPrintable(message.text));
    // Only a worksheet Moodle did not write needs the override box.
    QCOMPARE(message.text.contains(QLatin1String("is ticked when uploading it")), !worksheet);

    // The importer finds a row by the bare number, without the word Participant. Grades are
    // expected with two decimals, so the mark 75 is read back as "75.00".
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), QStringLiteral("75.00"));
    QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.grade), QStringLiteral("62.00"));
    // The comment the student reads is why marks were lost in plain sentences, not the result's own
    // note ("Good & <clear>" here).
    if (feedback)
        QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.feedback),
                 QStringLiteral("Your essay meets every requirement the marking checks."));
    else if (worksheet)
        QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.feedback), QStringLiteral("<p>Old</p>"));
    else
        QCOMPARE(sheet.feedback, -1);
    // The lecturer's download is input only: the filled copy goes to the output folder under its
    // own name.
    QCOMPARE(read(downloaded), WORKSHEET);

    // One feedback file for each of the two students. Each entry name must lead back to one of the
    // listed participants, and its content must begin with the PDF signature.
    const ZipContent zip = read_zip(QDir(folder).filePath(QStringLiteral("feedback-files.zip")));
    QCOMPARE(zip.names.size(), 2);
    const QSet<QString> participants{QStringLiteral("1234567"), QStringLiteral("1234568")};
    for (int i = 0; i < zip.names.size(); ++i) {
        const auto match = moodle_feedback_match(zip.names.at(i), participants, 5);
        QVERIFY2(match.has_value(), qPrintable(zip.names.at(i)));
        QVERIFY(zip.contents.at(i).startsWith("%PDF-"));
    }
}

// An empty `anna` doubles as the sign that the export must fail. For a row that succeeds with no
// grade for her, the test would need a separate column.
void TestLmsExportDialog::moodle_maximum_and_not_marked_data()
{
    QTest::addColumn<QString>("maximum");  // the worksheet's Maximum Grade
    QTest::addColumn<bool>("scale");       // the box ticked
    QTest::addColumn<bool>("jean_marked");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");  // in the message
    QTest::addColumn<QString>("anna");  // her Grade cell as the pack writes it; empty: no pack
    QTest::addColumn<QString>("jean");
    // With a maximum of 50 each mark is written as mark x 50 / 100, so 75 becomes 37.50 and 62
    // becomes 31.00.
    QTest::addRow("out of 50, scaled") << "50.00" << true << true << "Export Complete"
                                       << "The marks are scaled to the assignment's maximum grade 50.00"
                                       << "37.50"
                                       << "31.00";
    // Same worksheet with the box left unticked: the export refuses instead of writing 75 into a
    // column that ends at 50.
    QTest::addRow("out of 50, not scaled")
        << "50.00" << false << true << "Export Failed"
        << "The assignment's maximum grade in Moodle is 50.00, not 100: the marks are out of 100. Set the maximum "
           "grade to 100 in Moodle and download the worksheet again, or scale the marks to the column's "
           "maximum.\nNothing was written."
        << ""
        << "";
    // Anna's mark is still written while Jean's cell stays empty. The text covers the end of the
    // file list, the upload advice and the reason, so it also fixes their order in the message.
    QTest::addRow("Jean's file not marked")
        << "100.00" << false << false << "Export Complete"
        << "\u2022 not-marked.txt\n\nOn the assignment's grading page in Moodle, upload moodle-grades.csv with "
           "\u201CUpload grading worksheet\u201D and feedback-files.zip with \u201CUpload multiple feedback files in a "
           "zip\u201D.\n\nNot marked, so no grade was sent:\n\u2022 Participant 1234568 (Jean Luc ONeil), "
           "\u201Creport.pdf\u201D: The PDF file is password-protected\n\n1 file could not be marked"
        << "75.00"
        << "";
}

// The worksheet's maximum and the files not marked, as the lecturer meets them: the box to tick,
// the refusal, the list in the message, and the pack.
void TestLmsExportDialog::moodle_maximum_and_not_marked()
{
    QFETCH(QString, maximum);
    QFETCH(bool, scale);
    QFETCH(bool, jean_marked);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, anna);
    QFETCH(QString, jean);
    const QTemporaryDir dir;
    const QString downloaded = dir.filePath(QStringLiteral("Grades-CS1.csv"));
    // replace works in place, so it is applied to a copy and WORKSHEET stays as it is for the
    // other tests. Both student rows get the new maximum; for 100.00 the text does not change.
    QVERIFY(write(downloaded, QByteArray(WORKSHEET).replace("100.00", maximum.toUtf8())));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    std::vector<Packed> students = moodle_class();
    if (!jean_marked) {
        // The grade of 62 from moodle_class is left in the result on purpose of the check: the
        // outcome has to keep it out of the worksheet, since a leftover number is no mark.
        students[1].result.outcome = GradingResult::Outcome::NotMarked;
        // The feedback has an "Error: " prefix and the breakdown entry has not. The expected
        // message shows the reason without the prefix.
        students[1].result.feedback = QStringLiteral("Error: The PDF file is password-protected");
        students[1].result.breakdown = {BreakdownEntry::failure(QStringLiteral("The PDF file is password-protected"))};
    }
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        FileDialogs::queue_answer(downloaded);
        click(widget<QPushButton>(d, "btn_worksheet"));
        auto* box = widget<QCheckBox>(d, "chk_scale");
        // The box is there once a worksheet is chosen, also when the maximum is 100, and starts
        // unticked: marks are scaled only if the lecturer asks.
        QVERIFY(box->isVisible());
        QVERIFY(!box->isChecked());
        if (scale)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(box->isChecked(), scale);
        verify_nothing_squeezed(d);
        FileDialogs::queue_answer(folder);
        click(widget<QPushButton>(d, "btn_folder"));
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    // Success is expected exactly when the row gives a grade for Anna.
    QCOMPARE(export_pack(LmsKind::Moodle, batch_of(students), QStringLiteral("Dr A")), !anna.isEmpty());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().title, title);
    QVERIFY2(messages.messages.first().text.contains(text), qPrintable(messages.messages.first().text));
    if (anna.isEmpty()) {
        // Hidden entries are listed too, so a temporary file with a leading dot would also fail
        // the check.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        return;
    }
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), anna);
    QCOMPARE(sheet.cell(QStringLiteral("1234568"), sheet.grade), jean);
    // The list of files not marked is written only when there is something to list, so both its
    // presence and its absence are checked.
    QCOMPARE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("not-marked.txt"))), !jean_marked);
}

// `downs` is the number of presses of the Down key that lead to the column, and `id` is the column
// the importer then reads. Refused rows have 0.0 as marks, which the test never looks at.
void TestLmsExportDialog::canvas_gradebook_column_data()
{
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("scale");
    QTest::addColumn<QString>("refusal");  // empty: written
    QTest::addColumn<double>("smith");
    QTest::addColumn<double>("obrien");
    QTest::addRow("first column") << 0 << "5678" << false << "" << 81.0 << 47.0;
    // The column is worth 100, so scaling gives 81 x 100 / 100 = 81 and the ticked box must change
    // nothing.
    QTest::addRow("first column, scaling asked but not needed") << 0 << "5678" << true << "" << 81.0 << 47.0;
    // The quiz is worth 10 points: refused out of 100, or each mark written as mark x 10 / 100.
    QTest::addRow("next column, picked with the arrow key, worth 10")
        << 1 << "777" << false
        << "The assignment's points possible in Canvas are 10, not 100: the marks are out of 100. Set the "
           "assignment's points to 100 in Canvas and export the gradebook again, or scale the marks to the column's "
           "maximum.\nNothing was written."
        << 0.0 << 0.0;
    // The arithmetic here is 81 x 10 / 100 = 8.1 and 47 x 10 / 100 = 4.7, so the decimals must
    // survive in the file.
    QTest::addRow("next column, scaled to its 10 points") << 1 << "777" << true << "" << 8.1 << 4.7;
}

// Picks a gradebook and a column, then reads the written file by the id of that column. A wrong
// selection in the dialog therefore shows up as missing or wrong marks, not just as a wrong label.
void TestLmsExportDialog::canvas_gradebook_column()
{
    QFETCH(int, downs);
    QFETCH(QString, id);
    QFETCH(bool, scale);
    QFETCH(QString, refusal);
    QFETCH(double, smith);
    QFETCH(double, obrien);
    const QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("gradebook.csv"));
    QVERIFY(write(exported, GRADEBOOK));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));

    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Export for Canvas"));
        auto* name = widget<QLineEdit>(d, "txt_assignment_name");
        QVERIFY(name->isVisible());  // no gradebook yet: name and id
        FileDialogs::queue_answer(exported);
        click(widget<QPushButton>(d, "btn_gradebook"));
        auto* columns = widget<QComboBox>(d, "cmb_assignment");
        QVERIFY(columns->isVisible());
        // Choosing a gradebook replaces the typed name by the list of columns; only one of the two
        // ways is on show at a time.
        QVERIFY(!name->isVisible());
        QStringList items;
        for (int i = 0; i < columns->count(); ++i)
            items.append(columns->itemText(i));
        // Offered are the headings that end in an id in brackets, in file order. Section and
        // Current Score have none and stay out.
        QCOMPARE(items, (QStringList{QStringLiteral("Essay 1 (5678)"), QStringLiteral("Quiz (777)")}));
        verify_nothing_squeezed(d);
        // A Down key on the closed combo box moves the selection by one item, so 0 presses keep
        // the first column and 1 press reaches the quiz.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(columns, Qt::Key_Down);
        auto* scale_box = widget<QCheckBox>(d, "chk_scale");
        QVERIFY(scale_box->isVisible());
        QVERIFY(!scale_box->isChecked());
        if (scale)
            QTest::mouseClick(scale_box, Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(scale_box->isChecked(), scale);
        // The folder is typed here instead of picked through the button, which covers the other
        // way of giving it.
        type(widget<QLineEdit>(d, "txt_folder"), folder);
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    QCOMPARE(export_pack(LmsKind::Canvas, batch_of(canvas_class()), QStringLiteral("Dr A")), refusal.isEmpty());
    QCOMPARE(messages.messages.size(), 1);
    if (!refusal.isEmpty()) {
        QCOMPARE(messages.messages.first().title, QStringLiteral("Export Failed"));
        QCOMPARE(messages.messages.first().text, refusal);
        // A refusal for the points must come before the first file is created, hidden ones
        // included.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        return;
    }
    QVERIFY2(messages.messages.first().text.contains(QLatin1String("under the name of the file the student submitted")),
             qPrintable(messages.messages.first().text));
    // The message may mention scaling only if it changed the marks. The row that ticks the box for
    // a column of 100 points has smith at 81.0 and so expects no mention.
    QCOMPARE(messages.messages.first().text.contains(QLatin1String("The marks are scaled")), smith != 81.0);

    const CanvasImport grades = canvas_import(read(QDir(folder).filePath(QStringLiteral("canvas-grades.csv"))), id);
    QCOMPARE(grades.error, QString());
    // QCOMPARE compares doubles with a small tolerance, so 8.1 parsed from text need not match to
    // the last bit. A student missing from the file would not give the expected mark either.
    QCOMPARE(grades.grades.value(QStringLiteral("4321")), smith);
    QCOMPARE(grades.grades.value(QStringLiteral("4323")), obrien);
    const ZipContent zip = read_zip(QDir(folder).filePath(QStringLiteral("reupload.zip")));
    // A re-uploaded file keeps the whole prefix of the submission, the LATE part included, and
    // only the student's file name is replaced: smithjohn_4321_98765_Essay 1.docx becomes
    // smithjohn_4321_98765_receipt.pdf.
    QCOMPARE(zip.names, (QStringList{QStringLiteral("smithjohn_4321_98765_receipt.pdf"),
                                     QStringLiteral("obrien12pat_LATE_4323_98767_receipt.pdf")}));
    for (const QString& entry : zip.names) {
        // The last number before the file name is what ties the upload to the submission, so it
        // has to be read back as one of the two attachment numbers of canvas_class.
        const auto match = canvas_reupload_match(entry, {});
        QVERIFY(match.has_value());
        QVERIFY(match->attachment == QLatin1String("98765") || match->attachment == QLatin1String("98767"));
    }
}

// Without a gradebook the column heading is put together from the typed name and id, and the
// students come from the batch alone.
void TestLmsExportDialog::canvas_minimal_by_typing()
{
    const QTemporaryDir dir;
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        type(widget<QLineEdit>(d, "txt_assignment_name"), QStringLiteral("Essay 1"));
        type(widget<QLineEdit>(d, "txt_assignment_id"), QStringLiteral("5678"));
        FileDialogs::queue_answer(dir.path());
        click(widget<QPushButton>(d, "btn_folder"));
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    QVERIFY(export_pack(LmsKind::Canvas, batch_of(canvas_class()), QStringLiteral("Dr A")));
    const QByteArray file = read(QDir(dir.path()).filePath(QStringLiteral("canvas-grades.csv")));
    // "Essay 1" and "5678" must join to "Essay 1 (5678)". The check also fixes that this file
    // starts without a byte order mark and ends its lines with CR LF.
    QVERIFY2(file.startsWith("Student,ID,Section,Essay 1 (5678)\r\n"), file.constData());
    const CanvasImport grades = canvas_import(file, QStringLiteral("5678"));
    QCOMPARE(grades.error, QString());
    QCOMPARE(grades.grades.size(), 2);
}

// Each row leaves one thing wrong and gives the exact text that lbl_error must show. Fields left
// empty are not touched in the dialog.
void TestLmsExportDialog::refusals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("worksheet");     // typed
    QTest::addColumn<QByteArray>("gradebook");  // chosen, when not empty
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("folder");  // typed; "@" is the test's folder
    QTest::addColumn<QString>("error");
    // The kinds are passed as int, which a data column takes without registering the enum as a
    // meta type; the test casts them back.
    const int moodle = int(LmsKind::Moodle);
    const int canvas = int(LmsKind::Canvas);
    QTest::addRow("no folder") << moodle << "" << QByteArray() << ""
                               << ""
                               << ""
                               << "Choose the folder to write the files into.";
    QTest::addRow("folder that does not exist") << moodle << "" << QByteArray() << ""
                                                << ""
                                                << "/nonexistent/out"
                                                << "The folder \u201C/nonexistent/out\u201D does not exist.";
    QTest::addRow("worksheet that does not exist")
        << moodle << "/nonexistent/Grades.csv" << QByteArray() << ""
        << ""
        << "@"
        << "The worksheet \u201C/nonexistent/Grades.csv\u201D does not exist.";
    // The @ is the test's own directory, an existing path that is not a file. It also stands in
    // the expected error, since the message quotes the path.
    QTest::addRow("worksheet that is a folder") << moodle << "@" << QByteArray() << ""
                                                << ""
                                                << "@"
                                                << "The worksheet \u201C@\u201D is a folder, not a file.";
    QTest::addRow("worksheet that is a pipe")
        << moodle << "@/pipe.csv" << QByteArray() << ""
        << ""
        << "@"
        << "The worksheet \u201C@/pipe.csv\u201D is not a regular file (a pipe, a device or a socket).";
    // The id is valid and the name is missing, so the complaint can only be about the name; the
    // next row turns this round.
    QTest::addRow("Canvas without a name")
        << canvas << "" << QByteArray() << ""
        << "5678"
        << "@"
        << "Enter the assignment's name as Canvas shows it, or choose a gradebook export.";
    QTest::addRow("Canvas id not a number")
        << canvas << "" << QByteArray() << "Essay 1"
        << "56a8"
        << "@"
        << "Enter the assignment's id: the number at the end of its web address in Canvas.";
    // Current Score is a grade-like column without an id, so it must not count as an assignment.
    QTest::addRow("gradebook without assignment columns")
        << canvas << "" << QByteArray("Student,ID,Section,Current Score\n") << ""
        << ""
        << "@"
        << "The gradebook \u201Cchosen.csv\u201D has no assignment column (such as \u201CEssay 1 (12345)\u201D)";
    // A file of the wrong kind is named by its file name alone, whereas the messages about a
    // missing file or a pipe quote the full path.
    QTest::addRow("a Moodle worksheet as the gradebook")
        << canvas << "" << WORKSHEET << ""
        << ""
        << "@"
        << "\u201Cchosen.csv\u201D is not a Canvas gradebook export: its first columns are not \u201CStudent\u201D and "
           "\u201CID\u201D";
}

// Export stays in the dialog and says what is missing; Cancel then leaves without writing.
void TestLmsExportDialog::refusals()
{
    QFETCH(int, kind);
    QFETCH(QString, worksheet);
    QFETCH(QByteArray, gradebook);
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    const QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.csv"));
    if (!gradebook.isEmpty())
        QVERIFY(write(chosen, gradebook));
    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    // Opening a pipe for reading blocks until something opens it for writing, which nothing does
    // here. Code that tried would hang the test. The pipe is made for every row, though only one
    // row refers to it.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);  // never to be opened for reading
    // The data rows are built before this test's directory exists, so they carry @ and the path is
    // put in here. The folder column is compared with @ further down.
    worksheet.replace(QLatin1Char('@'), dir.path());
    error.replace(QLatin1Char('@'), dir.path());
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        if (!worksheet.isEmpty())
            type(widget<QLineEdit>(d, "txt_worksheet"), worksheet);
        if (!gradebook.isEmpty()) {
            FileDialogs::queue_answer(chosen);
            click(widget<QPushButton>(d, "btn_gradebook"));
        }
        if (!name.isEmpty())
            type(widget<QLineEdit>(d, "txt_assignment_name"), name);
        if (!id.isEmpty())
            type(widget<QLineEdit>(d, "txt_assignment_id"), id);
        if (!folder.isEmpty())
            type(widget<QLineEdit>(d, "txt_folder"), folder == QLatin1String("@") ? dir.path() : folder);
        click(widget<QPushButton>(d, "btn_export"));
        auto* label = widget<QLabel>(d, "lbl_error");
        QCOMPARE(label->text(), error);
        QVERIFY(label->isVisible());
        verify_nothing_squeezed(d);
        QVERIFY(d->isVisible());
        // A dialog's result starts as Rejected, so this shows that Export did not accept it before
        // Cancel is pressed.
        QCOMPARE(d->result(), int(QDialog::Rejected));
        // The dialog is still open after a refusal and has to be closed for run_lms_export to
        // return.
        click(widget<QPushButton>(d, "btn_cancel"));
        QVERIFY(!d->isVisible());
    });
    MessageCapture messages;
    const std::vector<Packed> marked = kind == int(LmsKind::Moodle) ? moodle_class() : canvas_class();
    QVERIFY(!export_pack(LmsKind(kind), batch_of(marked), QStringLiteral("Dr A")));
    QCOMPARE(driver.shown, 1);
    // A refusal is told in the dialog's own label, so no separate message may follow.
    QCOMPARE(messages.messages.size(), 0);
    // QDir::System makes the listing include pipes. The two files the test made itself are then
    // taken out, which does nothing if a row never created chosen.csv, and whatever remains was
    // written by the export.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("chosen.csv"));
    left.removeAll(QStringLiteral("pipe.csv"));
    QCOMPARE(left, QStringList());
}

void TestLmsExportDialog::cancel_writes_nothing()
{
    const QTemporaryDir dir;
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        // A valid folder is filled in first, so that Cancel and not a missing folder is what stops
        // the export.
        type(widget<QLineEdit>(d, "txt_folder"), dir.path());
        click(widget<QPushButton>(d, "btn_cancel"));
    });
    MessageCapture messages;
    QVERIFY(!export_pack(LmsKind::Moodle, batch_of(moodle_class()), QStringLiteral("Dr A")));
    QCOMPARE(messages.messages.size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A worksheet that lacks a marked student: the reason in an error message, and no files.
void TestLmsExportDialog::pack_failure_is_reported()
{
    const QTemporaryDir dir;
    const QString downloaded = dir.filePath(QStringLiteral("Grades.csv"));
    QByteArray one = WORKSHEET;
    // Cuts the worksheet just before Jean's row, leaving the heading and Anna's row as a
    // well-formed file.
    one.truncate(one.indexOf("\"Participant 1234568\""));
    QVERIFY(write(downloaded, one));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        FileDialogs::queue_answer(downloaded);
        click(widget<QPushButton>(d, "btn_worksheet"));
        FileDialogs::queue_answer(folder);
        click(widget<QPushButton>(d, "btn_folder"));
        // No Cancel follows: this input passes the dialog's checks, so Export closes it and the
        // failure arrives as a message.
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    QVERIFY(!export_pack(LmsKind::Moodle, batch_of(moodle_class()), QStringLiteral("Dr A")));
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().title, QStringLiteral("Export Failed"));
    QCOMPARE(messages.messages.first().type, QStringLiteral("error"));
    QCOMPARE(messages.messages.first().text,
             QStringLiteral("Participant 1234568 (Jean Luc ONeil) is not in the worksheet: was it downloaded from the "
                            "same assignment as the submissions?\nNothing was written."));
    // Anna is in the worksheet and could have been graded, but one student without a row stops the
    // whole pack.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A gradebook chosen that is a pipe: said at once, never read (the window would wait for ever).
void TestLmsExportDialog::gradebook_that_is_a_pipe()
{
    const QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("gradebook.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString expected = QStringLiteral("The gradebook \u201C") + pipe +
                             QStringLiteral("\u201D is not a regular file (a pipe, a device or a socket).");
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        // The path ends in .csv like an ordinary export, so the refusal has to come from the kind
        // of file and not from its name.
        FileDialogs::queue_answer(pipe);
        click(widget<QPushButton>(d, "btn_gradebook"));
        auto* label = widget<QLabel>(d, "lbl_error");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), expected);
        QCOMPARE(widget<QComboBox>(d, "cmb_assignment")->count(), 0);
        // With a valid folder the gradebook is the only thing wrong. Export must then repeat the
        // same error and not move on to ask for a name.
        type(widget<QLineEdit>(d, "txt_folder"), dir.path());
        click(widget<QPushButton>(d, "btn_export"));
        QCOMPARE(label->text(), expected);
        QVERIFY(d->isVisible());
        click(widget<QPushButton>(d, "btn_cancel"));
    });
    MessageCapture messages;
    QVERIFY(!export_pack(LmsKind::Canvas, batch_of(canvas_class()), QStringLiteral("Dr A")));
    QCOMPARE(messages.messages.size(), 0);
}

// Brightspace's dialog: the grades export is asked for before anything else, its grade items are
// offered, and the lecturer is told that an import publishes; names it cannot match stay out.
void TestLmsExportDialog::brightspace_export()
{
    const QTemporaryDir dir;
    const QString exported = QDir(dir.path()).filePath(QStringLiteral("CS1_GradesExport.csv"));
    QVERIFY(write(exported, BRIGHTSPACE_EXPORT));
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Export for Brightspace"));
        auto* publish = widget<QLabel>(d, "lbl_publish");
        QVERIFY(publish->isVisible());
        QVERIFY(publish->text().contains(QLatin1String("publishes the grades to the students at once")));
        QVERIFY(!widget<QLineEdit>(d, "txt_assignment_id")->isVisible());
        // The folder is given first, so the refusal that follows can only be about the missing
        // grades export.
        type(widget<QLineEdit>(d, "txt_folder"), folder);
        click(widget<QPushButton>(d, "btn_export"));
        auto* error = widget<QLabel>(d, "lbl_error");
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().startsWith(QLatin1String("Choose the course's grades export")),
                 qPrintable(error->text()));
        // The same dialog is used on after the refusal, so the second press of Export has to work
        // with what was filled in before and after it.
        FileDialogs::queue_answer(exported);
        click(widget<QPushButton>(d, "btn_gradebook"));
        auto* items = widget<QComboBox>(d, "cmb_assignment");
        QVERIFY(items->isVisible());
        // The two headings with "Points Grade" become items, cut down to the name before those
        // words: "Essay 1 Points Grade <Numeric MaxPoints:100>" is offered as "Essay 1". The first
        // one is selected from the start.
        QCOMPARE(items->count(), 2);
        QCOMPARE(items->itemText(0), QStringLiteral("Essay 1"));
        QCOMPARE(items->itemText(1), QStringLiteral("Quiz 1"));
        QCOMPARE(items->currentText(), QStringLiteral("Essay 1"));
        verify_nothing_squeezed(d);
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    // Johnny Cache matches the first and last name of a row; Pat Stranger matches none. The export
    // still succeeds and the message has to name Pat.
    QVERIFY(export_pack(LmsKind::Brightspace,
                        batch_of({brightspace_student(QStringLiteral("Johnny Cache"), 81),
                                  brightspace_student(QStringLiteral("Pat Stranger"), 47)}),
                        QStringLiteral("Dr A")));
    QCOMPARE(driver.shown, 1);
    QCOMPARE(messages.messages.size(), 1);
    const QString text = messages.messages.first().text;
    QVERIFY2(text.contains(QLatin1String("(enter their grades in Brightspace by hand): Pat Stranger.")),
             qPrintable(text));
    QVERIFY2(text.contains(brightspace::PUBLISH_WARNING), qPrintable(text));
    const BrightspaceImport import = brightspace_import(
        read(QDir(folder).filePath(QStringLiteral("brightspace-grades.csv"))), QStringLiteral("Essay 1"));
    QCOMPARE(import.error, QString());
    // The leading zeros of the id must be kept, and the mark is written as "81", without the
    // decimals of the Moodle worksheet.
    QCOMPARE(import.grades.value(QStringLiteral("00246")), QStringLiteral("81"));
    // Mary-Kate is in the export but was not marked, so she must have no grade. A default such as
    // 0 would fail here.
    QCOMPARE(import.grades.value(QStringLiteral("20067931")), QString());
    QCOMPARE(read(exported), BRIGHTSPACE_EXPORT);
    // A receipt is named by the student's id, so only the matched student gets one.
    QCOMPARE(read_zip(QDir(folder).filePath(QStringLiteral("brightspace-receipts.zip"))).names,
             QStringList{QStringLiteral("00246_receipt.pdf")});
}

// The first row fills in the file downloaded from Blackboard; the second has no file and relies on
// the typed column name and id.
void TestLmsExportDialog::blackboard_export_data()
{
    QTest::addColumn<bool>("download");
    QTest::addRow("single-column download with feedback") << true;
    QTest::addRow("minimal file by column name and id") << false;
}

// Blackboard's dialog: the Grade Center file's grade columns, or the column's name and id typed.
void TestLmsExportDialog::blackboard_export()
{
    QFETCH(bool, download);
    const QTemporaryDir dir;
    const QString downloaded = QDir(dir.path()).filePath(QStringLiteral("gc_CS1_column.csv"));
    QVERIFY(write(downloaded, BLACKBOARD_DOWNLOAD));
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Export for Blackboard"));
        // The label about publishing belongs to the Brightspace dialog; here it must not exist at
        // all, not merely be hidden.
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("lbl_publish")) == nullptr);
        if (download) {
            FileDialogs::queue_answer(downloaded);
            click(widget<QPushButton>(d, "btn_gradebook"));
            auto* columns = widget<QComboBox>(d, "cmb_assignment");
            QCOMPARE(columns->count(), 1);
            // The full heading is offered, points and id included, unlike the shortened names for
            // Brightspace.
            QCOMPARE(columns->itemText(0), QStringLiteral("Essay 1 [Total Pts: 100 Score] |3229258"));
        } else {
            type(widget<QLineEdit>(d, "txt_assignment_name"), QStringLiteral("Essay 1"));
            type(widget<QLineEdit>(d, "txt_assignment_id"), QStringLiteral("3229258"));
        }
        verify_nothing_squeezed(d);
        type(widget<QLineEdit>(d, "txt_folder"), dir.path());
        click(widget<QPushButton>(d, "btn_export"));
    });
    // Kim's mark is 0 to show that a zero is written as "0" and not taken for a missing grade.
    MarkedBatch batch = batch_of({blackboard_student(QStringLiteral("j_smith"), QStringLiteral("John Smith"), 81),
                                  blackboard_student(QStringLiteral("k.lee@uni.nl"), QStringLiteral("Kim Lee"), 0)});
    // Contains &, < and >, so the feedback cell can be checked for escaping: "Good & <clear>" has
    // to come back as "Good &amp; &lt;clear&gt;".
    batch[0].review.comment = QStringLiteral("Good & <clear>");
    MessageCapture messages;
    QVERIFY(export_pack(LmsKind::Blackboard, batch, QStringLiteral("Dr A")));
    // The grades are read by the column id, which is the same in both rows, so one set of checks
    // serves the downloaded and the minimal file.
    const BlackboardUpload upload = blackboard_upload(
        read(QDir(dir.path()).filePath(QStringLiteral("blackboard-grades.csv"))), QStringLiteral("3229258"));
    QCOMPARE(upload.error, QString());
    QVERIFY(upload.bom);
    QCOMPARE(upload.grades.value(QStringLiteral("j_smith")), QStringLiteral("81"));
    QCOMPARE(upload.grades.value(QStringLiteral("k.lee@uni.nl")), QStringLiteral("0"));
    // value(0) gives an empty message if none was captured, so a missing message fails the text
    // check instead of reading past the list.
    const QString text = messages.messages.value(0).text;
    if (download) {
        QVERIFY(upload.feedback.value(QStringLiteral("j_smith")).startsWith(QLatin1String("Good &amp; &lt;clear&gt;")));
        QCOMPARE(upload.feedback_format.value(QStringLiteral("j_smith")), QStringLiteral("SMART_TEXT"));
        QCOMPARE(read(downloaded), BLACKBOARD_DOWNLOAD);
    } else {
        // The minimal file carries no feedback, and the lecturer has to be told so in the message.
        QVERIFY2(text.contains(QLatin1String("Blackboard takes no feedback text from the file")), qPrintable(text));
    }
    // The username becomes part of the file name unchanged, with the dot and the @ of an e-mail
    // address kept.
    QCOMPARE(read_zip(QDir(dir.path()).filePath(QStringLiteral("blackboard-receipts.zip"))).names,
             (QStringList{QStringLiteral("j_smith_receipt.pdf"), QStringLiteral("k.lee@uni.nl_receipt.pdf")}));
}

// The pack is written on a thread other than the window's, and nothing is said until it is there.
void TestLmsExportDialog::pack_written_off_the_window_thread()
{
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        FileDialogs::queue_answer(folder);
        click(widget<QPushButton>(d, "btn_folder"));
        click(widget<QPushButton>(d, "btn_export"));
    });
    MessageCapture messages;
    // Made before the export starts, so the write cannot get past it; the writer stops at the gate
    // until open is called.
    WriteGate gate;
    bool finished = false;
    bool written = false;
    // export_pack cannot be used here: it waits for the callback, which cannot come while the gate
    // is shut. The test needs control back in the middle of the write.
    QVERIFY(
        run_lms_export(nullptr, LmsKind::Moodle, batch_of(moodle_class()), QStringLiteral("Dr A"), false, [&](bool ok) {
            finished = true;
            written = ok;
        }));
    // Polls while events are processed, until the writer has reached the gate. The checks that
    // follow are then made during the write and do not depend on timing.
    QTRY_VERIFY(gate.entered());
    QVERIFY(gate.writer() != QThread::currentThread());
    QVERIFY(messages.messages.isEmpty());
    // At this point the folder must still be empty, without even a hidden temporary file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    gate.open();
    // The wait keeps the event loop running so the callback can arrive. The message is checked
    // right after it without another wait, so it must have been given by then.
    QTRY_VERIFY(finished);
    QVERIFY(written);
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().title, QStringLiteral("Export Complete"));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
}

// The window closed while its pack is written: the pack is written whole, its outcome goes nowhere,
// and nothing temporary is left in the folder.
void TestLmsExportDialog::window_closed_mid_write()
{
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const ExportDialogDriver driver([&](LmsExportDialog* d) {
        FileDialogs::queue_answer(folder);
        click(widget<QPushButton>(d, "btn_folder"));
        click(widget<QPushButton>(d, "btn_export"));
    });
    // Held by a unique_ptr so the test can choose the moment the window is destroyed.
    auto window = std::make_unique<QWidget>();
    // Made before the window's writer, so deleted before it.
    auto* part = new QWidget(window.get());
    MessageCapture messages;
    bool finished = false;
    {
        // The inner block keeps the gate alive until the window is gone, because the handler
        // connected below refers to it.
        WriteGate gate;
        QVERIFY(run_lms_export(window.get(), LmsKind::Moodle, batch_of(moodle_class()), QStringLiteral("Dr A"), false,
                               [&finished](bool) { finished = true; }));
        // The write must already be under way before the window goes, or the test would show only
        // that an export was never begun.
        QTRY_VERIFY(gate.entered());
        // The write goes on only once the window is being deleted.
        QObject::connect(part, &QObject::destroyed, [&gate] { gate.open(); });
        // Deleting the window deletes its children in the order they were made, so `part` opens
        // the gate first. The pack is read right afterwards without a wait, so the deletion has to
        // last until the writer is done.
        window.reset();
    }
    // The callback must not run for a window that no longer exists, nor may a message appear.
    QVERIFY(!finished);
    QVERIFY(messages.messages.isEmpty());
    const MoodleImport sheet = moodle_import(read(QDir(folder).filePath(QStringLiteral("moodle-grades.csv"))));
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade), QStringLiteral("75.00"));
    // The filter lists only names with a leading dot, so the finished pack files do not count and
    // a leftover temporary file would.
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Creates the QApplication that widgets need and runs the private slots as tests. The moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLmsExportDialog)
#include "test_lms_export_dialog.moc"
