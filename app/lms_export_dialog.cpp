/*
 * Asks the lecturer how marks and receipts should go back to an LMS, then has the files written in
 * the background and reports the outcome. run_lms_export drives it: it makes the modal dialog,
 * gives it the batch's title and release counts, and once Export is accepted copies the options of
 * every LMS kind into one request for the window's writing thread. Inside the dialog, a path typed
 * or chosen fills a column picker, and the path last read is kept as the picker's "read_path"
 * property so that Export can tell whether the picker is out of date. The error label is shared
 * state too: a failed read leaves its text there, and the check before export reads it back.
 * Moodle has fields of its own and the other kinds share a second set, so code that touches either
 * must test the kind first.
 */
#include "app/lms_export_dialog.h"

#include "app/export_actions.h"
#include "batch/return_pack.h"
#include "lms/csv_table.h"
#include "lms/download_file.h"
#include "lms/lms_error.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Used both as the fixed width and as the width fit() works the height out for; the two must
// agree, or wrapped text would be measured for lines it does not have.
constexpr int DIALOG_WIDTH = 560;

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// Canvas's own reading of a column title: the id is the number in parentheses after a space.
const QRegularExpression TITLE_AND_ID(QStringLiteral("\\A(.*)\\s\\((\\d+)\\)\\z"),
                                      QRegularExpression::DotMatchesEverythingOption);

// Plain text, so that characters such as < in a label are shown and not read as markup. The word
// wrap makes the height depend on the width, which is why the dialog needs fit() after a hint's
// text changes.
QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: normal; color: #616161;"));
    return label;
}

// The object name is what findChild and style sheet selectors look a field up by, so changing one
// can break code that never mentions the member.
QLineEdit* line_edit(const char* name, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A path field with its "Choose…" button.
QHBoxLayout* chooser_row(QLineEdit* edit, QPushButton* choose)
{
    // Made without a parent: the layout it is added to takes it over. The edit's stretch of 1
    // gives it all the spare width, and the button keeps its own size.
    auto* row = new QHBoxLayout();
    row->addWidget(edit, 1);
    row->addWidget(choose);
    return row;
}

// The choice to scale marks to a maximum other than 100, with what it does; `column` names the LMS's.
QCheckBox* scale_box(QWidget* parent, QVBoxLayout* layout, const QString& column)
{
    // The box just records the choice; the options methods copy it into scale_to_maximum. By the
    // rule in the hint, a mark of 70 for a column with a maximum of 50 is written as 35.
    auto* box = new QCheckBox(QStringLiteral("Scale marks to the column's maximum"), parent);
    box->setObjectName(QStringLiteral("chk_scale"));
    layout->addWidget(box);
    layout->addWidget(hint(QStringLiteral("The marks are out of 100. When ") + column +
                               QStringLiteral(" is another number, the export is refused unless this is ticked: each "
                                              "mark is then written as mark \u00D7 maximum / 100, exactly."),
                           parent));
    return box;
}

}  // namespace

// Builds the fields of one kind: worksheet and feedback for Moodle, or grade file, column picker
// and typed name and id for the others; the scale box, folder, release box and buttons are common
// to all. With CustomizeWindowHint the window gets just the hints named here, so it has a title
// but no close button, and is left through Cancel, Export or the Escape key.
LmsExportDialog::LmsExportDialog(QWidget* parent, LmsKind kind)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , kind_(kind)
{
    const bool moodle = kind == LmsKind::Moodle;
    const QString title = QStringLiteral("Export for ") + lms_label(kind);
    setWindowTitle(title);
    setObjectName(QStringLiteral("lms_export_dialog"));
    // A fixed width, as the message dialog's: the wrapped hints then decide the height (fit()).
    setFixedWidth(DIALOG_WIDTH);

    auto* layout = new QVBoxLayout(this);
    // No margins here, so that the header reaches the window's edges; the body below sets its own.
    layout->setContentsMargins(0, 0, 0, 0);
    lbl_title = add_dialog_header(layout, this, title.toUpper(), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 10, 20, 20);
    QString intro;
    switch (kind) {
    case LmsKind::Moodle:
        intro = QStringLiteral("Writes moodle-grades.csv for \u201CUpload grading worksheet\u201D and "
                               "feedback-files.zip (the receipts) for \u201CUpload multiple feedback files in a "
                               "zip\u201D, both on the assignment's grading page in Moodle.");
        break;
    case LmsKind::Canvas:
        intro = QStringLiteral("Writes canvas-grades.csv for the gradebook's import and reupload.zip (the receipts) "
                               "for the assignment's \u201CRe-Upload Submissions\u201D in Canvas.");
        break;
    case LmsKind::Blackboard:
        intro = QStringLiteral("Writes blackboard-grades.csv (or .xls) for the Grade Center's Work Offline \u2192 "
                               "Upload, and blackboard-receipts.zip with each student's receipt as "
                               "{username}_receipt.pdf, to attach by hand: Blackboard has no known bulk upload of "
                               "feedback files.");
        break;
    // run_lms_export returns before it makes a dialog for None, so from there this text is met for
    // Brightspace alone.
    case LmsKind::Brightspace:
    case LmsKind::None:
        intro = QStringLiteral("Writes brightspace-grades.csv for Grades \u2192 Enter Grades \u2192 Import, and "
                               "brightspace-receipts.zip with each student's receipt as {OrgDefinedId}_receipt.pdf, to "
                               "attach by hand: Brightspace has no known bulk upload of feedback files.");
        break;
    }
    body_layout->addWidget(hint(intro, body));

    if (moodle) {
        auto* box = new QGroupBox(QStringLiteral("Grading worksheet"), body);
        auto* box_layout = new QVBoxLayout(box);
        txt_worksheet = line_edit("txt_worksheet", QStringLiteral("None: a minimal worksheet is written"), box);
        btn_worksheet =
            themed_button(QStringLiteral("Choose\u2026"), QStringLiteral("btn_worksheet"), ButtonLook::Secondary, box);
        box_layout->addLayout(chooser_row(txt_worksheet, btn_worksheet));
        box_layout->addWidget(hint(QStringLiteral("Optional: the file Moodle's \u201CDownload grading worksheet\u201D "
                                                  "gives, filled in as a copy. Without it, students already graded "
                                                  "in Moodle need the importer's override box ticked."),
                                   box));
        chk_feedback = new QCheckBox(QStringLiteral("Include feedback comments"), box);
        chk_feedback->setObjectName(QStringLiteral("chk_feedback"));
        box_layout->addWidget(chk_feedback);
        chk_scale = scale_box(box, box_layout, QStringLiteral("the worksheet's \u201CMaximum Grade\u201D"));
        body_layout->addWidget(box);
        connect(btn_worksheet, &QPushButton::clicked, this, &LmsExportDialog::choose_worksheet);
    } else {
        const bool canvas = kind == LmsKind::Canvas;
        const bool blackboard = kind == LmsKind::Blackboard;
        auto* box = new QGroupBox(canvas       ? QStringLiteral("Gradebook")
                                  : blackboard ? QStringLiteral("Grade Center file")
                                               : QStringLiteral("Grades export"),
                                  body);
        auto* box_layout = new QVBoxLayout(box);
        txt_gradebook = line_edit("txt_gradebook",
                                  canvas       ? QStringLiteral("None: a minimal gradebook file is written")
                                  : blackboard ? QStringLiteral("None: a minimal file is written for the column below")
                                               : QStringLiteral("Required: the course's grades export"),
                                  box);
        btn_gradebook =
            themed_button(QStringLiteral("Choose\u2026"), QStringLiteral("btn_gradebook"), ButtonLook::Secondary, box);
        box_layout->addLayout(chooser_row(txt_gradebook, btn_gradebook));
        box_layout->addWidget(
            hint(canvas ? QStringLiteral("Optional: the gradebook's CSV export from Canvas, filled in as a copy.")
                 : blackboard
                     ? QStringLiteral("Optional: the Grade Center's Work Offline download (comma .csv or tab .xls), "
                                      "filled in as a copy. Feedback text goes back only with a download of a single "
                                      "column with \u201CInclude comments for this Column\u201D.")
                     : QStringLiteral("Brightspace's download names the students only by name: they are matched to "
                                      "the export's first and last names (Grades \u2192 Enter Grades \u2192 Export, "
                                      "with OrgDefinedId and the names). Names it does not have, or has twice, are "
                                      "listed and left out."),
                 box));

        // This box and box_name_id_ are two ways to say which column the marks go to: picked from
        // a file's columns, or typed when there is no file. read_gradebook() shows one or the
        // other by whether a path is given.
        box_columns_ = new QWidget(box);
        auto* columns = new QHBoxLayout(box_columns_);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->addWidget(new QLabel(canvas       ? QStringLiteral("Assignment column")
                                      : blackboard ? QStringLiteral("Grade column")
                                                   : QStringLiteral("Grade item"),
                                      box_columns_));
        cmb_assignment = new QComboBox(box_columns_);
        cmb_assignment->setObjectName(QStringLiteral("cmb_assignment"));
        // A grade item the export has no column for is typed: the minimal file then makes it.
        cmb_assignment->setEditable(kind == LmsKind::Brightspace);
        columns->addWidget(cmb_assignment, 1);
        box_layout->addWidget(box_columns_);

        // Built for Brightspace as well, where it stays hidden, because propose_assignment()
        // writes to txt_assignment_name for every kind but Moodle.
        box_name_id_ = new QWidget(box);
        auto* name_id = new QVBoxLayout(box_name_id_);
        name_id->setContentsMargins(0, 0, 0, 0);
        auto* fields = new QHBoxLayout();
        txt_assignment_name =
            line_edit("txt_assignment_name",
                      blackboard ? QStringLiteral("Column name") : QStringLiteral("Assignment name"), box_name_id_);
        txt_assignment_id =
            line_edit("txt_assignment_id", blackboard ? QStringLiteral("Column id") : QStringLiteral("Assignment id"),
                      box_name_id_);
        fields->addWidget(txt_assignment_name, 2);
        fields->addWidget(txt_assignment_id, 1);
        name_id->addLayout(fields);
        name_id->addWidget(
            hint(blackboard ? QStringLiteral("The column's name as the Grade Center shows it, and its id: the number "
                                             "after \u201C|\u201D in the column's header in a Grade Center download. A "
                                             "wrong id makes Blackboard add a new text column instead.")
                            : QStringLiteral("The assignment's name as Canvas shows it, and its id: the number at the "
                                             "end of the assignment's web address."),
                 box_name_id_));
        box_layout->addWidget(box_name_id_);
        chk_scale = scale_box(box, box_layout,
                              canvas       ? QStringLiteral("the column's \u201CPoints Possible\u201D")
                              : blackboard ? QStringLiteral("the column's \u201CTotal Pts\u201D")
                                           : QStringLiteral("the item's \u201CMaxPoints\u201D"));
        // Brightspace cannot do without its export file, so name and id are never typed for it:
        // the box is hidden here and read_gradebook() keeps it hidden.
        if (kind == LmsKind::Brightspace) {
            lbl_publish = new QLabel(brightspace::PUBLISH_WARNING, box);
            lbl_publish->setObjectName(QStringLiteral("lbl_publish"));
            lbl_publish->setTextFormat(Qt::PlainText);
            lbl_publish->setWordWrap(true);
            lbl_publish->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(StyleConfig::WARNING));
            box_layout->addWidget(lbl_publish);
            box_name_id_->setVisible(false);
        }
        body_layout->addWidget(box);
        // Hidden until a path has been read; before that there are no columns to pick from.
        box_columns_->setVisible(false);
        connect(btn_gradebook, &QPushButton::clicked, this, &LmsExportDialog::choose_gradebook);
        // Only the lecturer's own choice: filling the picker changes its index too.
        connect(cmb_assignment, QOverload<int>::of(&QComboBox::activated), this, [this] {
            // The choice is kept with the path it was made in, so that proposed_column() brings it
            // back when the same file is read again, but not for another file that happens to have
            // a column of the same title.
            chosen_column_ = cmb_assignment->currentText();
            chosen_in_ = cmb_assignment->property("read_path").toString();
        });
        // Sent when the field is left or Enter is pressed in it, not at each key, so half-typed
        // paths are not opened. Setting the text from code does not send it, hence the direct call
        // in choose_gradebook().
        connect(txt_gradebook, &QLineEdit::editingFinished, this, &LmsExportDialog::read_gradebook);
    }

    auto* out = new QGroupBox(QStringLiteral("Output folder"), body);
    auto* out_layout = new QVBoxLayout(out);
    txt_folder = line_edit("txt_folder", QStringLiteral("The folder to write the files into"), out);
    btn_folder =
        themed_button(QStringLiteral("Choose\u2026"), QStringLiteral("btn_folder"), ButtonLook::Secondary, out);
    out_layout->addLayout(chooser_row(txt_folder, btn_folder));
    body_layout->addWidget(out);
    connect(btn_folder, &QPushButton::clicked, this, &LmsExportDialog::choose_folder);

    box_workflow = new QGroupBox(QStringLiteral("Released results"), body);
    box_workflow->setObjectName(QStringLiteral("box_workflow"));
    auto* workflow_layout = new QVBoxLayout(box_workflow);
    // Stays empty and hidden until set_workflow() fills it. include_unreleased() takes the hidden
    // box to mean that the workflow is off.
    lbl_released = hint(QString(), box_workflow);
    lbl_released->setObjectName(QStringLiteral("lbl_released"));
    workflow_layout->addWidget(lbl_released);
    chk_include_unreleased = new QCheckBox(QStringLiteral("Include results not released"), box_workflow);
    chk_include_unreleased->setObjectName(QStringLiteral("chk_include_unreleased"));
    workflow_layout->addWidget(chk_include_unreleased);
    workflow_layout->addWidget(
        hint(QStringLiteral("Their grades go back as they stand, and their receipts say \u201CProvisional\u201D."),
             box_workflow));
    box_workflow->setVisible(false);
    body_layout->addWidget(box_workflow);

    // Shows both what went wrong in reading a grade file and what try_export() found missing.
    // problem() reads the text back, so a change to when it is set or cleared also changes what
    // refuses an export.
    lbl_error = new QLabel(body);
    lbl_error->setObjectName(QStringLiteral("lbl_error"));
    lbl_error->setTextFormat(Qt::PlainText);  // it quotes file names
    lbl_error->setWordWrap(true);
    lbl_error->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(StyleConfig::ERROR));
    lbl_error->setVisible(false);
    body_layout->addWidget(lbl_error);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btn_cancel = themed_button(QStringLiteral("Cancel"), QStringLiteral("btn_cancel"), ButtonLook::Secondary, body);
    btn_export = themed_button(QStringLiteral("Export"), QStringLiteral("btn_export"), ButtonLook::Action, body);
    // Enter in a text field then presses Export.
    btn_export->setDefault(true);
    buttons->addWidget(btn_cancel);
    buttons->addWidget(btn_export);
    body_layout->addLayout(buttons);
    layout->addWidget(body);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_export, &QPushButton::clicked, this, &LmsExportDialog::try_export);
    // Last, once each part is in place and shown or hidden, since the height is worked out from
    // the parts that show.
    fit();
}

// Makes the window exactly as high as its contents need at the fixed width. To be called after any
// change of a label's text or of what is shown; otherwise text is cut off or a gap is left.
void LmsExportDialog::fit()
{
    // The inner layouts answer from heights worked out before a part was shown or hidden, and
    // the wrapped hints only know their lines once laid out at the new size: settle in a few rounds.
    for (int round = 0; round < 3; ++round) {
        for (QLayout* inner : findChildren<QLayout*>())
            inner->invalidate();
        // Wrapped labels give their height for a width, so the plain size hint would not do here.
        const int needed = layout()->totalHeightForWidth(DIALOG_WIDTH);
        if (needed == height() && needed == minimumHeight())
            break;
        // The minimum goes first because resize() cannot go below it. When the contents shrink
        // from 700 to 600 pixels, a minimum still at 700 would hold the window at 700. The test
        // above looks at the minimum too, so a window of the right height with an old minimum gets
        // another round.
        setMinimumHeight(needed);
        resize(DIALOG_WIDTH, needed);
    }
}

// Shows the release box, which also makes its tick count in include_unreleased(). Noun and verb
// follow their own numbers: 3 and 12 give "3 of 12 results are released", 1 and 1 give "1 of 1
// result is released".
void LmsExportDialog::set_workflow(int released, int total)
{
    lbl_released->setText(QString::number(released) + QStringLiteral(" of ") + QString::number(total) +
                          (total == 1 ? QStringLiteral(" result") : QStringLiteral(" results")) +
                          (released == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                          QStringLiteral(" released. With the marking workflow on, only released results go back to ") +
                          lms_label(kind_) + QStringLiteral("."));
    box_workflow->setVisible(true);
    fit();
}

bool LmsExportDialog::include_unreleased() const
{
    // isHidden() and not isVisible(): run_lms_export asks after the dialog has closed, when none
    // of its children is visible any more, while isHidden() still tells whether the box itself was
    // left hidden.
    return !box_workflow->isHidden() && chk_include_unreleased->isChecked();
}

QString LmsExportDialog::folder() const
{
    return txt_folder->text().trimmed();
}

// run_lms_export asks for the options of all four kinds whatever the dialog was made for, so each
// of these methods hands back plain defaults for a kind not its own. Here the test also keeps it
// from fields that are built for Moodle alone.
moodle::PackOptions LmsExportDialog::moodle_options() const
{
    moodle::PackOptions options;
    if (kind_ == LmsKind::Moodle) {
        options.worksheet_path = txt_worksheet->text().trimmed();
        options.include_feedback = chk_feedback->isChecked();
        options.scale_to_maximum = chk_scale->isChecked();
    }
    return options;
}

blackboard::PackOptions LmsExportDialog::blackboard_options() const
{
    blackboard::PackOptions options;
    if (kind_ != LmsKind::Blackboard)
        return options;
    options.grades_path = txt_gradebook->text().trimmed();
    options.scale_to_maximum = chk_scale->isChecked();
    // Without a file the column is the one typed; with a file its name and id are taken out of the
    // header picked. A header that cannot be parsed leaves both as PackOptions has them.
    if (options.grades_path.isEmpty()) {
        options.column_name = txt_assignment_name->text().trimmed();
        options.column_id = txt_assignment_id->text().trimmed();
    } else if (const auto header = blackboard::parse_column_header(cmb_assignment->currentText())) {
        options.column_name = header->name;
        options.column_id = header->id;
    }
    return options;
}

brightspace::PackOptions LmsExportDialog::brightspace_options() const
{
    brightspace::PackOptions options;
    if (kind_ != LmsKind::Brightspace)
        return options;
    options.export_path = txt_gradebook->text().trimmed();
    // The text and not the index, because the picker can be edited: an item that the export lacks
    // is passed on just as it was typed.
    options.item = cmb_assignment->currentText().trimmed();
    options.scale_to_maximum = chk_scale->isChecked();
    return options;
}

canvas::PackOptions LmsExportDialog::canvas_options() const
{
    canvas::PackOptions options;
    if (kind_ != LmsKind::Canvas)
        return options;
    options.gradebook_path = txt_gradebook->text().trimmed();
    options.scale_to_maximum = chk_scale->isChecked();
    if (options.gradebook_path.isEmpty()) {
        options.assignment_name = txt_assignment_name->text().trimmed();
        options.assignment_id = txt_assignment_id->text().trimmed();
    } else {
        // "Essay 1 (12345)" gives the name "Essay 1" and the id "12345". The name part takes as
        // much as it can, so "Essay (2) (345)" gives "Essay (2)" and "345". Without a match both
        // captures are empty.
        const QRegularExpressionMatch match = TITLE_AND_ID.match(cmb_assignment->currentText());
        options.assignment_name = match.captured(1);
        options.assignment_id = match.captured(2);
    }
    return options;
}

// Takes the batch's title as the likely column. An empty title, as batch_assessment() gives for
// mixed assessments, changes no field.
void LmsExportDialog::propose_assignment(const QString& title)
{
    proposed_assignment_ = title.trimmed();
    if (kind_ == LmsKind::Moodle || proposed_assignment_.isEmpty())
        return;
    // A name already typed is left as it is.
    if (txt_assignment_name->text().trimmed().isEmpty())
        txt_assignment_name->setText(proposed_assignment_);
    // A file has been read already, so it is read again to let the new title choose its column.
    // Before the first read the property is unset and gives an empty string.
    if (!cmb_assignment->property("read_path").toString().isEmpty())
        read_gradebook();
}

// Blocks until the dialog is closed. It is accepted through try_export(), once problem() finds
// nothing, so after true the options can be read without checking them again.
bool LmsExportDialog::ask()
{
    return DialogDriver::run(this) == QDialog::Accepted;
}

// Gives the columns a mark could go to, as the file writes them. Failures come back as text in
// `error`, never as an LmsError, so the dialog can show them. Canvas goes its own way because its
// header is searched here, while the other kinds hand the bytes to their own parsers.
QStringList LmsExportDialog::grade_file_columns(LmsKind kind, const QString& path, QString& error)
{
    error.clear();
    if (kind == LmsKind::Canvas)
        return gradebook_assignments(path, error);
    QByteArray bytes;
    try {
        bytes = read_download_file(path, kind == LmsKind::Blackboard ? QStringLiteral("Grade Center file")
                                                                     : QStringLiteral("grades export"));
    } catch (const LmsError& e) {
        error = e.text;
        return {};
    }
    if (kind == LmsKind::Blackboard)
        return blackboard::grade_columns(bytes, error);
    const QStringList items = brightspace::grade_items(bytes, error);
    // An export that can be read but has no item is reported, yet it does not end the matter:
    // read_gradebook() then offers the proposed title in the picker, and problem() lets a typed
    // name through in spite of this text.
    if (error.isEmpty() && items.isEmpty())
        error = QStringLiteral("The grades export %1 has no grade item (a \u201C{item} Points Grade\u201D column): "
                               "type the item's name to make it")
                    .arg(quoted(QFileInfo(path).fileName()));
    return items;
}

// Reads the header row alone, checks that it looks like Canvas's, and keeps the titles that end in
// an id. An empty list comes with a reason in `error`.
QStringList LmsExportDialog::gradebook_assignments(const QString& path, QString& error)
{
    error.clear();
    QStringList header;
    try {
        // Commas, or semicolons where Canvas's locale writes decimal commas.
        const QByteArray bytes = read_download_file(path, QStringLiteral("gradebook"));
        const CsvTable commas = CsvTable::parse(bytes, ',', QStringLiteral("The gradebook"));
        header = commas.row_count() > 0 ? commas.row(0) : QStringList();
        // Three cells or fewer mean that the commas did not split the header.
        // "Student;ID;Section;Group;Essay 1 (12345)" is one cell by commas and five by semicolons,
        // so the second reading is taken. It must itself give more than three, or the first one
        // stands and is refused below.
        if (header.size() <= 3) {
            const CsvTable semicolons = CsvTable::parse(bytes, ';', QStringLiteral("The gradebook"));
            if (semicolons.row_count() > 0 && semicolons.row(0).size() > 3)
                header = semicolons.row(0);
        }
    } catch (const LmsError& e) {
        error = e.text;
        return {};
    }
    // The size is tested first: an empty file gives an empty header, and at(0) or at(1) would then
    // be out of range.
    if (header.size() <= 3 || !header.at(0).contains(QLatin1String("Student")) ||
        !header.at(1).contains(QLatin1String("ID"))) {
        error = QStringLiteral("%1 is not a Canvas gradebook export: its first columns are not \u201CStudent\u201D and "
                               "\u201CID\u201D")
                    .arg(quoted(QFileInfo(path).fileName()));
        return {};
    }
    // One entry per assignment id: Canvas reads one column for it however many the file has.
    QStringList columns;
    QSet<QString> ids;
    for (const QString& cell : header) {
        const QRegularExpressionMatch match = TITLE_AND_ID.match(cell);
        // Columns without a number in parentheses at the end, such as "Section", are passed over.
        // Of two titles with the id 12345 the first is kept. The cell goes in whole, because
        // canvas_options() splits the picked text into name and id again.
        if (match.hasMatch() && !ids.contains(match.captured(2))) {
            ids.insert(match.captured(2));
            columns.append(cell);
        }
    }
    if (columns.isEmpty())
        error = QStringLiteral("The gradebook %1 has no assignment column (such as \u201CEssay 1 (12345)\u201D)")
                    .arg(quoted(QFileInfo(path).fileName()));
    return columns;
}

void LmsExportDialog::choose_worksheet()
{
    const QStringList files = FileDialogs::get_open_file_names(
        this, QStringLiteral("Choose the Moodle Grading Worksheet"), QString(), QStringLiteral("CSV Files (*.csv)"));
    // Cancelling gives an empty list and leaves the field as it was. The worksheet is not opened
    // here; problem() looks at it when Export is pressed.
    if (!files.isEmpty())
        txt_worksheet->setText(files.first());
}

void LmsExportDialog::choose_gradebook()
{
    const QString title = kind_ == LmsKind::Canvas       ? QStringLiteral("Choose the Canvas Gradebook Export")
                          : kind_ == LmsKind::Blackboard ? QStringLiteral("Choose the Blackboard Grade Center File")
                                                         : QStringLiteral("Choose the Brightspace Grades Export");
    const QString filter = kind_ == LmsKind::Blackboard ? QStringLiteral("Grade Center Files (*.csv *.xls)")
                                                        : QStringLiteral("CSV Files (*.csv)");
    const QStringList files = FileDialogs::get_open_file_names(this, title, QString(), filter);
    if (files.isEmpty())
        return;
    // The path goes into the field first, because read_gradebook() takes it from there.
    txt_gradebook->setText(files.first());
    read_gradebook();
}

void LmsExportDialog::choose_folder()
{
    const QString chosen = FileDialogs::get_existing_directory(this, QStringLiteral("Select Folder for the Export"));
    if (!chosen.isEmpty())
        txt_folder->setText(chosen);
}

// Rebuilds the picker from the path in the field and shows the part that goes with it: the picker
// for a path, name and id for none. It runs when the field is left, when a file is chosen, when a
// new title is proposed, and on Export if the path has changed since.
void LmsExportDialog::read_gradebook()
{
    const QString path = txt_gradebook->text().trimmed();
    // Cleared before the read, so that a file that fails does not leave the columns of the one
    // before it to be picked.
    cmb_assignment->clear();
    QString error;
    if (!path.isEmpty()) {
        const QStringList columns = grade_file_columns(kind_, path, error);
        cmb_assignment->addItems(columns);
        // Choosing from code does not send activated(), so a proposal is never remembered as the
        // lecturer's own choice. With no columns the index is -1, nothing selected.
        cmb_assignment->setCurrentIndex(proposed_column(columns, path));
        // With no item to pick, the batch's title is put in as the name of a new one, for the
        // lecturer to keep or change.
        if (kind_ == LmsKind::Brightspace && columns.isEmpty())
            cmb_assignment->setEditText(proposed_assignment_);
    }
    box_columns_->setVisible(!path.isEmpty());
    box_name_id_->setVisible(path.isEmpty() && kind_ != LmsKind::Brightspace);
    lbl_error->setText(error);
    lbl_error->setVisible(!error.isEmpty());
    // Recorded even when the read failed: try_export() then does not read the same path again, and
    // the reason stays in lbl_error for problem() to find.
    cmb_assignment->setProperty("read_path", path);
    fit();
}

// The order of preference is the lecturer's earlier choice in this same file, then a column named
// like the proposed title, then the first. The result is an index into `columns`, or -1 when there
// are none.
int LmsExportDialog::proposed_column(const QStringList& columns, const QString& path) const
{
    if (columns.isEmpty())
        return -1;
    // Merely leaving the path field reads the file again; without this the picker would jump back
    // from the lecturer's choice to the proposal.
    if (chosen_in_ == path && columns.contains(chosen_column_))
        return columns.indexOf(chosen_column_);
    // An empty proposal skips the loop, so it cannot match a column whose name came out empty. For
    // Canvas, "essay 1" against "Quiz (11)" and "Essay 1 (12)" compares with "Quiz" and then
    // "Essay 1", and gives index 1, as case does not count.
    for (int i = 0; i < columns.size() && !proposed_assignment_.isEmpty(); ++i) {
        QString name = columns.at(i);
        if (kind_ == LmsKind::Canvas)
            name = TITLE_AND_ID.match(columns.at(i)).captured(1).trimmed();
        else if (kind_ == LmsKind::Blackboard)
            name = blackboard::parse_column_header(columns.at(i)).value_or(blackboard::ColumnHeader()).name;
        if (name.compare(proposed_assignment_, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

// The first thing that stands in the way of the export, as a sentence for the lecturer, or empty
// when it can go ahead. Moodle has to be tested first, since the branches after it read fields
// that its dialog does not have. The folder is checked last, for all kinds alike.
QString LmsExportDialog::problem() const
{
    if (kind_ == LmsKind::Moodle) {
        const QString worksheet = txt_worksheet->text().trimmed();
        if (!worksheet.isEmpty()) {
            const QString why = download_file_problem(worksheet, QStringLiteral("worksheet"));
            if (!why.isEmpty())
                return why;
        }
    } else if (kind_ == LmsKind::Brightspace) {
        if (txt_gradebook->text().trimmed().isEmpty())
            return QStringLiteral("Choose the course's grades export: Brightspace's download names the students only "
                                  "by name, and the export holds the ids its import needs.");
        // A read error refuses the export only while there is neither an item to pick nor a typed
        // name. Its text says more than the general sentence below, so it goes first.
        if (!lbl_error->text().isEmpty() && cmb_assignment->count() == 0 &&
            cmb_assignment->currentText().trimmed().isEmpty())
            return lbl_error->text();
        if (cmb_assignment->currentText().trimmed().isEmpty())
            return QStringLiteral("Choose the grade item, or type the name of a new one.");
    } else if (kind_ == LmsKind::Blackboard && txt_gradebook->text().trimmed().isEmpty()) {
        if (txt_assignment_name->text().trimmed().isEmpty())
            return QStringLiteral("Enter the column's name as the Grade Center shows it, or choose a Grade Center "
                                  "file.");
        // The whole text must be digits: "12345" passes, while "id 12345" and "12a" do not.
        if (!QRegularExpression(QStringLiteral("\\A\\d+\\z")).match(txt_assignment_id->text().trimmed()).hasMatch())
            return QStringLiteral("Enter the column's id: the number after \u201C|\u201D in its header in a Grade "
                                  "Center download.");
    } else if (txt_gradebook->text().trimmed().isEmpty()) {
        // Only Canvas gets here: the branches above have taken Moodle, Brightspace, and Blackboard
        // without a file.
        if (txt_assignment_name->text().trimmed().isEmpty())
            return QStringLiteral("Enter the assignment's name as Canvas shows it, or choose a gradebook export.");
        if (!QRegularExpression(QStringLiteral("\\A\\d+\\z")).match(txt_assignment_id->text().trimmed()).hasMatch())
            return QStringLiteral("Enter the assignment's id: the number at the end of its web address in Canvas.");
    } else if (cmb_assignment->count() == 0) {
        // The label still holds what read_gradebook() said about this file, which tells the
        // lecturer more than the general sentence.
        return lbl_error->text().isEmpty() ? QStringLiteral("The file has no grade column.") : lbl_error->text();
    } else if (cmb_assignment->currentIndex() < 0) {
        return QStringLiteral("Choose the assignment's column.");
    }
    if (folder().isEmpty())
        return QStringLiteral("Choose the folder to write the files into.");
    // The folder has to exist already; a path to a file is refused in the same way as a missing
    // one.
    if (!QFileInfo(folder()).isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(quoted(folder()));
    return QString();
}

// Closes the dialog as accepted if nothing is missing; otherwise it stays open with the reason
// shown and everything typed kept.
void LmsExportDialog::try_export()
{
    // A path typed and not yet left: read it now, as leaving the field would.
    if (kind_ != LmsKind::Moodle && cmb_assignment->property("read_path").toString() != txt_gradebook->text().trimmed())
        read_gradebook();
    // Worked out before the label is set, because problem() may take its answer from the label's
    // present text.
    const QString error = problem();
    lbl_error->setText(error);
    lbl_error->setVisible(!error.isEmpty());
    fit();
    if (error.isEmpty())
        accept();
}

// The title that all entries share, or empty when even one differs: two of "Essay 1" give "Essay
// 1", while "Essay 1" and "Essay 2" give nothing, so the dialog does not propose a column that is
// wrong for part of the batch.
QString batch_assessment(const MarkedBatch& batch)
{
    // constFirst() below needs at least one entry.
    if (batch.isEmpty())
        return QString();
    const QString& title = batch.constFirst().result.assessment;
    for (const MarkedSubmission& entry : batch) {
        if (entry.result.assessment != title)
            return QString();
    }
    return title;
}

namespace {

// The message that closes an LMS export: the files written and what the lecturer should know, or
// why nothing was written.
void report_pack(QWidget* parent, LmsKind kind, const QString& folder, const ReturnPackReport& pack)
{
    // An error ends the report here; the file list and the notes are used for a pack without one.
    if (!pack.error.isEmpty()) {
        show_message(parent, QStringLiteral("Export Failed"), pack.error + QStringLiteral("\nNothing was written."),
                     QStringLiteral("error"));
        return;
    }
    QStringList names;
    for (const QString& file : pack.files)
        names.append(QStringLiteral("\u2022 ") + QFileInfo(file).fileName());
    QString text = QStringLiteral("Written to ") + folder + QStringLiteral(":\n") + names.join(QLatin1Char('\n'));
    // Blackboard and Brightspace get no upload steps here; the dialog's introduction has already
    // said where their files go.
    if (kind == LmsKind::Moodle)
        text += QStringLiteral("\n\nOn the assignment's grading page in Moodle, upload ") + moodle::WORKSHEET_FILE +
                QStringLiteral(" with \u201CUpload grading worksheet\u201D and ") + moodle::FEEDBACK_ZIP_FILE +
                QStringLiteral(" with \u201CUpload multiple feedback files in a zip\u201D.");
    else if (kind == LmsKind::Canvas)
        text += QStringLiteral("\n\nImport ") + canvas::GRADEBOOK_FILE +
                QStringLiteral(" into the course's gradebook in Canvas.");
    if (!pack.not_marked.isEmpty()) {
        text += QStringLiteral("\n\nNot marked, so no grade was sent:");
        for (const QString& student : pack.not_marked)
            text += QStringLiteral("\n\u2022 ") + student;
    }
    if (!pack.not_released.isEmpty())
        text += QStringLiteral("\n\nNot released, so left out: ") + pack.not_released.join(QStringLiteral(", "));
    // Each note is a paragraph of its own, after the lists of students.
    for (const QString& note : pack.notes)
        text += QStringLiteral("\n\n") + note;
    show_message(parent, QStringLiteral("Export Complete"), text);
}

}  // namespace

// True means that the writing has been handed over, not that it worked: that comes later through
// `finished`, with false when the pack has an error. When this returns false, because there is
// nothing to export or the lecturer cancelled, `finished` is never called.
bool run_lms_export(QWidget* parent, LmsKind kind, const MarkedBatch& batch, const QString& lecturer, bool workflow,
                    const std::function<void(bool)>& finished)
{
    if (batch.isEmpty() || kind == LmsKind::None)
        return false;
    LmsExportDialog dialog(parent, kind);
    // Before the dialog is shown, so that the title is there when the lecturer picks a file and
    // read_gradebook() looks for its column.
    dialog.propose_assignment(batch_assessment(batch));
    if (workflow) {
        // Counted over the students of that download: the others have nowhere to go back to.
        int total = 0;
        int released = 0;
        // Goes by the files that count, so a student's other files do not swell the total. With
        // five such files, four of them from this LMS and three of those released, the dialog says
        // "3 of 4 results are released".
        for (const int index : counting_files(batch)) {
            if (batch.at(index).input.origin.kind != kind)
                continue;
            ++total;
            released += batch.at(index).review.state == Review::State::Released ? 1 : 0;
        }
        dialog.set_workflow(released, total);
    }
    if (!dialog.ask())
        return false;

    // Holds copies of all that was entered, since the dialog is a local and is gone when this
    // function returns, perhaps before the writing has begun. Options of the other kinds are
    // included as defaults.
    ReturnPackRequest request;
    request.kind = kind;
    request.folder = dialog.folder();
    request.lecturer = lecturer;
    request.moodle = dialog.moodle_options();
    request.canvas = dialog.canvas_options();
    request.blackboard = dialog.blackboard_options();
    request.brightspace = dialog.brightspace_options();
    // With the workflow off the release box was never shown, so the second value is false whatever
    // the first stands for.
    request.workflow = ExportWorkflow{workflow, dialog.include_unreleased()};
    const QString folder = request.folder;
    // Written on the window's writing thread; the outcome is said once the pack is there, or not.
    const QPointer<QWidget> guard(parent);
    // The job captures the request and the batch by value: the caller's batch may change or go
    // away while the other thread still reads it.
    export_writer(parent)->post(
        [request, batch]() -> ReturnPackReport {
            run_export_write_hook();
            return write_return_pack(request, batch);
        },
        [guard, kind, folder, finished](const ReturnPackReport& pack) {
            // `finished` is optional, and calling an empty std::function would throw. It is told
            // before the message is shown, so the caller's state is already up to date when the
            // lecturer reads the outcome.
            if (finished)
                finished(pack.error.isEmpty());
            report_pack(guard, kind, folder, pack);
        });
    return true;
}
