#pragma once

#include <QString>

// The program's log: plain lines on standard output, no level, no time stamp.
void log_line(const QString& line);
