#pragma once

#include <QString>

#include <cstdio>

// The program's log: plain lines on standard output, no level, no time stamp.
void log_line(const QString& line);

// Where log lines go from now on. The command-line tool keeps standard output for its results.
void set_log_stream(std::FILE* stream);
