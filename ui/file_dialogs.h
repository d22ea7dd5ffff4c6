#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's file and folder choosers. A test queues the answers the next dialogs give, so
// that no test blocks on a modal dialog; with nothing queued the real dialogs are shown.
namespace FileDialogs {

// `dir` may be empty (start in the start folder) or a proposed name; a relative proposal is placed
// in the start folder. A saved name typed without an extension gets the filter's, queued or not.
QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString get_existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString());

// Where the dialogs open: the folder of the submissions last added. Kept in memory only; empty
// leaves the toolkit's default (the working directory for a relative proposal).
void set_start_folder(const QString& folder);
QString start_folder();

// Answers for the next dialogs, in order, whichever kind they are. An empty answer is a cancel;
// for a multi-file dialog the answer is split at '\n'.
void queue_answer(const QString& answer);
void clear_answers();

// What the last dialog was asked with (caption, proposed directory or file, filter), queued or not,
// and where it opened: `dir` placed in the start folder.
struct Request {
    QString caption;
    QString dir;
    QString filter;
    QString opened_at;
};
Request last_request();

// "grades" with "CSV Files (*.csv)" is "grades.csv". A name with a dot of its own, or a path that
// is a folder, stays as it is.
QString with_default_extension(const QString& path, const QString& filter);

}  // namespace FileDialogs
