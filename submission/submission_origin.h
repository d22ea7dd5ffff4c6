#pragma once

#include <QString>

enum class LmsKind { None, Moodle, Canvas, Blackboard, Brightspace };

// Where one submitted file came from, as its name in the LMS's download states it. Kept with the
// file's result so grades and receipts can go back under the LMS's own keys.
struct SubmissionOrigin {
    LmsKind kind = LmsKind::None;
    // Moodle: the number after the name. It is the assignment's participant id (not the user id)
    // or, for team submissions, the group id: both are written the same way.
    QString participant_id;
    bool default_group = false;  // Moodle team submission of the students in no group: no id at all
    // Canvas user id (a group's representative for group submissions); Blackboard's username, read
    // from the attempt's .txt file, which is what its grade upload matches on.
    QString user_id;
    QString anonymous_id;   // Canvas anonymous grading: stands in for the user id
    QString attachment_id;  // Canvas: the submitted file's id, which "Re-Upload Submissions" needs
    // The name the LMS wrote: Moodle's full name, "Participant" under blind marking or the group
    // name; Canvas's lower-cased sortable name or group name without punctuation; Blackboard's full
    // name from the attempt's .txt; Brightspace's display name from the submission's folder, which
    // is all its download says of the student (matched to a grades export only when packing).
    QString name;
    QString original_name;  // the file as submitted ("drafts/v2.docx"); Canvas: its display name
    bool late = false;      // Canvas
    // Canvas: "{name}[_LATE]_{user id}_{attachment id}_"; Blackboard: the attempt,
    // "{assignment}_{username}_attempt_{stamp}"; Brightspace: the submission's folder (or the flat
    // entry's name before the file), "{n}-{n} - {name} - {date}".
    QString download_prefix;
    QString entry_name;  // the whole entry name in the zip
};

// The key a student is stored under: the LMS's own id, or the file's base name without its
// extension for files from anywhere else (the rule of grading/file_naming.h). Names are keyed in
// Unicode's composed form (NFC).
QString student_key(const SubmissionOrigin& origin);

// Who the LMS or the file's name says the student is, for telling two students apart who come
// under one key: for Moodle and Canvas the id with the name the LMS wrote beside it, for any other
// file its base name with every byte it has. Names compared in NFC. Two inputs of one key and one
// identity are one student's files; of one key and two identities, two students the key cannot
// tell apart.
QString student_identity(const SubmissionOrigin& origin);

// "1234567 · Anna Müller"; just the key when the LMS gives no name (blind marking, anonymous
// grading), and for files from anywhere else the name as written (grading/file_naming.h).
QString display_text(const SubmissionOrigin& origin);

// "Moodle", "Canvas", "Blackboard", "Brightspace"; empty for LmsKind::None.
QString lms_label(LmsKind kind);
