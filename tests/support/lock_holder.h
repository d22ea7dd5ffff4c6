#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Another program holding the results database's write lock until it is let go (the db_writer
// helper, BRINMOOR_DB_WRITER); `exclusive`: readers wait too.
class LockHolder
{
public:
    LockHolder(const QString& db_path, int timeout_ms, bool exclusive = false)
        : timeout_ms_(timeout_ms)
    {
        QStringList arguments{QStringLiteral("hold"), db_path, QStringLiteral("600")};
        if (exclusive)
            arguments.append(QStringLiteral("exclusive"));
        process_.start(QStringLiteral(BRINMOOR_DB_WRITER), arguments);
        locked_ = process_.waitForReadyRead(timeout_ms_) && process_.readLine().trimmed() == "locked";
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return locked_; }
    void release()
    {
        process_.kill();
        process_.waitForFinished(timeout_ms_);
    }

private:
    QProcess process_;
    int timeout_ms_;
    bool locked_ = false;
};
