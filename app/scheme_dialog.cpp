#include "app/scheme_dialog.h"

#include "app/export_actions.h"
#include "lms/download_file.h"
#include "lms/lms_error.h"
#include "reports/file_output.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

const QString FILE_FILTER = QStringLiteral("Marking Schemes (*.json)");
constexpr int LIST_HEIGHT = 84;
constexpr int MAX_WORDS = 1000000;

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// 12 and 1.5 as the scheme writes them, never 12.00.
QString number_text(double value)
{
    return QString::number(value, 'g', 15);
}

// A spin box of decimals that shows no trailing zeros: "85", "85.5", "1.15".
class TrimmedSpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QString textFromValue(double value) const override
    {
        QString text = locale().toString(value, 'f', decimals());
        text.remove(locale().groupSeparator());
        if (text.contains(locale().decimalPoint())) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(locale().decimalPoint()))
                text.chop(1);
        }
        return text;
    }
};

QLabel* named_label(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QGroupBox* group(const QString& title, const char* name, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSpinBox* whole_spin(const char* name, int minimum, int maximum, const QString& suffix, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

QSpinBox* points_spin(const char* name, QWidget* parent)
{
    return whole_spin(name, 0, 100, QString(), parent);
}

// A share of 0 to 1, shown and typed as a percentage. Six decimals keep every share a lecturer
// writes (0.855 is 85.5) exactly through the spin box.
QDoubleSpinBox* percent_spin(const char* name, QWidget* parent)
{
    auto* spin = new TrimmedSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setDecimals(6);
    spin->setRange(0.0, 100.0);
    spin->setSingleStep(1.0);
    spin->setSuffix(QStringLiteral(" %"));
    return spin;
}

double share_of(const QDoubleSpinBox* spin)
{
    return spin->value() / 100.0;
}

QString size_item_text(double size)
{
    return number_text(size) + QStringLiteral(" pt");
}

QString spacing_item_text(double spacing)
{
    return number_text(spacing) + (spacing == 1.0 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

QVector<double> numbers_of(const QListWidget* list)
{
    QVector<double> numbers;
    for (int row = 0; row < list->count(); ++row)
        numbers.append(list->item(row)->data(Qt::UserRole).toDouble());
    return numbers;
}

void fill_numbers(QListWidget* list, const QVector<double>& numbers, QString (*text)(double))
{
    list->clear();
    for (const double number : numbers) {
        auto* item = new QListWidgetItem(text(number), list);
        item->setData(Qt::UserRole, number);
    }
}

// "APA 7 student paper" → "apa-7-student-paper.json": a name that means the same on every system.
QString proposed_file_name(const QString& scheme_name)
{
    QString name;
    for (const QChar c : scheme_name.toLower()) {
        if (c.isLetterOrNumber())
            name += c;
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return (name.isEmpty() ? QStringLiteral("marking-scheme") : name) + QStringLiteral(".json");
}

// A list with its input row: the criterion's points, the list, and under it the input with its
// buttons.
struct ListParts {
    QSpinBox* points;
    QListWidget* list;
    QWidget* input;
    QPushButton* add;
    QPushButton* remove;
};

QGroupBox* list_group(const QString& title, const char* name, const ListParts& parts, const char* points_label,
                      QWidget* parent)
{
    QGroupBox* box = group(title, name, parent);
    auto* column = new QVBoxLayout(box);
    auto* points = new QHBoxLayout();
    points->addWidget(named_label(QStringLiteral("Points"), points_label, box));
    points->addWidget(parts.points, 1);
    column->addLayout(points);
    parts.list->setFixedHeight(LIST_HEIGHT);
    column->addWidget(parts.list);
    auto* input = new QHBoxLayout();
    input->addWidget(parts.input, 1);
    input->addWidget(parts.add);
    input->addWidget(parts.remove);
    column->addLayout(input);
    return box;
}

QFormLayout* form(QGroupBox* box)
{
    auto* layout = new QFormLayout(box);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return layout;
}

}  // namespace

SchemeDialog::SchemeDialog(const MarkingScheme& scheme, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Marking Scheme"));
    setObjectName(QStringLiteral("scheme_dialog"));
    // The window's sheet has no disabled look for its secondary buttons, and here Save As… and the
    // lists' Remove are often disabled: they must not look ready.
    setStyleSheet(QStringLiteral("QPushButton.secondary-btn:disabled { color: #9E9E9E; border-color: #BDBDBD; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lbl_title = add_dialog_header(layout, this, QStringLiteral("MARKING SCHEME"), StyleConfig::NAV_BG);

    // The fields scroll on a screen too small for them; the buttons below them stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll_scheme"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("scheme_fields"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 12, 20, 8);
    body_layout->setSpacing(4);

    auto* top = new QHBoxLayout();
    top->addWidget(named_label(QStringLiteral("Preset"), "lbl_scheme_preset", body));
    cmb_scheme_preset = new QComboBox(body);
    cmb_scheme_preset->setObjectName(QStringLiteral("cmb_scheme_preset"));
    cmb_scheme_preset->addItem(QStringLiteral("Custom"));
    // "Custom" only says that the fields match no preset; it cannot be chosen.
    if (auto* items = qobject_cast<QStandardItemModel*>(cmb_scheme_preset->model()))
        items->item(0)->setEnabled(false);
    for (const MarkingScheme& preset : scheme_presets())
        cmb_scheme_preset->addItem(preset.name);
    top->addWidget(cmb_scheme_preset);
    top->addSpacing(12);
    top->addWidget(named_label(QStringLiteral("Name"), "lbl_name", body));
    txt_name = new QLineEdit(body);
    txt_name->setObjectName(QStringLiteral("txt_name"));
    txt_name->setPlaceholderText(QStringLiteral("Shown on receipts, e.g. CS101 Essay 1"));
    top->addWidget(txt_name, 1);
    top->addSpacing(12);
    btn_load_scheme =
        themed_button(QStringLiteral("Load\u2026"), QStringLiteral("btn_load_scheme"), ButtonLook::Secondary, body);
    btn_load_scheme->setToolTip(QStringLiteral("Fill the fields from a marking scheme file (.json)"));
    btn_save_scheme_as = themed_button(QStringLiteral("Save As\u2026"), QStringLiteral("btn_save_scheme_as"),
                                       ButtonLook::Secondary, body);
    btn_save_scheme_as->setToolTip(QStringLiteral("Write the scheme to a file colleagues can load"));
    top->addWidget(btn_load_scheme);
    top->addWidget(btn_save_scheme_as);
    body_layout->addLayout(top);

    lbl_scheme_file = named_label(QString(), "lbl_scheme_file", body);
    lbl_scheme_file->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    lbl_scheme_file->setAlignment(Qt::AlignRight);
    lbl_scheme_file->setVisible(false);
    body_layout->addWidget(lbl_scheme_file);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    build_format_row(body, grid);
    build_rules_row(body, grid);
    for (int column = 0; column < grid->columnCount(); ++column)
        grid->setColumnStretch(column, 1);
    body_layout->addLayout(grid);
    body_layout->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("scheme_buttons"));
    auto* bottom_layout = new QHBoxLayout(bottom);
    bottom_layout->setContentsMargins(20, 8, 20, 16);
    lbl_total_points = named_label(QString(), "lbl_total_points", bottom);
    lbl_total_points->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom_layout->addWidget(lbl_total_points);
    bottom_layout->addSpacing(16);
    lbl_scheme_problem = named_label(QString(), "lbl_scheme_problem", bottom);
    lbl_scheme_problem->setWordWrap(true);
    lbl_scheme_problem->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(StyleConfig::ERROR));
    bottom_layout->addWidget(lbl_scheme_problem, 1);
    btn_cancel_scheme =
        themed_button(QStringLiteral("Cancel"), QStringLiteral("btn_cancel_scheme"), ButtonLook::Secondary, bottom);
    btn_save_scheme =
        themed_button(QStringLiteral("Save"), QStringLiteral("btn_save_scheme"), ButtonLook::Action, bottom);
    btn_save_scheme->setToolTip(QStringLiteral("Mark by this scheme"));
    bottom_layout->addWidget(btn_cancel_scheme);
    bottom_layout->addWidget(btn_save_scheme);
    layout->addWidget(bottom);

    // Return saves the scheme, except in the three inputs of the lists, where it adds.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    btn_save_scheme->setDefault(true);
    for (QWidget* input :
         {static_cast<QWidget*>(txt_typeface), static_cast<QWidget*>(spn_size), static_cast<QWidget*>(spn_spacing)})
        input->installEventFilter(this);

    connect(cmb_scheme_preset, qOverload<int>(&QComboBox::activated), this, &SchemeDialog::choose_preset);
    connect(btn_load_scheme, &QPushButton::clicked, this, &SchemeDialog::load);
    connect(btn_save_scheme_as, &QPushButton::clicked, this, &SchemeDialog::save_as);
    connect(btn_cancel_scheme, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_save_scheme, &QPushButton::clicked, this, &SchemeDialog::try_save);
    connect(btn_add_typeface, &QPushButton::clicked, this, &SchemeDialog::add_typeface);
    connect(btn_add_size, &QPushButton::clicked, this, [this] { add_number(lst_sizes, spn_size); });
    connect(btn_add_spacing, &QPushButton::clicked, this, [this] { add_number(lst_spacings, spn_spacing); });
    connect(btn_remove_typeface, &QPushButton::clicked, this, [this] { delete lst_typefaces->currentItem(); });
    connect(btn_remove_size, &QPushButton::clicked, this, [this] { delete lst_sizes->currentItem(); });
    connect(btn_remove_spacing, &QPushButton::clicked, this, [this] { delete lst_spacings->currentItem(); });
    connect_edits();
    show_scheme(scheme);

    // As large as the fields want, within the screen; a smaller screen scrolls them. Measured once
    // polished: the window's style sheet makes every field larger.
    ensurePolished();
    const QSize fields = body->sizeHint();
    const int wanted_width = fields.width() + scroll->verticalScrollBar()->sizeHint().width();
    // The scroll area's own hint stands in the dialog's for the fields' full height.
    const int wanted_height = sizeHint().height() - scroll->sizeHint().height() + fields.height();
    const QRect room = screen()->availableGeometry();
    setMinimumSize(std::min(640, wanted_width), std::min(420, wanted_height));
    resize(std::min(wanted_width, room.width() - 40), std::min(wanted_height, room.height() - 60));
}

void SchemeDialog::build_format_row(QWidget* body, QGridLayout* grid)
{
    spn_typeface_points = points_spin("spn_typeface_points", body);
    lst_typefaces = new QListWidget(body);
    lst_typefaces->setObjectName(QStringLiteral("lst_typefaces"));
    lst_typefaces->setToolTip(QStringLiteral("A run passes when its typeface contains one of these names (double-click "
                                             "to edit one)"));
    txt_typeface = new QLineEdit(body);
    txt_typeface->setObjectName(QStringLiteral("txt_typeface"));
    txt_typeface->setPlaceholderText(QStringLiteral("Typeface"));
    btn_add_typeface =
        themed_button(QStringLiteral("Add"), QStringLiteral("btn_add_typeface"), ButtonLook::Secondary, body);
    btn_remove_typeface =
        themed_button(QStringLiteral("Remove"), QStringLiteral("btn_remove_typeface"), ButtonLook::Secondary, body);
    grid->addWidget(
        list_group(QStringLiteral("Typefaces"), "box_typeface",
                   {spn_typeface_points, lst_typefaces, txt_typeface, btn_add_typeface, btn_remove_typeface},
                   "lbl_typeface_points", body),
        0, 0);

    spn_size_points = points_spin("spn_size_points", body);
    lst_sizes = new QListWidget(body);
    lst_sizes->setObjectName(QStringLiteral("lst_sizes"));
    spn_size = new TrimmedSpinBox(body);
    spn_size->setObjectName(QStringLiteral("spn_size"));
    spn_size->setDecimals(1);
    spn_size->setRange(0.5, 1638.0);
    spn_size->setSingleStep(0.5);
    spn_size->setSuffix(QStringLiteral(" pt"));
    spn_size->setValue(12.0);
    spn_size->setToolTip(QStringLiteral("A size in points, in halves (11 or 11.5)"));
    btn_add_size = themed_button(QStringLiteral("Add"), QStringLiteral("btn_add_size"), ButtonLook::Secondary, body);
    btn_remove_size =
        themed_button(QStringLiteral("Remove"), QStringLiteral("btn_remove_size"), ButtonLook::Secondary, body);
    grid->addWidget(list_group(QStringLiteral("Sizes"), "box_size",
                               {spn_size_points, lst_sizes, spn_size, btn_add_size, btn_remove_size}, "lbl_size_points",
                               body),
                    0, 1);

    spn_spacing_points = points_spin("spn_spacing_points", body);
    lst_spacings = new QListWidget(body);
    lst_spacings->setObjectName(QStringLiteral("lst_spacings"));
    spn_spacing = new TrimmedSpinBox(body);
    spn_spacing->setObjectName(QStringLiteral("spn_spacing"));
    spn_spacing->setDecimals(2);
    spn_spacing->setRange(0.05, 10.0);
    spn_spacing->setSingleStep(0.5);
    spn_spacing->setSuffix(QStringLiteral(" lines"));
    spn_spacing->setValue(2.0);
    spn_spacing->setToolTip(QStringLiteral("Line spacing as a multiple of single (1, 1.15, 1.5, 2)"));
    btn_add_spacing =
        themed_button(QStringLiteral("Add"), QStringLiteral("btn_add_spacing"), ButtonLook::Secondary, body);
    btn_remove_spacing =
        themed_button(QStringLiteral("Remove"), QStringLiteral("btn_remove_spacing"), ButtonLook::Secondary, body);
    grid->addWidget(list_group(QStringLiteral("Line spacings"), "box_spacing",
                               {spn_spacing_points, lst_spacings, spn_spacing, btn_add_spacing, btn_remove_spacing},
                               "lbl_spacing_points", body),
                    0, 2);

    // How the three are judged, and the cap that rests on them.
    QGroupBox* judging = group(QStringLiteral("Judging"), "box_judge", body);
    auto* judging_layout = form(judging);
    rad_judge_own = new QRadioButton(QStringLiteral("As set on the text"), judging);
    rad_judge_own->setObjectName(QStringLiteral("rad_judge_own"));
    rad_judge_own->setToolTip(QStringLiteral("Judge only what each run and paragraph sets itself"));
    rad_judge_seen = new QRadioButton(QStringLiteral("As the reader sees it"), judging);
    rad_judge_seen->setObjectName(QStringLiteral("rad_judge_seen"));
    rad_judge_seen->setToolTip(QStringLiteral("Judge what a reader of the document sees: the text's own values, else "
                                              "its styles, the document's defaults and theme"));
    judging_layout->addRow(rad_judge_own);
    judging_layout->addRow(rad_judge_seen);
    spn_pass_share = percent_spin("spn_pass_share", judging);
    spn_pass_share->setToolTip(QStringLiteral("Each earns its points when it passes on more than this share of the "
                                              "text"));
    judging_layout->addRow(named_label(QStringLiteral("Pass on more than"), "lbl_pass_share", judging), spn_pass_share);
    chk_cap = new QCheckBox(QStringLiteral("Cap total at"), judging);
    chk_cap->setObjectName(QStringLiteral("chk_cap"));
    spn_cap = points_spin("spn_cap", judging);
    judging_layout->addRow(chk_cap, spn_cap);
    spn_cap_share = percent_spin("spn_cap_share", judging);
    spn_cap_share->setToolTip(QStringLiteral("No cap when typeface, size and spacing each pass on more than this "
                                             "share of the text"));
    judging_layout->addRow(named_label(QStringLiteral("Unless all pass on"), "lbl_cap_share", judging), spn_cap_share);
    grid->addWidget(judging, 0, 3);
}

void SchemeDialog::build_rules_row(QWidget* body, QGridLayout* grid)
{
    QGroupBox* length = group(QStringLiteral("Length"), "box_length", body);
    auto* length_layout = form(length);
    spn_length_points = points_spin("spn_length_points", length);
    length_layout->addRow(named_label(QStringLiteral("Points"), "lbl_length_points", length), spn_length_points);
    spn_min_words = whole_spin("spn_min_words", 1, MAX_WORDS, QStringLiteral(" words"), length);
    spn_min_words->setToolTip(QStringLiteral("Below it, the points in proportion to the words"));
    length_layout->addRow(named_label(QStringLiteral("At least"), "lbl_min_words", length), spn_min_words);
    chk_max_words = new QCheckBox(QStringLiteral("At most"), length);
    chk_max_words->setObjectName(QStringLiteral("chk_max_words"));
    spn_max_words = whole_spin("spn_max_words", 1, MAX_WORDS, QStringLiteral(" words"), length);
    length_layout->addRow(chk_max_words, spn_max_words);
    spn_over_penalty = whole_spin("spn_over_penalty", 0, 100, QStringLiteral(" points"), length);
    spn_over_penalty->setToolTip(QStringLiteral("Off for each started 10% of the maximum above it"));
    length_layout->addRow(named_label(QStringLiteral("Per 10% over"), "lbl_over_penalty", length), spn_over_penalty);
    grid->addWidget(length, 1, 0);

    QGroupBox* content = group(QStringLiteral("Content"), "box_content", body);
    auto* content_layout = form(content);
    spn_content_points = points_spin("spn_content_points", content);
    content_layout->addRow(named_label(QStringLiteral("Points"), "lbl_content_points", content), spn_content_points);
    txt_keywords = new QLineEdit(content);
    txt_keywords->setObjectName(QStringLiteral("txt_keywords"));
    txt_keywords->setPlaceholderText(QStringLiteral("Words to look for"));
    txt_keywords->setToolTip(QStringLiteral("The points in the share of these words the text contains"));
    content_layout->addRow(named_label(QStringLiteral("Keywords"), "lbl_keywords", content), txt_keywords);
    spn_no_keywords_share = percent_spin("spn_no_keywords_share", content);
    spn_no_keywords_share->setToolTip(QStringLiteral("The share of the points given when there are no keywords"));
    content_layout->addRow(named_label(QStringLiteral("Without keywords"), "lbl_no_keywords_share", content),
                           spn_no_keywords_share);
    grid->addWidget(content, 1, 1);

    QGroupBox* lists = group(QStringLiteral("Lists"), "box_lists", body);
    auto* lists_layout = form(lists);
    chk_lists = new QCheckBox(QStringLiteral("Take off"), lists);
    chk_lists->setObjectName(QStringLiteral("chk_lists"));
    spn_lists_deduction = whole_spin("spn_lists_deduction", 0, 100, QStringLiteral(" points"), lists);
    lists_layout->addRow(chk_lists, spn_lists_deduction);
    spn_lists_share = percent_spin("spn_lists_share", lists);
    spn_lists_share->setToolTip(QStringLiteral("When more than this share of the paragraphs are list items"));
    lists_layout->addRow(named_label(QStringLiteral("When over"), "lbl_lists_share", lists), spn_lists_share);
    lists_layout->addRow(named_label(QStringLiteral("of the paragraphs are list items"), "lbl_lists_what", lists));
    grid->addWidget(lists, 1, 2);

    QGroupBox* pdf = group(QStringLiteral("PDF files: length alone"), "box_pdf", body);
    auto* pdf_layout = form(pdf);
    spn_pdf_words_per_point = whole_spin("spn_pdf_words_per_point", 1, MAX_WORDS, QStringLiteral(" words"), pdf);
    pdf_layout->addRow(named_label(QStringLiteral("1 point per"), "lbl_pdf_words_per_point", pdf),
                       spn_pdf_words_per_point);
    spn_pdf_cap = points_spin("spn_pdf_cap", pdf);
    spn_pdf_cap->setSuffix(QStringLiteral(" points"));
    pdf_layout->addRow(named_label(QStringLiteral("At most"), "lbl_pdf_cap", pdf), spn_pdf_cap);
    grid->addWidget(pdf, 1, 3);
}

void SchemeDialog::connect_edits()
{
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &SchemeDialog::check);
    for (QDoubleSpinBox* spin : findChildren<QDoubleSpinBox*>()) {
        // The inputs of the lists change nothing until added.
        if (spin != spn_size && spin != spn_spacing)
            connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SchemeDialog::check);
    }
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, &SchemeDialog::check);
    connect(rad_judge_own, &QRadioButton::toggled, this, &SchemeDialog::check);
    connect(txt_name, &QLineEdit::textChanged, this, &SchemeDialog::check);
    connect(txt_keywords, &QLineEdit::textChanged, this, &SchemeDialog::check);
    connect(txt_typeface, &QLineEdit::textChanged, this, &SchemeDialog::check);
    for (QListWidget* list : {lst_typefaces, lst_sizes, lst_spacings}) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &SchemeDialog::check);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SchemeDialog::check);
        connect(model, &QAbstractItemModel::dataChanged, this, &SchemeDialog::check);
        connect(list, &QListWidget::currentRowChanged, this, &SchemeDialog::check);
    }
}

MarkingScheme SchemeDialog::scheme() const
{
    MarkingScheme s;
    s.name = txt_name->text();
    s.judge = rad_judge_seen->isChecked() ? MarkingScheme::Judge::Seen : MarkingScheme::Judge::Own;
    s.typeface.points = spn_typeface_points->value();
    s.typeface.accepted.clear();
    for (int row = 0; row < lst_typefaces->count(); ++row)
        s.typeface.accepted.append(lst_typefaces->item(row)->text());
    s.size.points = spn_size_points->value();
    s.size.accepted_pt = numbers_of(lst_sizes);
    s.spacing.points = spn_spacing_points->value();
    s.spacing.accepted = numbers_of(lst_spacings);
    s.pass_share = share_of(spn_pass_share);
    s.length.points = spn_length_points->value();
    s.length.min_words = spn_min_words->value();
    s.length.max_words = chk_max_words->isChecked() ? std::optional<int>(spn_max_words->value()) : std::nullopt;
    s.length.over_penalty_per_10_percent = chk_max_words->isChecked() ? spn_over_penalty->value() : 0;
    s.content.points = spn_content_points->value();
    // The words of the field as the dashboard's keyword box takes them.
    s.content.keywords =
        txt_keywords->text() == shown_keywords_text_ ? shown_keywords_ : rubric_keywords(txt_keywords->text());
    s.content.no_keywords_share = share_of(spn_no_keywords_share);
    s.lists = chk_lists->isChecked() ? std::optional<MarkingScheme::Lists>(MarkingScheme::Lists{
                                           share_of(spn_lists_share), spn_lists_deduction->value()})
                                     : std::nullopt;
    s.cap = chk_cap->isChecked()
                ? std::optional<MarkingScheme::Cap>(MarkingScheme::Cap{share_of(spn_cap_share), spn_cap->value()})
                : std::nullopt;
    s.pdf.words_per_point = spn_pdf_words_per_point->value();
    s.pdf.cap = spn_pdf_cap->value();
    return s;
}

bool SchemeDialog::ask()
{
    return DialogDriver::run(this) == QDialog::Accepted;
}

void SchemeDialog::show_scheme(const MarkingScheme& s)
{
    filling_ = true;
    txt_name->setText(s.name);
    (s.judge == MarkingScheme::Judge::Seen ? rad_judge_seen : rad_judge_own)->setChecked(true);
    spn_typeface_points->setValue(s.typeface.points);
    lst_typefaces->clear();
    for (const QString& typeface : s.typeface.accepted) {
        auto* item = new QListWidgetItem(typeface, lst_typefaces);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    spn_size_points->setValue(s.size.points);
    fill_numbers(lst_sizes, s.size.accepted_pt, size_item_text);
    spn_spacing_points->setValue(s.spacing.points);
    fill_numbers(lst_spacings, s.spacing.accepted, spacing_item_text);
    spn_pass_share->setValue(s.pass_share * 100.0);
    spn_length_points->setValue(s.length.points);
    spn_min_words->setValue(s.length.min_words);
    chk_max_words->setChecked(s.length.max_words.has_value());
    spn_max_words->setValue(s.length.max_words.value_or(std::max(s.length.min_words * 2, 1000)));
    spn_over_penalty->setValue(s.length.over_penalty_per_10_percent);
    spn_content_points->setValue(s.content.points);
    shown_keywords_ = s.content.keywords;
    shown_keywords_text_ = s.content.keywords.join(QLatin1Char(' '));
    txt_keywords->setText(shown_keywords_text_);
    spn_no_keywords_share->setValue(s.content.no_keywords_share * 100.0);
    // A rule that is off shows the program's own values, ready to be switched on.
    const MarkingScheme::Lists lists = s.lists.value_or(MarkingScheme::Lists{});
    chk_lists->setChecked(s.lists.has_value());
    spn_lists_share->setValue(lists.above_share * 100.0);
    spn_lists_deduction->setValue(lists.deduction);
    const MarkingScheme::Cap cap = s.cap.value_or(MarkingScheme::Cap{});
    chk_cap->setChecked(s.cap.has_value());
    spn_cap_share->setValue(cap.perfect_above_share * 100.0);
    spn_cap->setValue(cap.cap);
    spn_pdf_words_per_point->setValue(s.pdf.words_per_point);
    spn_pdf_cap->setValue(s.pdf.cap);
    filling_ = false;
    check();
}

void SchemeDialog::check()
{
    if (filling_)
        return;
    const MarkingScheme s = scheme();
    const int total = s.typeface.points + s.size.points + s.spacing.points + s.length.points + s.content.points;
    lbl_total_points->setText(QStringLiteral("Total: ") + QString::number(total) + QStringLiteral(" points"));
    lbl_total_points->setStyleSheet(total == 100 ? QStringLiteral("font-weight: bold;")
                                                 : QStringLiteral("font-weight: bold; color: ") + StyleConfig::ERROR +
                                                       QLatin1Char(';'));
    const QString problem = scheme_problem(s);
    lbl_scheme_problem->setText(problem);
    btn_save_scheme->setEnabled(problem.isEmpty());
    btn_save_scheme_as->setEnabled(problem.isEmpty());

    spn_max_words->setEnabled(chk_max_words->isChecked());
    spn_over_penalty->setEnabled(chk_max_words->isChecked());
    spn_lists_share->setEnabled(chk_lists->isChecked());
    spn_lists_deduction->setEnabled(chk_lists->isChecked());
    spn_cap_share->setEnabled(chk_cap->isChecked());
    spn_cap->setEnabled(chk_cap->isChecked());
    btn_add_typeface->setEnabled(!txt_typeface->text().trimmed().isEmpty());
    btn_remove_typeface->setEnabled(lst_typefaces->currentItem() != nullptr);
    btn_remove_size->setEnabled(lst_sizes->currentItem() != nullptr);
    btn_remove_spacing->setEnabled(lst_spacings->currentItem() != nullptr);

    // A preset with the assessment's own keywords is still that preset.
    const QVector<MarkingScheme> presets = scheme_presets();
    const auto match = std::find_if(presets.cbegin(), presets.cend(), [&](MarkingScheme preset) {
        preset.content.keywords = s.content.keywords;
        return preset == s;
    });
    cmb_scheme_preset->setCurrentIndex(match == presets.cend() ? 0 : int(match - presets.cbegin()) + 1);
}

void SchemeDialog::choose_preset(int index)
{
    const QVector<MarkingScheme> presets = scheme_presets();
    if (index < 1 || index > presets.size())
        return;
    // The keywords belong to the assessment, not to a style guide: a preset keeps them.
    MarkingScheme preset = presets.at(index - 1);
    preset.content.keywords = scheme().content.keywords;
    show_scheme(preset);
}

void SchemeDialog::add_typeface()
{
    const QString typeface = txt_typeface->text().trimmed();
    if (typeface.isEmpty())
        return;
    const QList<QListWidgetItem*> same = lst_typefaces->findItems(typeface, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (same.isEmpty()) {
        auto* item = new QListWidgetItem(typeface, lst_typefaces);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        lst_typefaces->setCurrentItem(item);
    } else {
        lst_typefaces->setCurrentItem(same.first());
    }
    txt_typeface->clear();
}

void SchemeDialog::add_number(QListWidget* list, QDoubleSpinBox* input)
{
    input->interpretText();
    const double value = input->value();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toDouble() == value) {
            list->setCurrentRow(row);
            return;
        }
    }
    auto* item = new QListWidgetItem(list == lst_sizes ? size_item_text(value) : spacing_item_text(value), list);
    item->setData(Qt::UserRole, value);
    list->setCurrentItem(item);
}

bool SchemeDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txt_typeface) {
                add_typeface();
                return true;
            }
            if (watched == spn_size || watched == spn_spacing) {
                auto* input = static_cast<QDoubleSpinBox*>(watched);
                add_number(input == spn_size ? lst_sizes : lst_spacings, input);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SchemeDialog::load()
{
    const QStringList files =
        FileDialogs::get_open_file_names(this, QStringLiteral("Load Marking Scheme"), QString(), FILE_FILTER);
    if (files.isEmpty())
        return;
    const QString path = files.first();
    QByteArray bytes;
    try {
        bytes = read_download_file(path, QStringLiteral("marking scheme"));
    } catch (const LmsError& error) {
        show_message(this, QStringLiteral("Error"), error.text + QStringLiteral("\nThe fields are as they were."),
                     QStringLiteral("error"));
        return;
    }
    const SchemeRead read = read_scheme(bytes);
    if (!read.scheme) {
        show_message(this, QStringLiteral("Error"),
                     QStringLiteral("The marking scheme ") + quoted(QFileInfo(path).fileName()) +
                         QStringLiteral(" cannot be used:\n") + read.error +
                         QStringLiteral("\nThe fields are as they were."),
                     QStringLiteral("error"));
        return;
    }
    show_scheme(*read.scheme);
    lbl_scheme_file->setText(QStringLiteral("Loaded from ") + path);
    lbl_scheme_file->setVisible(true);
}

void SchemeDialog::save_as()
{
    const MarkingScheme s = scheme();
    if (!scheme_problem(s).isEmpty())
        return;
    // The chooser asks before it replaces a file.
    const QString path = FileDialogs::get_save_file_name(this, QStringLiteral("Save Marking Scheme As"),
                                                         proposed_file_name(s.name), FILE_FILTER);
    if (path.isEmpty() || !may_write_to(this, MarkedBatch(), path))
        return;
    const QString reason = replace_file(path, scheme_json(s));
    if (!reason.isEmpty()) {
        show_message(this, QStringLiteral("Error"),
                     QStringLiteral("Could not write '") + path + QStringLiteral("': ") + reason,
                     QStringLiteral("error"));
        return;
    }
    lbl_scheme_file->setText(QStringLiteral("Saved as ") + path);
    lbl_scheme_file->setVisible(true);
    show_message(this, QStringLiteral("Success"), QStringLiteral("Marking scheme saved to ") + path);
}

void SchemeDialog::try_save()
{
    if (scheme_problem(scheme()).isEmpty())
        accept();
}
