#pragma once

#include "grading/marking_scheme.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The marking scheme an assessment is marked by, every rule of it editable: filled from a preset or
// a shared .json file, saved as one. After every edit the fields are read as a scheme and its first
// problem is shown; Save (which accepts the dialog) and Save As… wait until there is none.
class SchemeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SchemeDialog(const MarkingScheme& scheme, QWidget* parent = nullptr);

    // The scheme the fields give, valid or not (scheme_problem says).
    MarkingScheme scheme() const;

    // Shows the dialog modally (through DialogDriver); true when the lecturer saved the scheme.
    bool ask();

    QLabel* lbl_title = nullptr;
    QComboBox* cmb_scheme_preset = nullptr;
    QLineEdit* txt_name = nullptr;
    QPushButton* btn_load_scheme = nullptr;
    QPushButton* btn_save_scheme_as = nullptr;
    QLabel* lbl_scheme_file = nullptr;  // the file the fields were last loaded from or saved to

    QRadioButton* rad_judge_own = nullptr;
    QRadioButton* rad_judge_seen = nullptr;
    QDoubleSpinBox* spn_pass_share = nullptr;  // percent

    QSpinBox* spn_typeface_points = nullptr;
    QListWidget* lst_typefaces = nullptr;  // double-click edits a name
    QLineEdit* txt_typeface = nullptr;
    QPushButton* btn_add_typeface = nullptr;
    QPushButton* btn_remove_typeface = nullptr;

    QSpinBox* spn_size_points = nullptr;
    QListWidget* lst_sizes = nullptr;
    QDoubleSpinBox* spn_size = nullptr;  // points, in halves
    QPushButton* btn_add_size = nullptr;
    QPushButton* btn_remove_size = nullptr;

    QSpinBox* spn_spacing_points = nullptr;
    QListWidget* lst_spacings = nullptr;
    QDoubleSpinBox* spn_spacing = nullptr;  // a multiple of single
    QPushButton* btn_add_spacing = nullptr;
    QPushButton* btn_remove_spacing = nullptr;

    QSpinBox* spn_length_points = nullptr;
    QSpinBox* spn_min_words = nullptr;
    QCheckBox* chk_max_words = nullptr;
    QSpinBox* spn_max_words = nullptr;
    QSpinBox* spn_over_penalty = nullptr;  // points per started 10 % over

    QSpinBox* spn_content_points = nullptr;
    QLineEdit* txt_keywords = nullptr;
    QDoubleSpinBox* spn_no_keywords_share = nullptr;  // percent

    QCheckBox* chk_lists = nullptr;
    QDoubleSpinBox* spn_lists_share = nullptr;  // percent
    QSpinBox* spn_lists_deduction = nullptr;

    QCheckBox* chk_cap = nullptr;
    QDoubleSpinBox* spn_cap_share = nullptr;  // percent
    QSpinBox* spn_cap = nullptr;

    QSpinBox* spn_pdf_words_per_point = nullptr;
    QSpinBox* spn_pdf_cap = nullptr;

    QLabel* lbl_total_points = nullptr;
    QLabel* lbl_scheme_problem = nullptr;
    QPushButton* btn_cancel_scheme = nullptr;
    QPushButton* btn_save_scheme = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid's first row: typefaces, sizes, spacings and how they are judged; its second: length,
    // content, lists and PDF files.
    void build_format_row(QWidget* body, QGridLayout* grid);
    void build_rules_row(QWidget* body, QGridLayout* grid);
    void connect_edits();
    // Fills every field from `scheme` and checks it once.
    void show_scheme(const MarkingScheme& scheme);
    // After every edit: the total, the problem, the buttons, the preset that matches.
    void check();
    void choose_preset(int index);
    void add_typeface();
    void add_number(QListWidget* list, QDoubleSpinBox* input);
    void load();
    void save_as();
    void try_save();

    bool filling_ = false;
    // The keywords as shown: a keyword of a loaded scheme may hold a space ("trade routes"), which
    // the field's words cannot; while the field shows them unchanged, they are kept as they were.
    QStringList shown_keywords_;
    QString shown_keywords_text_;
};
