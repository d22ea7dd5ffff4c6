#pragma once

#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class EvidenceDialog;
class GradingRun;
class QWidget;
class ResultsPage;

// The results page's review: its buttons asked through the review's dialogs, each step stored by
// the run (off the GUI thread), and the page, the run's results and an open evidence view shown
// as the database kept them. A step refused before or by the database is said in a message, and
// nothing is shown changed.
class ReviewActions : public QObject
{
    Q_OBJECT

public:
    ReviewActions(QWidget* window, GradingRun* run, ResultsPage* page);

    // results().at(row)'s evidence with its review and history; from there "Adjust…" and
    // "Comment…" too.
    void show_evidence(int row);

    void adjust(int row, QWidget* parent = nullptr);
    void comment(int row, QWidget* parent = nullptr);
    void mark_reviewed(const QVector<int>& rows);
    void withdraw(int row);
    // The reviewed results of `selected`, or of all the rows, as the lecturer confirms.
    void release(const QVector<int>& selected);
    void change_workflow(bool on);

signals:
    // A result's review as stored now, for the other views of that assessment (the graded page).
    void review_stored(const QString& course_code, const QString& assessment, const MarkedSubmission& marked);

private:
    // The run's refusal, else the rules' for that kind of step; said in a message. True when it may go on.
    bool may_ask(int row, ReviewRequest::Kind kind, const QString& title, QWidget* parent);
    // Hands a dialog's request to the run's saves; a refusal or a database failure is reported.
    void send(int row, const ReviewRequest& request, const QString& title, QWidget* parent);
    void refresh_evidence(int row);
    void report_database(const QString& error, QWidget* parent);
    void report_refusal(const QString& title, const QString& refused, QWidget* parent);
    QWidget* parent_or_window(QWidget* parent) const;

    QWidget* window_;
    GradingRun* run_;
    ResultsPage* page_;
    QPointer<EvidenceDialog> evidence_;  // open, for evidence_row_
    int evidence_row_ = -1;
};
