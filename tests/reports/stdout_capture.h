#pragma once

#include <QFile>
#include <QString>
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
    QStringList lines()
    {
        std::fflush(stdout);
        QFile reader(file_.fileName());
        if (!reader.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(reader.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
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
