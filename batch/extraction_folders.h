#pragma once

#include "io/file_descriptor.h"

#include <QString>

#include <memory>
#include <optional>

// Where the files taken out of submissions zips live: one folder per SubmissionIntake,
// "run-{pid}-{random}", under a folder of the program's own, so that whatever a crash or a kill
// leaves behind is found and removed when either program next starts.

// The program's own folder for them: "brinmoor-grading-{uid}" in the system's temporary folder
// ($TMPDIR, else /tmp), private to the user. Not the runtime folder ($XDG_RUNTIME_DIR): that is a
// tmpfs in memory sized for sockets and locks (a tenth of the memory by default), and a class's
// download inflates to hundreds of megabytes.
QString extraction_root();

// One run's folder, private (0700) and locked while this object lives: a lock file in it is held
// with flock(), which the system lets go of however the process ends. Removed with its owner.
class ExtractionRun
{
public:
    // Makes a new folder under `root`, making `root` itself first when it is missing. Refuses a
    // `root` that is a link, not a folder, or someone else's. Nothing, with `error` set, when that
    // fails.
    static std::optional<ExtractionRun> create(const QString& root, QString& error);

    ExtractionRun(ExtractionRun&&) noexcept;
    ExtractionRun& operator=(ExtractionRun&&) noexcept;
    ExtractionRun(const ExtractionRun&) = delete;
    ExtractionRun& operator=(const ExtractionRun&) = delete;
    ~ExtractionRun();

    QString path() const { return path_; }

private:
    ExtractionRun() = default;
    void remove();

    QString path_;
    FileDescriptor lock_;
};

// Removes the run folders under `root` whose process has ended: their lock is free, or, for a
// folder made before its lock was, no process has its pid. A folder of a process that is still
// running, this one's included, is left alone. Cheap when there is nothing to remove. Returns how
// many were removed.
int remove_abandoned_extractions(const QString& root = extraction_root());

// While it lives, SIGINT, SIGTERM and SIGHUP (each unless it is ignored) first remove this
// process's run folders, then end the process as the signal would have: a lecturer's Ctrl-C
// leaves nothing behind. One at a time.
class RemoveExtractionsOnSignal
{
public:
    explicit RemoveExtractionsOnSignal(const QString& root = extraction_root());
    ~RemoveExtractionsOnSignal();
    RemoveExtractionsOnSignal(const RemoveExtractionsOnSignal&) = delete;
    RemoveExtractionsOnSignal& operator=(const RemoveExtractionsOnSignal&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
