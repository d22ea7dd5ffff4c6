#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's file and folder choosers. A test queues the answers the next dialogs give, so
// that no test blocks on a modal dialog; with nothing queued the real dialogs are shown.
namespace FileDialogs {

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString get_existing_directory(QWidget* parent, const QString& caption);

// Answers for the next dialogs, in order, whichever kind they are. An empty answer is a cancel;
// for a multi-file dialog the answer is split at '\n'.
void queue_answer(const QString& answer);
void clear_answers();

// What the last dialog was asked with (caption, proposed directory or file, filter), queued or not.
struct Request {
    QString caption;
    QString dir;
    QString filter;
};
Request last_request();

}  // namespace FileDialogs
