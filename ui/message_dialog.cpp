#include "ui/message_dialog.h"

#include "paths/path_manager.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/style_sheet.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int DIALOG_WIDTH = 400;
constexpr int DIALOG_HEIGHT = 200;

// A word-wrapped label that also breaks inside a word longer than its width (a folder path with
// no spaces), so no message can widen the dialog. Unwrapped, it is a plain QLabel.
class WrappingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return wordWrap() || QLabel::hasHeightForWidth(); }

    int heightForWidth(int width) const override
    {
        if (!wordWrap())
            return QLabel::heightForWidth(width);
        const QMargins m = contentsMargins();
        QTextLayout layout;
        return lay_out(layout, width - m.left() - m.right()) + m.top() + m.bottom();
    }

    QSize minimumSizeHint() const override
    {
        if (!wordWrap())
            return QLabel::minimumSizeHint();
        return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
    }

    QSize sizeHint() const override
    {
        if (!wordWrap())
            return QLabel::sizeHint();
        const int width = std::min(fontMetrics().horizontalAdvance(text()) + 1, DIALOG_WIDTH);
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!wordWrap()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        QTextLayout layout;
        lay_out(layout, area.width());
        layout.draw(&painter, area.topLeft());
    }

private:
    // Lays the text out in lines of `width`; returns the height used.
    int lay_out(QTextLayout& layout, int width) const
    {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return int(std::ceil(y));
    }
};

}  // namespace

ModernDialog::ModernDialog(QWidget* parent, const QString& title, const QString& message, const QString& icon_type)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , icon_type(icon_type)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString logo = PathManager::get_asset_path(QStringLiteral("logo.png"));
    if (QFile::exists(logo))
        setWindowIcon(QIcon(logo));

    const QString colour = colour_for(icon_type);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    lbl_title = add_dialog_header(layout, this, title.toUpper(), colour);

    auto* body = new QWidget(this);
    body->setStyleSheet(QStringLiteral("background-color: white;"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 20, 20, 20);
    lbl_message = new WrappingLabel(message, body);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    // Messages carry file names and course codes: never let them be read as markup.
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setWordWrap(true);
    lbl_message->setStyleSheet(QStringLiteral("font-size: 14px; color: #333;"));
    body_layout->addWidget(lbl_message, 1);
    body_layout->addSpacing(10);

    auto* buttons = new QHBoxLayout();
    button_row = buttons;
    buttons->addStretch();
    btn_ok = new QPushButton(QStringLiteral("OK"), body);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setCursor(Qt::PointingHandCursor);
    btn_ok->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border-radius: 5px; "
                                         "padding: 8px 25px; font-weight: bold; }"
                                         "QPushButton:hover { background-color: #333; }")
                              .arg(colour));
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btn_ok);
    body_layout->addLayout(buttons);
    layout->addWidget(body);

    // The width never changes: a long message wraps inside it and the dialog grows downwards, up
    // to the screen's height; beyond that the message scrolls.
    setFixedWidth(DIALOG_WIDTH);
    const int needed = layout->hasHeightForWidth() ? layout->heightForWidth(DIALOG_WIDTH) : 0;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() : 0;
    if (room > 0 && needed > room) {
        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("message_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        delete body_layout->replaceWidget(lbl_message, scroll);  // the old item is ours to free
        scroll->setWidget(lbl_message);
        body_layout->setStretchFactor(scroll, 1);
        resize(DIALOG_WIDTH, room);
    } else {
        resize(DIALOG_WIDTH, std::max(DIALOG_HEIGHT, needed));
    }

    anim = new QPropertyAnimation(this, "windowOpacity", this);
    anim->setDuration(200);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->start();
}

QString ModernDialog::colour_for(const QString& icon_type)
{
    if (icon_type == QLatin1String("warning"))
        return StyleConfig::WARNING;
    if (icon_type == QLatin1String("error"))
        return StyleConfig::ERROR;
    return StyleConfig::NAV_BG;
}

void show_message(QWidget* parent, const QString& title, const QString& message, const QString& type)
{
    DialogDriver::run(new ModernDialog(parent, title, message, type));  // it deletes itself on close
}

QString ask_choice(QWidget* parent, const QString& title, const QString& message, const QStringList& choices,
                   const QString& type)
{
    auto* dialog = new ModernDialog(parent, title, message, type);
    QString answer = choices.isEmpty() ? dialog->btn_ok->text() : choices.last();
    if (!choices.isEmpty()) {
        dialog->btn_ok->setText(choices.last());
        for (int i = 0; i + 1 < choices.size(); ++i) {
            auto* button = new QPushButton(choices.at(i), dialog->btn_ok->parentWidget());
            button->setObjectName(QStringLiteral("btn_choice_") + QString::number(i));
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(dialog->btn_ok->styleSheet());
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog, &answer, text = choices.at(i)] {
                answer = text;
                dialog->accept();
            });
            dialog->button_row->insertWidget(dialog->button_row->indexOf(dialog->btn_ok), button);
        }
    }
    DialogDriver::run(dialog);
    return answer;
}
