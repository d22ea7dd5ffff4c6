#include "cli/review_command.h"

#include "cli/result_format.h"
#include "storage/database_manager.h"

#include <QSet>

namespace {

using Command = CliOptions::Command;

QString assessment_text(const CliOptions& options)
{
    return options.assessment.isEmpty()
               ? options.course
               : options.course + QStringLiteral(" \u201C") + options.assessment + QStringLiteral("\u201D");
}

// A single student's change, told as the review's outcome.
int told(const ReviewOutcome& outcome, const std::function<void(const QString&)>& out,
         const std::function<void(const QString&)>& report)
{
    if (!outcome.done()) {
        report(outcome.refused);
        return EXIT_USAGE;
    }
    out(review_status_line(outcome.marked));
    if (outcome.changes == 0)
        report(outcome.marked.input.student + QStringLiteral(": nothing to change"));
    return EXIT_MARKED;
}

int run(const CliOptions& options, const std::function<void(const QString&)>& out,
        const std::function<void(const QString&)>& report, const std::function<QString()>& comment_input)
{
    const QString& course = options.course;
    const QString& assessment = options.assessment;
    if (!DatabaseManager::get_assessment(course, assessment)) {
        report(assessment_text(options) + QStringLiteral(" has no stored results"));
        return EXIT_USAGE;
    }
    switch (options.command) {
    case Command::Mark:
        break;
    case Command::Adjust:
        return told(DatabaseManager::adjust(course, assessment, options.student, options.final_mark, options.reason),
                    out, report);
    case Command::Comment: {
        const QString text = options.comment == QLatin1String("-") ? comment_input() : options.comment;
        return told(DatabaseManager::comment(course, assessment, options.student, text), out, report);
    }
    case Command::Withdraw:
        return told(DatabaseManager::withdraw_release(course, assessment, options.student, options.reason), out,
                    report);
    case Command::Review: {
        // Every student known before any is changed.
        QSet<QString> known;
        for (const StudentRecord& record : DatabaseManager::get_students_by_course(course, assessment))
            known.insert(record.student_identifier);
        for (const QString& student : options.students) {
            if (!known.contains(student)) {
                report(student + QStringLiteral(" has no result in ") + assessment_text(options));
                return EXIT_USAGE;
            }
        }
        int status = EXIT_MARKED;
        for (const QString& student : options.students) {
            const int one = told(DatabaseManager::mark_reviewed(course, assessment, student), out, report);
            status = status == EXIT_MARKED ? one : status;
        }
        return status;
    }
    case Command::Release: {
        const ReleaseOutcome released = DatabaseManager::release(course, assessment, options.students);
        if (!released.done()) {
            report(released.refused);
            return EXIT_USAGE;
        }
        for (const QString& student : released.released)
            out(QStringLiteral("released ") + student);
        for (const QString& student : released.already)
            report(student + QStringLiteral(" was released already"));
        if (released.released.isEmpty() && released.already.isEmpty())
            report(QStringLiteral("no reviewed result to release"));
        if (!released.unreviewed.isEmpty())
            report(QString::number(released.unreviewed.size()) +
                   (released.unreviewed.size() == 1 ? QStringLiteral(" result not reviewed stays unreleased: ")
                                                    : QStringLiteral(" results not reviewed stay unreleased: ")) +
                   released.unreviewed.join(QStringLiteral(", ")));
        return EXIT_MARKED;
    }
    case Command::History: {
        if (!options.student.isEmpty()) {
            bool known = false;
            for (const StudentRecord& record : DatabaseManager::get_students_by_course(course, assessment))
                known = known || record.student_identifier == options.student;
            if (!known) {
                report(options.student + QStringLiteral(" has no result in ") + assessment_text(options));
                return EXIT_USAGE;
            }
        }
        for (const HistoryEntry& entry : DatabaseManager::history(course, assessment, options.student))
            out(options.json ? history_json(entry) : history_line(entry));
        return EXIT_MARKED;
    }
    case Command::Workflow:
        DatabaseManager::set_workflow(course, assessment, options.workflow);
        out(QStringLiteral("the marking workflow of ") + assessment_text(options) +
            (options.workflow ? QStringLiteral(" is on") : QStringLiteral(" is off")));
        return EXIT_MARKED;
    case Command::RemoveGivenText:
        if (!DatabaseManager::remove_given_text(course, assessment, options.given_text_name)) {
            report(options.given_text_name + QStringLiteral(" is no given text of ") + assessment_text(options));
            return EXIT_USAGE;
        }
        out(QStringLiteral("removed the given text ") + options.given_text_name + QStringLiteral(" of ") +
            assessment_text(options));
        return EXIT_MARKED;
    }
    return EXIT_USAGE;
}

}  // namespace

int run_review_command(const CliOptions& options, const std::function<void(const QString&)>& out,
                       const std::function<void(const QString&)>& report, const std::function<QString()>& comment_input)
{
    try {
        return run(options, out, report, comment_input);
    } catch (const DatabaseError& error) {
        report(error.text);
        return EXIT_FAILED;
    }
}
