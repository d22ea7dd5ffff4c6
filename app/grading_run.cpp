#include "app/grading_run.h"

#include "grading/file_naming.h"
#include "grading/grading_worker.h"
#include "storage/database_manager.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// How many identifiers the failure message spells out before it only counts.
constexpr int MAX_NAMED = 3;

}  // namespace

GradingRun::GradingRun(QObject* parent)
    : QObject(parent)
{
}

GradingRun::~GradingRun()
{
    stop();
}

bool GradingRun::start(const QStringList& files, const QString& rubric, const QString& course_code)
{
    if (running_)
        return false;
    results_.clear();
    unsaved_results_.clear();
    stopped_ = false;
    running_ = true;

    if (worker_) {
        // The previous run's thread has emitted its last signal; let it end before it goes.
        worker_->wait();
        delete worker_;
    }
    worker_ = new GradingWorker(files, rubric, course_code, this);
    connect(worker_, &GradingWorker::progress, this, &GradingRun::on_progress);
    connect(worker_, &GradingWorker::result_ready, this, &GradingRun::add_result);
    connect(worker_, &QThread::finished, this, &GradingRun::on_worker_finished);
    worker_->start();
    return true;
}

void GradingRun::stop()
{
    if (!worker_)
        return;
    stopped_ = true;
    if (worker_->isRunning()) {
        // The file being marked is finished; the pause after it is cut short.
        worker_->requestInterruption();
        worker_->wait();
    }
    // Results the worker sent before it stopped are still queued: store and announce them now
    // rather than drop them with the run.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void GradingRun::on_progress(int current, int total)
{
    if (total <= 0)
        return;
    emit progress(static_cast<int>(static_cast<double>(current) / total * 100));
}

void GradingRun::add_result(const QString& filename, const GradingResult& result, const QString& filepath)
{
    results_.append(ResultEntry{filepath, filename, result, result.course_code});
    const QString student = student_identifier(filename);
    try {
        DatabaseManager::save_result(result.course_code, student, result.grade, result.feedback, result.breakdown);
    } catch (const DatabaseError& error) {
        // The entry stays, so receipts and the grade sheet still have the result.
        unsaved_results_.append({student, error.reason});
    }
    emit result_added(results_.size() - 1, student, result);
}

void GradingRun::on_worker_finished()
{
    running_ = false;
    emit finished();
}

QString GradingRun::unsaved_results_message() const
{
    if (unsaved_results_.isEmpty())
        return QString();
    const QString reason = unsaved_results_.first().second;
    if (unsaved_results_.size() == 1) {
        return QStringLiteral("Grading finished, but the result of %1 was not saved: %2.")
            .arg(unsaved_results_.first().first, reason);
    }
    QStringList names;
    for (int i = 0; i < unsaved_results_.size() && i < MAX_NAMED; ++i)
        names.append(unsaved_results_.at(i).first);
    QString listed = names.join(QStringLiteral(", "));
    if (unsaved_results_.size() > MAX_NAMED)
        listed += QStringLiteral(" and %1 more").arg(unsaved_results_.size() - MAX_NAMED);
    return QStringLiteral("Grading finished, but %1 results were not saved (%2): %3.")
        .arg(QString::number(unsaved_results_.size()), listed, reason);
}
