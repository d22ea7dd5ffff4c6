#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Sends the process's standard output into a temporary file for as long as it lives, so a test
// can read the log lines the code under test wrote.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        if (file_.open()) {
            saved_ = ::dup(STDOUT_FILENO);
            ::dup2(file_.handle(), STDOUT_FILENO);
        }
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far, as lines.
    QStringList lines() { return written().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Ends the capture and returns everything written.
    QString text()
    {
        restore();
        return written();
    }

private:
    QString written()
    {
        std::fflush(stdout);
        QFile reader(file_.fileName());
        if (!reader.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(reader.readAll());
    }

    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};
