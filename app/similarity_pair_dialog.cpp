#include "app/similarity_pair_dialog.h"

#include "app/export_actions.h"
#include "reports/similarity_report_pdf.h"
#include "similarity/document_signals.h"
#include "ui/background_queue.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor SHARED_COLOUR(0xFF, 0xF3, 0xC4);
const QColor CURRENT_COLOUR(0xFF, 0xC1, 0x07);

QLabel* side_label(const SimilaritySide& side, QWidget* parent, const char* name)
{
    auto* label = new QLabel(side_name(side), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    return label;
}

QTextEdit* side_text(QWidget* parent, const char* name, const QString& accessible)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessible);
    edit->setReadOnly(true);
    edit->setAcceptRichText(false);
    edit->setPlainText(QStringLiteral("Reading\u2026"));
    return edit;
}

// Where a passage lies in a text's characters, from its words' places.
struct Span {
    int start = 0;
    int end = 0;
};

Span span_of(const SimilarityText& text, int first_word, int end_word)
{
    if (end_word <= first_word || first_word < 0 || end_word > static_cast<int>(text.word_end.size()))
        return {};
    return {text.word_start[static_cast<std::size_t>(first_word)],
            text.word_end[static_cast<std::size_t>(end_word - 1)]};
}

bool passages_fit(const std::vector<Passage>& passages, const SimilarityText& a, const SimilarityText& b)
{
    return std::all_of(passages.begin(), passages.end(), [&](const Passage& p) {
        return p.end_a <= static_cast<int>(a.words.size()) && p.end_b <= static_cast<int>(b.words.size());
    });
}

}  // namespace

struct SimilarityPairDialog::Loaded {
    SimilarityText a;
    SimilarityText b;
    std::vector<Passage> passages;
    QStringList facts;
    QString error;
};

SimilarityPairDialog::SimilarityPairDialog(QWidget* parent, const SimilaritySide& a, const SimilaritySide& b,
                                           const SimilarPair& pair, const SimilarityOptions& options)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , file_a_(a)
    , file_b_(b)
    , pair_(pair)
    , options_(options)
    , reader_(new BackgroundQueue(this))
    , writer_(new BackgroundQueue(this))
{
    const QString title = a.student + QStringLiteral(" and ") + b.student;
    setWindowTitle(QStringLiteral("Side by Side \u2014 ") + title);
    setObjectName(QStringLiteral("similarity_pair_dialog"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    add_dialog_header(layout, this, QStringLiteral("SIDE BY SIDE"), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 12, 20, 16);
    body_layout->setSpacing(10);

    lbl_pair = new QLabel(describe_pair(a.student, b.student, pair), body);
    lbl_pair->setObjectName(QStringLiteral("lbl_pair"));
    lbl_pair->setTextFormat(Qt::PlainText);
    lbl_pair->setWordWrap(true);
    lbl_pair->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    body_layout->addWidget(lbl_pair);

    auto* splitter = new QSplitter(Qt::Horizontal, body);
    const auto column = [splitter](QLabel*& name, QTextEdit*& edit, const SimilaritySide& file, const char* label_name,
                                   const char* edit_name) {
        auto* side = new QWidget(splitter);
        auto* side_layout = new QVBoxLayout(side);
        side_layout->setContentsMargins(0, 0, 6, 0);
        name = side_label(file, side, label_name);
        edit = side_text(side, edit_name, QStringLiteral("Text of ") + file.student);
        side_layout->addWidget(name);
        side_layout->addWidget(edit, 1);
        splitter->addWidget(side);
    };
    column(lbl_name_a, txt_a, a, "lbl_name_a", "txt_a");
    column(lbl_name_b, txt_b, b, "lbl_name_b", "txt_b");

    auto* facts = new QWidget(splitter);
    auto* facts_layout = new QVBoxLayout(facts);
    facts_layout->setContentsMargins(6, 0, 0, 0);
    auto* lbl_facts = new QLabel(QStringLiteral("Facts of the two files"), facts);
    lbl_facts->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    list_signals = new QListWidget(facts);
    list_signals->setObjectName(QStringLiteral("list_signals"));
    list_signals->setAccessibleName(QStringLiteral("Facts of the two files"));
    // Each fact wrapped to the column's width, never scrolled sideways.
    list_signals->setWordWrap(true);
    list_signals->setTextElideMode(Qt::ElideNone);
    list_signals->setResizeMode(QListView::Adjust);
    list_signals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_signals->setSpacing(3);
    auto* lbl_note = new QLabel(document_signals_caveat(), facts);
    lbl_note->setWordWrap(true);
    lbl_note->setStyleSheet(QStringLiteral("color: #555555; font-size: 11px;"));
    facts_layout->addWidget(lbl_facts);
    facts_layout->addWidget(list_signals, 1);
    facts_layout->addWidget(lbl_note);
    splitter->addWidget(facts);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 2);
    body_layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout();
    btn_prev_passage = themed_button(QStringLiteral("Previous Passage"), QStringLiteral("btn_prev_passage"),
                                     ButtonLook::Secondary, body);
    btn_prev_passage->setToolTip(QStringLiteral("Previous shared passage (Shift+F3)"));
    lbl_passage = new QLabel(body);
    lbl_passage->setObjectName(QStringLiteral("lbl_passage"));
    lbl_passage->setMinimumWidth(140);
    lbl_passage->setAlignment(Qt::AlignCenter);
    btn_next_passage =
        themed_button(QStringLiteral("Next Passage"), QStringLiteral("btn_next_passage"), ButtonLook::Secondary, body);
    btn_next_passage->setToolTip(QStringLiteral("Next shared passage (F3)"));
    btn_save_report = themed_button(QStringLiteral("Save PDF Report\u2026"), QStringLiteral("btn_save_report"),
                                    ButtonLook::Secondary, body);
    btn_save_report->setAccessibleDescription(QStringLiteral("Save both texts and their shared passages as a PDF"));
    btn_close = themed_button(QStringLiteral("Close"), QStringLiteral("btn_close"), ButtonLook::Secondary, body);
    buttons->addWidget(btn_prev_passage);
    buttons->addWidget(lbl_passage);
    buttons->addWidget(btn_next_passage);
    buttons->addStretch();
    buttons->addWidget(btn_save_report);
    buttons->addWidget(btn_close);
    body_layout->addLayout(buttons);
    layout->addWidget(body, 1);

    for (QPushButton* button : {btn_prev_passage, btn_next_passage, btn_save_report})
        button->setEnabled(false);
    lbl_passage->setText(QStringLiteral("Reading\u2026"));

    connect(btn_prev_passage, &QPushButton::clicked, this, [this] { show_passage(current_ - 1); });
    connect(btn_next_passage, &QPushButton::clicked, this, [this] { show_passage(current_ + 1); });
    connect(btn_save_report, &QPushButton::clicked, this, &SimilarityPairDialog::save_report);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    // The keys click the buttons, so they do only what the buttons could.
    const auto key = [this](const QKeySequence& keys, QPushButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    };
    key(QKeySequence(Qt::Key_F3), btn_next_passage);
    key(QKeySequence(Qt::ALT | Qt::Key_Down), btn_next_passage);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), btn_prev_passage);
    key(QKeySequence(Qt::ALT | Qt::Key_Up), btn_prev_passage);

    resize(1240, 720);

    reader_->post(
        [a, b, pair, options] {
            Loaded loaded;
            for (const DocumentSignal& signal : document_signals(a.path, b.path))
                loaded.facts.append(signal.text);
            const QString text_a = read_submission_text(a.path);
            const QString text_b = read_submission_text(b.path);
            if (text_a.isEmpty() || text_b.isEmpty()) {
                loaded.error = (text_a.isEmpty() ? a.path : b.path) +
                               QStringLiteral(" is no longer there to be read: the passages cannot be shown.");
                return loaded;
            }
            loaded.a = fingerprint_text(a.student, text_a, options.fingerprints);
            loaded.b = fingerprint_text(b.student, text_b, options.fingerprints);
            loaded.passages = pair.passages;
            // A file changed since the check: its passages are found again from the two texts alone.
            if (loaded.passages.empty() || !passages_fit(loaded.passages, loaded.a, loaded.b)) {
                SimilarityOptions alone = options;
                alone.threshold = 0;
                alone.common_share = 1;
                const SimilarityResult again = check_similarity({loaded.a, loaded.b}, {}, alone);
                loaded.passages = again.pairs.empty() ? std::vector<Passage>() : again.pairs.front().passages;
            }
            return loaded;
        },
        [this](const Loaded& loaded) { adopt(loaded); });
}

SimilarityPairDialog::~SimilarityPairDialog()
{
    reader_->drop_waiting();
}

void SimilarityPairDialog::adopt(const Loaded& loaded)
{
    loaded_ = true;
    facts_ = loaded.facts;
    list_signals->clear();
    if (facts_.isEmpty())
        list_signals->addItem(
            QStringLiteral("The two files have no document identifier, editing session, author or image in common."));
    else
        list_signals->addItems(facts_);
    btn_save_report->setEnabled(true);
    unread_ = loaded.error;
    if (!unread_.isEmpty()) {
        txt_a->setPlainText(unread_);
        txt_b->clear();
        lbl_passage->setText(QString());
        emit texts_loaded();
        return;
    }
    text_a_ = loaded.a;
    text_b_ = loaded.b;
    passages_ = loaded.passages;
    txt_a->setPlainText(text_a_.text);
    txt_b->setPlainText(text_b_.text);
    if (passages_.empty())
        lbl_passage->setText(QStringLiteral("No shared passage"));
    show_passage(0);
    emit texts_loaded();
}

void SimilarityPairDialog::show_passage(int index)
{
    if (index < 0 || index >= passage_count())
        return;
    current_ = index;
    highlight();
    const Passage& p = passages_.at(static_cast<std::size_t>(index));
    scroll_to(txt_a, span_of(text_a_, p.start_a, p.end_a).start);
    scroll_to(txt_b, span_of(text_b_, p.start_b, p.end_b).start);
    lbl_passage->setText(QStringLiteral("Passage ") + QString::number(index + 1) + QStringLiteral(" of ") +
                         QString::number(passage_count()));
    btn_prev_passage->setEnabled(index > 0);
    btn_next_passage->setEnabled(index + 1 < passage_count());
}

void SimilarityPairDialog::highlight()
{
    const auto selections = [this](QTextEdit* edit, const SimilarityText& text, bool side_a) {
        QList<QTextEdit::ExtraSelection> list;
        for (std::size_t i = 0; i < passages_.size(); ++i) {
            const Passage& p = passages_[i];
            const Span span = side_a ? span_of(text, p.start_a, p.end_a) : span_of(text, p.start_b, p.end_b);
            if (span.end <= span.start)
                continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(edit->document());
            selection.cursor.setPosition(span.start);
            selection.cursor.setPosition(span.end, QTextCursor::KeepAnchor);
            const bool current = static_cast<int>(i) == current_;
            selection.format.setBackground(current ? CURRENT_COLOUR : SHARED_COLOUR);
            if (current)
                selection.format.setProperty(CURRENT_PASSAGE_PROPERTY, true);
            list.append(selection);
        }
        edit->setExtraSelections(list);
    };
    selections(txt_a, text_a_, true);
    selections(txt_b, text_b_, false);
}

void SimilarityPairDialog::scroll_to(QTextEdit* edit, int position)
{
    // Both sides put the passage's first line at the same height, a fifth down the view.
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
    QScrollBar* bar = edit->verticalScrollBar();
    const int line_top = edit->cursorRect(cursor).top();
    bar->setValue(bar->value() + line_top - edit->viewport()->height() / 5);
}

void SimilarityPairDialog::save_report()
{
    const auto report_side = [](const SimilaritySide& side, double share) {
        SimilarityReportSide out;
        out.student = side.student;
        out.display = side.display == side.student ? QString() : side.display;
        if (side.earlier) {
            out.course = side.course;
            out.assessment = side.assessment;
        }
        out.file = QFileInfo(side.path).fileName();
        out.share = share;
        return out;
    };
    SimilarityReport report;
    report.course = file_a_.course;
    report.assessment = file_a_.assessment;
    report.a = report_side(file_a_, pair_.share_a);
    report.b = report_side(file_b_, pair_.share_b);
    report.passage_count = unread_.isEmpty() ? passage_count() : static_cast<int>(pair_.passages.size());
    for (const Passage& p : passages_) {
        const Passage as_b{p.start_b, p.end_b, p.start_a, p.end_a};
        report.passages.push_back(
            {passage_text(text_a_, p), passage_text(text_b_, as_b), p.end_a - p.start_a, p.end_b - p.start_b});
    }
    report.passages_note = unread_;
    report.facts = facts_;
    report.caveat = document_signals_caveat();

    const QString path =
        FileDialogs::get_save_file_name(this, QStringLiteral("Save PDF Report"), similarity_report_file_name(report),
                                        QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    MarkedBatch both;
    for (const SimilaritySide* side : {&file_a_, &file_b_})
        both.append({SubmissionInput::of_file(side->path), GradingResult()});
    if (!may_write_to(this, both, path))
        return;
    // Drawn and written on the writer's thread; the button waits for the outcome, so one report is
    // written at a time and success is said only once the file is committed.
    btn_save_report->setEnabled(false);
    btn_save_report->setText(QStringLiteral("Saving\u2026"));
    writer_->post(
        [report, path]() -> QString {
            try {
                const QByteArray pdf = render_similarity_report(report);
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
                    return QStringLiteral("The report cannot be written to ") + path + QStringLiteral(": ") +
                           file.errorString();
            } catch (const SimilarityReportError& error) {
                return error.text;
            }
            return QString();
        },
        [this, path](const QString& error) {
            btn_save_report->setText(QStringLiteral("Save PDF Report\u2026"));
            btn_save_report->setEnabled(true);
            if (!error.isEmpty())
                show_message(this, QStringLiteral("Error"), error, QStringLiteral("error"));
            else
                show_message(this, QStringLiteral("Success"), QStringLiteral("Report saved to ") + path);
            emit report_saved(error.isEmpty());
        });
}

void show_similarity_pair(QWidget* parent, const SimilaritySide& a, const SimilaritySide& b, const SimilarPair& pair,
                          const SimilarityOptions& options)
{
    auto* dialog = new SimilarityPairDialog(parent, a, b, pair, options);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogDriver::run(dialog);
}
