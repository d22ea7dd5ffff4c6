#pragma once

#include "submission/submission_origin.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Moodle: "{name}_{id}_assignsubmission_{plugin}" then "/{path}" (a folder, with or without the
// trailing "_" of 4.0 and earlier) or "_{file name}" (flat). Team submissions of students in no
// group: "{name}_assignsubmission_{plugin}...". Nothing when the name is not of that form.
std::optional<SubmissionOrigin> parse_moodle_entry(const QString& entry_name);

// Canvas: "{name}[_LATE]_{user id}_{attachment id}_{display name}" or
// "[LATE_]anon_{anonymous id}_{attachment id}_{display name}", flat; online text and URL
// submissions are "..._{user id}_text.html" and "..._link.html", with no attachment id.
std::optional<SubmissionOrigin> parse_canvas_entry(const QString& entry_name);

// Blackboard Learn's "Assignment File Download": flat, one "{assignment}_{username}_attempt_{stamp}.txt"
// per attempt ("_poging_" where the labels are Dutch) and "{same}_{file name}" per submitted file.
// The username is read from the .txt, never from the entry name: assignment names and usernames
// may both hold "_".
struct BlackboardAttemptName {
    QString attempt;  // "{assignment}_{username}_attempt_{stamp}", the attempt's identity
    QString stamp;    // "YYYY-MM-DD-HH-MM-SS", in the zone of the .txt's date line
    QString file;     // a file entry's part after the attempt and "_"; empty for the .txt
};
// The attempt's .txt file, or nothing.
std::optional<BlackboardAttemptName> parse_blackboard_txt_name(const QString& entry_name);
// A submitted file's entry, or nothing.
std::optional<BlackboardAttemptName> parse_blackboard_file_name(const QString& entry_name);

// What an attempt's .txt says: "Name: Full Name (username)" (or "Naam:"), and each file as an
// "Original filename:" / "Filename:" pair ("Oorspronkelijke bestandsnaam:" / "Bestandsnaam:"), the
// second being the entry's name in the zip.
struct BlackboardAttemptText {
    QString full_name;
    QString username;                      // the last bracketed group of the name line
    QString submitted;                     // the date line as written (its form follows the installation's locale)
    QList<QPair<QString, QString>> files;  // entry name, original file name
    QString problem;                       // why no username could be read; empty when one was
};
// Read as UTF-8 (bytes that are not are kept, see decode_lossless_utf8), a byte-order mark dropped.
BlackboardAttemptText parse_blackboard_txt(const QByteArray& bytes);

// D2L Brightspace's assignment download: a root "index.html" and a folder per submission,
// "{n}-{n} - {First Last} - {Mon D, YYYY H:MM AM}/{file}" (":" may be "_" after extraction on
// Windows), or flat "{same} - {file}". The name is everything between the first and the last
// " - " of the folder; a date in another language is taken as the folder's last " - " field.
struct BrightspaceEntry {
    QString folder;  // "{n}-{n} - {name} - {date}"
    QString numbers;
    QString name;
    QString date;
    QDateTime submitted;  // invalid when the date is not in the English form every sample shows
    QString file;         // the path inside the folder, or the flat entry's file name
};
std::optional<BrightspaceEntry> parse_brightspace_entry(const QString& entry_name);
