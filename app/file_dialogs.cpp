/*
 * Answers each request for a path from one queue shared by the three choosers, and opens Qt's own
 * dialog only when that queue is empty. Every request is recorded before it is answered.
 */
#include "app/file_dialogs.h"

#include <QFileDialog>
#include <QQueue>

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

}  // namespace

namespace FileDialogs {

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    last() = {caption, dir, filter};
    if (!answers().isEmpty()) {
        const QString answer = answers().dequeue();
        // Splitting an empty string would give a list of one empty name, so a cancel is turned
        // into an empty list; "a\nb" gives two names.
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    last() = {caption, dir, filter};
    if (!answers().isEmpty())
        return answers().dequeue();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString get_existing_directory(QWidget* parent, const QString& caption)
{
    // The blanks replace the folder and filter an earlier request left behind.
    last() = {caption, QString(), QString()};
    if (!answers().isEmpty())
        return answers().dequeue();
    return QFileDialog::getExistingDirectory(parent, caption);
}

void queue_answer(const QString& answer)
{
    answers().enqueue(answer);
}

void clear_answers()
{
    // Leaves the recorded last request as it is.
    answers().clear();
}

Request last_request()
{
    return last();
}

}  // namespace FileDialogs
