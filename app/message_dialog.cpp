#include "app/message_dialog.h"

#include "app/style_sheet.h"
#include "paths/path_manager.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::function<void(ModernDialog*)>& observer()
{
    static std::function<void(ModernDialog*)> instance;
    return instance;
}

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

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("DialogHeader"));
    header->setStyleSheet(
        QStringLiteral("background-color: %1; border-top-left-radius: 10px; border-top-right-radius: 10px;")
            .arg(colour));
    header->setMinimumHeight(50);
    auto* header_layout = new QHBoxLayout(header);
    lbl_title = new QLabel(title.toUpper(), header);
    lbl_title->setObjectName(QStringLiteral("lbl_title"));
    lbl_title->setTextFormat(Qt::PlainText);
    lbl_title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14px;"));
    header_layout->addWidget(lbl_title);
    layout->addWidget(header);

    auto* body = new QWidget(this);
    body->setStyleSheet(QStringLiteral("background-color: white;"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 20, 20, 20);
    lbl_message = new QLabel(message, body);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    // Messages carry file names and course codes: never let them be read as markup.
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setWordWrap(true);
    lbl_message->setStyleSheet(QStringLiteral("font-size: 14px; color: #333;"));
    body_layout->addWidget(lbl_message);
    body_layout->addSpacing(10);

    auto* buttons = new QHBoxLayout();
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

    resize(400, 200);
    // A long message wraps inside the 400-pixel width; grow downwards rather than clip it.
    const int needed = layout->hasHeightForWidth() ? layout->heightForWidth(400) : 0;
    if (needed > 200)
        resize(400, needed);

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
    auto* dialog = new ModernDialog(parent, title, message, type);
    if (observer()) {
        observer()(dialog);
        dialog->close();  // WA_DeleteOnClose frees it
        return;
    }
    dialog->exec();
}

void set_message_observer(std::function<void(ModernDialog*)> observer_fn)
{
    observer() = std::move(observer_fn);
}
