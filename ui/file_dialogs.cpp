#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQueue>
#include <QRegularExpression>

namespace {

QQueue<QString>& answers()
{
    static QQueue<QString> queue;
    return queue;
}

FileDialogs::Request& last()
{
    static FileDialogs::Request request;
    return request;
}

QString& start()
{
    static QString folder;
    return folder;
}

// A proposal without a folder of its own opens in the start folder.
QString placed(const QString& dir)
{
    if (start().isEmpty())
        return dir;
    if (dir.isEmpty())
        return start();
    if (QDir::isRelativePath(dir))
        return QDir(start()).filePath(dir);
    return dir;
}

// "pdf" from "PDF Files (*.pdf)": the first pattern's extension.
QString filter_extension(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

namespace FileDialogs {

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const QString opened_at = placed(dir);
    last() = {caption, dir, filter, opened_at};
    if (!answers().isEmpty()) {
        const QString answer = answers().dequeue();
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    return QFileDialog::getOpenFileNames(parent, caption, opened_at, filter);
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const QString opened_at = placed(dir);
    last() = {caption, dir, filter, opened_at};
    // A queued answer stands for what the lecturer typed, so it gets the same extension rule.
    if (!answers().isEmpty())
        return with_default_extension(answers().dequeue(), filter);

    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Given to the dialog itself, so that it asks before replacing the file with the extension.
    dialog.setDefaultSuffix(filter_extension(filter));
    const QFileInfo proposed(opened_at);
    if (proposed.isDir()) {
        dialog.setDirectory(opened_at);
    } else if (!opened_at.isEmpty()) {
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return with_default_extension(dialog.selectedFiles().constFirst(), filter);
}

QString get_existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    const QString opened_at = placed(dir);
    last() = {caption, dir, QString(), opened_at};
    if (!answers().isEmpty())
        return answers().dequeue();
    return QFileDialog::getExistingDirectory(parent, caption, opened_at);
}

void set_start_folder(const QString& folder)
{
    start() = folder;
}

QString start_folder()
{
    return start();
}

void queue_answer(const QString& answer)
{
    answers().enqueue(answer);
}

void clear_answers()
{
    answers().clear();
}

Request last_request()
{
    return last();
}

QString with_default_extension(const QString& path, const QString& filter)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    const QString extension = filter_extension(filter);
    if (extension.isEmpty() || info.fileName().isEmpty() || info.fileName().contains(QLatin1Char('.')) || info.isDir())
        return path;
    return path + QLatin1Char('.') + extension;
}

}  // namespace FileDialogs
