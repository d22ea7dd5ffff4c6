#pragma once

#include <QString>
#include <QVector>

#include <optional>

// The lecturer's part of a result, kept beside the machine's (whose mark, breakdown and evidence
// never change with it): a final mark with its reason, a comment to the student, and where the
// result stands in the assessment's marking workflow.
struct Review {
    // Marked: as the program marked it. Reviewed: the lecturer has looked at it, adjusted or
    // commented it. Released: it may go to the student (with the workflow on, only such results do).
    enum class State { Marked, Reviewed, Released };

    // 0 to 100; only for a marked result, and never the machine's own mark (setting that takes the
    // adjustment away). None: the machine's mark stands.
    std::optional<int> final_mark;
    QString reason;   // why the final mark differs from the machine's; set with it
    QString comment;  // to the student: plain text, paragraphs separated by line feeds
    State state = State::Marked;

    bool operator==(const Review& other) const
    {
        return final_mark == other.final_mark && reason == other.reason && comment == other.comment &&
               state == other.state;
    }
    bool operator!=(const Review& other) const { return !(*this == other); }
};

// "Marked", "Reviewed", "Released": what tables and the history show.
QString state_name(Review::State state);
// "marked", "reviewed", "released": how the database keeps it.
QString state_key(Review::State state);
std::optional<Review::State> state_from_key(const QString& key);

// One change of a result, as its history records it.
struct ReviewChange {
    enum class What { Mark, Comment, State };
    What what = What::Mark;
    QString previous;  // as a lecturer reads it: "68 (marked 60)", the comment, "Reviewed"; empty: none
    QString next;
    QString reason;

    bool operator==(const ReviewChange& other) const
    {
        return what == other.what && previous == other.previous && next == other.next && reason == other.reason;
    }
};

// "mark", "comment", "state".
QString change_key(ReviewChange::What what);
std::optional<ReviewChange::What> change_from_key(const QString& key);

// A comment as it is kept: line breaks as line feeds, tabs and other control characters as spaces,
// white space at either end dropped.
QString plain_comment(const QString& text);
// A reason as it is kept: one line, runs of white space as one space.
QString plain_reason(const QString& text);

// The longest comment kept, in characters: a few paragraphs fit a receipt; far more would not.
constexpr int COMMENT_MAX = 5000;
