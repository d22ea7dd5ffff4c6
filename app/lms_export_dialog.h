#pragma once

#include "lms/blackboard_pack.h"
#include "lms/brightspace_pack.h"
#include "lms/canvas_pack.h"
#include "lms/moodle_pack.h"
#include "submission/marked_submission.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Export for Moodle" / "Canvas" / "Blackboard" / "Brightspace": asks for what the return pack needs (the downloaded
// worksheet or gradebook to fill, if any, and the folder to write into) and hands back the pack's
// options. It writes nothing itself.
class LmsExportDialog : public QDialog
{
    Q_OBJECT

public:
    LmsExportDialog(QWidget* parent, LmsKind kind);

    LmsKind kind() const { return kind_; }
    QString folder() const;
    moodle::PackOptions moodle_options() const;
    canvas::PackOptions canvas_options() const;
    blackboard::PackOptions blackboard_options() const;
    brightspace::PackOptions brightspace_options() const;

    // The assessment's title as the assignment's name: it fills Canvas's name field while that is
    // empty, and picks the gradebook's column of that name when one is read, unless the lecturer
    // has chosen another column of that gradebook. Nothing for Moodle, which asks for no name.
    void propose_assignment(const QString& title);

    // With the marking workflow on, only released results go back: shows how many of the batch's
    // `total` are (`released`) and the switch that includes the others.
    void set_workflow(int released, int total);
    // The switch is shown and ticked.
    bool include_unreleased() const;

    // Shows the dialog modally (through DialogDriver); true when the lecturer pressed "Export" with
    // everything needed given.
    bool ask();

    // The assignment columns of a Canvas gradebook export ("Essay 1 (12345)"), in order; empty
    // with `error` set when the file cannot be read or is not a gradebook.
    static QStringList gradebook_assignments(const QString& path, QString& error);
    // What the column picker offers for `kind`'s file: Canvas's assignment columns, Blackboard's grade
    // columns ("Essay 1 [Total Pts: 100 Score] |3229258"), Brightspace's grade items ("Essay 1").
    static QStringList grade_file_columns(LmsKind kind, const QString& path, QString& error);

    QLabel* lbl_title = nullptr;
    QLabel* lbl_error = nullptr;
    QLineEdit* txt_worksheet = nullptr;  // Moodle
    QPushButton* btn_worksheet = nullptr;
    QCheckBox* chk_feedback = nullptr;
    QCheckBox* chk_scale = nullptr;  // both LMSs: marks out of the column's maximum, not refused
    // Canvas's gradebook, Blackboard's Grade Center file, Brightspace's grades export, and their
    // column (Brightspace: the grade item, which may be typed); the name and id for a minimal file.
    QLineEdit* txt_gradebook = nullptr;
    QPushButton* btn_gradebook = nullptr;
    QComboBox* cmb_assignment = nullptr;
    QLineEdit* txt_assignment_name = nullptr;
    QLineEdit* txt_assignment_id = nullptr;
    QLabel* lbl_publish = nullptr;  // Brightspace: an import publishes
    QLineEdit* txt_folder = nullptr;
    QPushButton* btn_folder = nullptr;
    QWidget* box_workflow = nullptr;  // shown with the workflow on
    QLabel* lbl_released = nullptr;
    QCheckBox* chk_include_unreleased = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    void choose_worksheet();
    void choose_gradebook();
    void choose_folder();
    // Fills the column picker from the gradebook named in txt_gradebook, or offers name and id.
    void read_gradebook();
    // The column to pick of a gradebook's `columns`: the lecturer's earlier choice in that
    // gradebook, else the proposed assignment's, else the first.
    int proposed_column(const QStringList& columns, const QString& path) const;
    void try_export();
    QString problem() const;
    // Tall enough for every wrapped line at the dialog's width, after a part is shown or hidden.
    void fit();

    LmsKind kind_;
    QString proposed_assignment_;
    // The column the lecturer picked, and in which gradebook: kept when that gradebook is read again.
    QString chosen_column_;
    QString chosen_in_;
    QWidget* box_columns_ = nullptr;
    QWidget* box_name_id_ = nullptr;
};

// The assessment all of the batch's results belong to, when it is a named one; empty otherwise.
QString batch_assessment(const MarkedBatch& batch);

// What the results page's export button does: the dialog, with the batch's assessment proposed as
// the assignment's name, then the pack of the batch's files from `kind`'s download written into the
// chosen folder, then a message with the files written, the students whose file could not be
// marked and what else the lecturer should know (or why nothing was written). The receipts are
// written for the pack alone, with `lecturer` on them. With `workflow`, only released results go
// back unless the dialog's switch includes the others. The pack is written on the window's writing
// thread (export_writer of `parent`): true when it is being written. Once it has been (or has
// failed), `finished(written)`, then the message; neither when `parent` went meanwhile.
bool run_lms_export(QWidget* parent, LmsKind kind, const MarkedBatch& batch, const QString& lecturer,
                    bool workflow = false, const std::function<void(bool)>& finished = {});
