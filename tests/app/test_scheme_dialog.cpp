#include "app/scheme_dialog.h"
#include "app/widget_lookup.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "ui/file_dialogs.h"
#include "ui/style_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A scheme that differs from the default in every part, with values the fields must keep exactly:
// a keyword of two words, a share of three decimals, a spacing of two.
MarkingScheme edited_scheme()
{
    MarkingScheme scheme;
    scheme.name = QStringLiteral("Hist 2 \u201CSources\u201D");
    scheme.judge = MarkingScheme::Judge::Seen;
    scheme.typeface = {25, {QStringLiteral("Arial"), QStringLiteral("Calibri")}};
    scheme.size = {10, {11.0, 11.5}};
    scheme.spacing = {5, {1.15, 2.0}};
    scheme.pass_share = 0.855;
    scheme.length = {20, 1500, 2000, 5};
    scheme.content = {40, {QStringLiteral("empire"), QStringLiteral("trade routes")}, 0.07};
    scheme.lists.reset();
    scheme.cap = MarkingScheme::Cap{0.95, 70};
    scheme.pdf = {12, 60};
    return scheme;
}

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// Replaces what a field holds by typing, as the lecturer would.
void type_into(QWidget* field, const QString& text)
{
    field->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        spin->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    QTest::keyClicks(field, text);
}

QString problem_of(const SchemeDialog& d)
{
    return widget<QLabel>(&d, "lbl_scheme_problem")->text();
}

bool can_save(const SchemeDialog& d)
{
    return widget<QPushButton>(&d, "btn_save_scheme")->isEnabled();
}

// The dialog shown, as the lecturer sees it.
struct ShownDialog {
    explicit ShownDialog(const MarkingScheme& scheme)
        : dialog(scheme)
    {
        dialog.show();
    }
    ~ShownDialog() { FileDialogs::clear_answers(); }
    SchemeDialog dialog;
};

}  // namespace

// The marking scheme dialog driven by typing and clicking: the problem after every edit, the
// presets, and the scheme's file read and written.
class TestSchemeDialog : public QObject
{
    Q_OBJECT

private slots:
    void fields_give_the_scheme_back_data();
    void fields_give_the_scheme_back();
    void typed_values_data();
    void typed_values();
    void emptied_lists_data();
    void emptied_lists();
    void return_in_a_list_input_adds_and_does_not_save();
    void switches_and_keywords();
    void presets_data();
    void presets();
    void load_data();
    void load();
    void save_as_writes_what_load_reads();
    void save_as_refusals_data();
    void save_as_refusals();
    void save_and_cancel_through_the_driver();
    void every_widget_is_named();
    void fits_a_laptop_screen();
};

void TestSchemeDialog::fields_give_the_scheme_back_data()
{
    QTest::addColumn<MarkingScheme>("scheme");
    for (const MarkingScheme& preset : scheme_presets())
        QTest::addRow("%s", qPrintable(preset.name)) << preset;
    QTest::addRow("edited") << edited_scheme();
    MarkingScheme lists_only = default_scheme();
    lists_only.cap.reset();
    lists_only.lists = MarkingScheme::Lists{0.3, 25};
    lists_only.length.max_words = 900;
    QTest::addRow("cap off, lists changed, maximum without penalty") << lists_only;
}

// Every field is read back into the part of the scheme it was filled from.
void TestSchemeDialog::fields_give_the_scheme_back()
{
    QFETCH(MarkingScheme, scheme);
    const ShownDialog shown(scheme);
    QVERIFY(shown.dialog.scheme() == scheme);
    QCOMPARE(problem_of(shown.dialog), QString());
    QVERIFY(can_save(shown.dialog));
}

void TestSchemeDialog::typed_values_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("maximum_on");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("good");
    QTest::addRow("points short of 100") << QByteArray("spn_content_points") << false << QStringLiteral("35")
                                         << QStringLiteral("points: the five criteria give 95, not 100")
                                         << QStringLiteral("Total: 95 points") << QStringLiteral("40");
    QTest::addRow("points over 100") << QByteArray("spn_typeface_points") << false << QStringLiteral("25")
                                     << QStringLiteral("points: the five criteria give 110, not 100")
                                     << QStringLiteral("Total: 110 points") << QStringLiteral("15");
    QTest::addRow("maximum below minimum") << QByteArray("spn_max_words") << true << QStringLiteral("400")
                                           << QStringLiteral("length.max_words: 400 is below min_words (500)")
                                           << QStringLiteral("Total: 100 points") << QStringLiteral("600");
}

void TestSchemeDialog::typed_values()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, maximum_on);
    QFETCH(QString, bad);
    QFETCH(QString, problem);
    QFETCH(QString, total);
    QFETCH(QString, good);
    const ShownDialog shown(default_scheme());
    const SchemeDialog& d = shown.dialog;
    if (maximum_on)
        click(widget<QCheckBox>(&d, "chk_max_words"));

    type_into(widget<QAbstractSpinBox>(&d, field.constData()), bad);
    QCOMPARE(problem_of(d), problem);
    QCOMPARE(widget<QLabel>(&d, "lbl_total_points")->text(), total);
    QVERIFY(!can_save(d));
    QVERIFY(!widget<QPushButton>(&d, "btn_save_scheme_as")->isEnabled());

    type_into(widget<QAbstractSpinBox>(&d, field.constData()), good);
    QCOMPARE(problem_of(d), QString());
    QCOMPARE(widget<QLabel>(&d, "lbl_total_points")->text(), QStringLiteral("Total: 100 points"));
    QVERIFY(can_save(d));
    QVERIFY(widget<QPushButton>(&d, "btn_save_scheme_as")->isEnabled());
}

void TestSchemeDialog::emptied_lists_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("remove");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("add");
    QTest::addColumn<MarkingScheme>("fixed");

    MarkingScheme typeface = default_scheme();
    typeface.typeface.accepted = QStringList{QStringLiteral("Arial")};
    QTest::addRow("typefaces") << QByteArray("lst_typefaces") << QByteArray("btn_remove_typeface")
                               << QStringLiteral("typeface.accepted: the list is empty") << QByteArray("txt_typeface")
                               << QStringLiteral("  Arial ") << QByteArray("btn_add_typeface") << typeface;
    MarkingScheme size = default_scheme();
    size.size.accepted_pt = {11.5};
    QTest::addRow("sizes") << QByteArray("lst_sizes") << QByteArray("btn_remove_size")
                           << QStringLiteral("size.accepted_pt: the list is empty") << QByteArray("spn_size")
                           << QStringLiteral("11.5") << QByteArray("btn_add_size") << size;
    MarkingScheme spacing = default_scheme();
    spacing.spacing.accepted = {1.15};
    QTest::addRow("spacings") << QByteArray("lst_spacings") << QByteArray("btn_remove_spacing")
                              << QStringLiteral("spacing.accepted: the list is empty") << QByteArray("spn_spacing")
                              << QStringLiteral("1.15") << QByteArray("btn_add_spacing") << spacing;
}

void TestSchemeDialog::emptied_lists()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, remove);
    QFETCH(QString, problem);
    QFETCH(QByteArray, input);
    QFETCH(QString, typed);
    QFETCH(QByteArray, add);
    QFETCH(MarkingScheme, fixed);
    const ShownDialog shown(default_scheme());
    const SchemeDialog& d = shown.dialog;
    auto* items = widget<QListWidget>(&d, list.constData());
    auto* remove_button = widget<QPushButton>(&d, remove.constData());
    QVERIFY(!remove_button->isEnabled());  // nothing chosen to remove

    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualItemRect(items->item(0)).center());
    click(remove_button);
    QCOMPARE(items->count(), 0);
    QCOMPARE(problem_of(d), problem);
    QVERIFY(!can_save(d));

    type_into(widget<QWidget>(&d, input.constData()), typed);
    click(widget<QPushButton>(&d, add.constData()));
    QCOMPARE(problem_of(d), QString());
    QVERIFY(can_save(d));
    QVERIFY(d.scheme() == fixed);
    // The same value again is not listed twice.
    type_into(widget<QWidget>(&d, input.constData()), typed);
    click(widget<QPushButton>(&d, add.constData()));
    QCOMPARE(items->count(), 1);
}

void TestSchemeDialog::return_in_a_list_input_adds_and_does_not_save()
{
    const ShownDialog shown(default_scheme());
    const SchemeDialog& d = shown.dialog;
    type_into(widget<QLineEdit>(&d, "txt_typeface"), QStringLiteral("Georgia"));
    QTest::keyClick(widget<QLineEdit>(&d, "txt_typeface"), Qt::Key_Return);
    type_into(widget<QDoubleSpinBox>(&d, "spn_size"), QStringLiteral("13"));
    QTest::keyClick(widget<QDoubleSpinBox>(&d, "spn_size"), Qt::Key_Return);
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(d.scheme().typeface.accepted, QStringList({QStringLiteral("Times New Roman"), QStringLiteral("Georgia")}));
    QCOMPARE(d.scheme().size.accepted_pt, QVector<double>({12.0, 13.0}));

    // Elsewhere Return saves, as the dialog's default button.
    QTest::keyClick(widget<QLineEdit>(&d, "txt_name"), Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TestSchemeDialog::switches_and_keywords()
{
    const ShownDialog shown(default_scheme());
    const SchemeDialog& d = shown.dialog;
    click(widget<QCheckBox>(&d, "chk_lists"));
    click(widget<QCheckBox>(&d, "chk_cap"));
    QVERIFY(!d.scheme().lists);
    QVERIFY(!d.scheme().cap);
    QVERIFY(!widget<QSpinBox>(&d, "spn_lists_deduction")->isEnabled());
    QVERIFY(!widget<QSpinBox>(&d, "spn_cap")->isEnabled());
    QCOMPARE(problem_of(d), QString());

    click(widget<QCheckBox>(&d, "chk_cap"));
    type_into(widget<QSpinBox>(&d, "spn_cap"), QStringLiteral("70"));
    type_into(widget<QDoubleSpinBox>(&d, "spn_cap_share"), QStringLiteral("95.5"));
    QCOMPARE(d.scheme().cap->cap, 70);
    QCOMPARE(d.scheme().cap->perfect_above_share, 0.955);

    click(widget<QCheckBox>(&d, "chk_max_words"));
    type_into(widget<QSpinBox>(&d, "spn_max_words"), QStringLiteral("2000"));
    type_into(widget<QSpinBox>(&d, "spn_over_penalty"), QStringLiteral("5"));
    QCOMPARE(d.scheme().length.max_words, std::optional<int>(2000));
    QCOMPARE(d.scheme().length.over_penalty_per_10_percent, 5);
    click(widget<QCheckBox>(&d, "chk_max_words"));
    QCOMPARE(d.scheme().length.max_words, std::nullopt);
    QCOMPARE(d.scheme().length.over_penalty_per_10_percent, 0);

    click(widget<QRadioButton>(&d, "rad_judge_seen"));
    QCOMPARE(d.scheme().judge, MarkingScheme::Judge::Seen);

    // Typed keywords are the text's words, lower-cased, as the dashboard's keyword box takes them.
    type_into(widget<QLineEdit>(&d, "txt_keywords"), QStringLiteral("Empire  trade\u00A0Routes"));
    QCOMPARE(d.scheme().content.keywords,
             QStringList({QStringLiteral("empire"), QStringLiteral("trade"), QStringLiteral("routes")}));
    // Edited away from every preset, the scheme is a custom one.
    QCOMPARE(widget<QComboBox>(&d, "cmb_scheme_preset")->currentText(), QStringLiteral("Custom"));
}

void TestSchemeDialog::presets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("preset");
    QTest::addRow("Brinmoor standard") << QStringLiteral("B") << 0;
    QTest::addRow("APA 7") << QStringLiteral("A") << 1;
    QTest::addRow("MLA 9") << QStringLiteral("M") << 2;
}

void TestSchemeDialog::presets()
{
    QFETCH(QString, typed);
    QFETCH(int, preset);
    // The preset's rules with the keywords that were typed: they belong to the assessment.
    MarkingScheme expected = scheme_presets().at(preset);
    expected.content.keywords = edited_scheme().content.keywords;
    QVERIFY(!expected.content.keywords.isEmpty());
    const ShownDialog shown(edited_scheme());
    const SchemeDialog& d = shown.dialog;
    auto* presets = widget<QComboBox>(&d, "cmb_scheme_preset");
    QCOMPARE(presets->currentText(), QStringLiteral("Custom"));

    // Chosen from the keyboard, as with the list open.
    presets->setFocus();
    QTest::keyClicks(presets, typed);
    QCOMPARE(presets->currentText(), expected.name);
    QVERIFY(d.scheme() == expected);
    QCOMPARE(widget<QLineEdit>(&d, "txt_name")->text(), expected.name);
    QCOMPARE(widget<QListWidget>(&d, "lst_typefaces")->count(), expected.typeface.accepted.size());
    QCOMPARE(widget<QRadioButton>(&d, "rad_judge_seen")->isChecked(), expected.judge == MarkingScheme::Judge::Seen);
    QVERIFY(widget<QCheckBox>(&d, "chk_lists")->isChecked());
    QVERIFY(!widget<QCheckBox>(&d, "chk_max_words")->isChecked());
    QCOMPARE(problem_of(d), QString());
    QVERIFY(can_save(d));
}

void TestSchemeDialog::load_data()
{
    QTest::addColumn<QString>("file");  // in the test's folder
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");  // empty: loaded
    MarkingScheme short_of_points = edited_scheme();
    short_of_points.content.points = 35;
    QTest::addRow("valid") << QStringLiteral("hist.json") << scheme_json(edited_scheme()) << QString();
    QTest::addRow("points short") << QStringLiteral("short.json") << scheme_json(short_of_points)
                                  << QStringLiteral(
                                         "The marking scheme \u201Cshort.json\u201D cannot be used:\npoints: "
                                         "the five criteria give 95, not 100\nThe fields are as they were.");
    QTest::addRow("not JSON") << QStringLiteral("notes.json") << QByteArray("typeface: Arial\n")
                              << QStringLiteral("The marking scheme \u201Cnotes.json\u201D cannot be used:\nnot a JSON "
                                                "document: illegal value at byte 1\nThe fields are as they were.");
    QTest::addRow("a folder") << QStringLiteral("folder.json") << QByteArray() << QStringLiteral("is a folder");
    QTest::addRow("missing") << QStringLiteral("gone.json") << QByteArray() << QStringLiteral("does not exist");
}

void TestSchemeDialog::load()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    const QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (file == QLatin1String("folder.json"))
        QVERIFY(QDir().mkpath(path));
    else if (!contents.isEmpty())
        QVERIFY(write(path, contents));

    const ShownDialog shown(default_scheme());
    const SchemeDialog& d = shown.dialog;
    type_into(widget<QLineEdit>(&d, "txt_keywords"), QStringLiteral("empire"));
    const MarkingScheme before = d.scheme();
    MessageCapture messages;
    FileDialogs::queue_answer(path);
    click(widget<QPushButton>(&d, "btn_load_scheme"));
    QCOMPARE(FileDialogs::last_request().filter, QStringLiteral("Marking Schemes (*.json)"));

    if (message.isEmpty()) {
        QCOMPARE(messages.messages.size(), 0);
        QVERIFY(d.scheme() == edited_scheme());
        QCOMPARE(widget<QLabel>(&d, "lbl_scheme_file")->text(), QStringLiteral("Loaded from ") + path);
        QCOMPARE(widget<QComboBox>(&d, "cmb_scheme_preset")->currentText(), QStringLiteral("Custom"));
        return;
    }
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().type, QStringLiteral("error"));
    QVERIFY2(messages.messages.first().text.contains(message), qPrintable(messages.messages.first().text));
    QVERIFY(d.scheme() == before);
    QCOMPARE(widget<QLabel>(&d, "lbl_scheme_file")->text(), QString());
}

void TestSchemeDialog::save_as_writes_what_load_reads()
{
    const QTemporaryDir dir;
    const ShownDialog shown(edited_scheme());
    const SchemeDialog& d = shown.dialog;
    type_into(widget<QLineEdit>(&d, "txt_name"), QStringLiteral("CS101 Essay 1"));
    type_into(widget<QSpinBox>(&d, "spn_pdf_cap"), QStringLiteral("50"));
    MessageCapture messages;
    // Typed without its extension, as the chooser allows.
    FileDialogs::queue_answer(dir.filePath(QStringLiteral("essay-1")));
    click(widget<QPushButton>(&d, "btn_save_scheme_as"));

    const FileDialogs::Request asked = FileDialogs::last_request();
    QCOMPARE(asked.dir, QStringLiteral("cs101-essay-1.json"));
    QCOMPARE(asked.filter, QStringLiteral("Marking Schemes (*.json)"));
    const QString written = dir.filePath(QStringLiteral("essay-1.json"));
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().type, QStringLiteral("info"));
    QCOMPARE(messages.messages.first().text, QStringLiteral("Marking scheme saved to ") + written);
    QCOMPARE(widget<QLabel>(&d, "lbl_scheme_file")->text(), QStringLiteral("Saved as ") + written);

    const SchemeRead reread = read_scheme(read(written));
    QCOMPARE(reread.error, QString());
    QVERIFY(*reread.scheme == d.scheme());
    QCOMPARE(reread.scheme->name, QStringLiteral("CS101 Essay 1"));
    QCOMPARE(reread.scheme->pdf.cap, 50);

    // Loaded into another dialog, the file gives the same fields.
    const ShownDialog other(default_scheme());
    FileDialogs::queue_answer(written);
    click(widget<QPushButton>(&other.dialog, "btn_load_scheme"));
    QVERIFY(other.dialog.scheme() == d.scheme());
}

void TestSchemeDialog::save_as_refusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("there");  // what is at the path before; empty: nothing
    QTest::addColumn<QString>("message");
    QTest::addRow("folder missing") << QStringLiteral("missing/scheme.json") << QByteArray()
                                    << QStringLiteral("No such file or directory");
    QTest::addRow("a student's document") << QStringLiteral("essay.docx") << QByteArray("PK\x03\x04 not ours")
                                          << QStringLiteral("is a student's document and is left as it is");
}

// A write that fails, or would go over someone's work, is reported, and nothing changes.
void TestSchemeDialog::save_as_refusals()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, there);
    QFETCH(QString, message);
    const QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (!there.isEmpty())
        QVERIFY(write(path, there));
    const ShownDialog shown(default_scheme());
    MessageCapture messages;
    FileDialogs::queue_answer(path);
    click(widget<QPushButton>(&shown.dialog, "btn_save_scheme_as"));
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().type, QStringLiteral("error"));
    QVERIFY2(messages.messages.first().text.contains(message), qPrintable(messages.messages.first().text));
    QCOMPARE(read(path), there);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), there.isEmpty() ? 0 : 1);
    QCOMPARE(widget<QLabel>(&shown.dialog, "lbl_scheme_file")->text(), QString());
}

void TestSchemeDialog::save_and_cancel_through_the_driver()
{
    {
        const DialogObserver<SchemeDialog> observer([](SchemeDialog* d) {
            d->show();
            type_into(widget<QLineEdit>(d, "txt_name"), QStringLiteral("CS101 Essay 1"));
            click(widget<QPushButton>(d, "btn_save_scheme"));
        });
        SchemeDialog dialog(default_scheme());
        QVERIFY(dialog.ask());
        QCOMPARE(dialog.scheme().name, QStringLiteral("CS101 Essay 1"));
    }
    {
        // Save does nothing while there is a problem, even when clicked.
        const DialogObserver<SchemeDialog> observer([](SchemeDialog* d) {
            d->show();
            type_into(widget<QLineEdit>(d, "txt_name"), QStringLiteral(" "));
            QCOMPARE(problem_of(*d), QStringLiteral("name: the scheme has no name"));
            click(widget<QPushButton>(d, "btn_save_scheme"));
            QCOMPARE(d->result(), int(QDialog::Rejected));
            click(widget<QPushButton>(d, "btn_cancel_scheme"));
        });
        SchemeDialog dialog(default_scheme());
        QVERIFY(!dialog.ask());
    }
}

// Tests and assistive tools find every part by its name; Qt's own parts of a widget are Qt's.
void TestSchemeDialog::every_widget_is_named()
{
    const ShownDialog shown(default_scheme());
    QStringList unnamed;
    int own = 0;
    for (const QWidget* w : shown.dialog.findChildren<QWidget*>()) {
        const QWidget* owner = w->parentWidget();
        bool inside_a_qt_part = false;
        for (; owner && owner != &shown.dialog; owner = owner->parentWidget()) {
            if (owner->objectName().endsWith(QLatin1String("container")) ||  // a scroll bar's
                qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner) ||
                qobject_cast<const QListWidget*>(owner))
                inside_a_qt_part = true;
        }
        if (inside_a_qt_part)
            continue;
        ++own;
        if (w->objectName().isEmpty())
            unnamed.append(QString::fromLatin1(w->metaObject()->className()));
    }
    QCOMPARE(unnamed, QStringList());
    QVERIFY2(own > 70, qPrintable(QString::number(own)));
}

// Under the window's style sheet the fields need no scrolling on a 1366 × 768 laptop screen.
void TestSchemeDialog::fits_a_laptop_screen()
{
    QWidget window;
    window.setStyleSheet(app_style_sheet());
    SchemeDialog dialog(default_scheme(), &window);
    dialog.ensurePolished();
    const QWidget* fields = widget<QWidget>(&dialog, "scheme_fields");
    const int needed = dialog.sizeHint().height() - widget<QScrollArea>(&dialog, "scroll_scheme")->sizeHint().height() +
                       fields->sizeHint().height();
    QVERIFY2(needed < 700, qPrintable(QString::number(needed)));
    QVERIFY2(fields->sizeHint().width() < 1366 - 40, qPrintable(QString::number(fields->sizeHint().width())));
    QVERIFY(dialog.minimumHeight() <= 480);
}

QTEST_MAIN(TestSchemeDialog)
#include "test_scheme_dialog.moc"
