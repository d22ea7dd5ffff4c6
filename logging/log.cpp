/*
 * Writes each line as UTF-8 to one shared stream, flushed at once.
 */
#include "logging/log.h"

#include <cstdio>

namespace {

std::FILE* log_stream = stdout;

}  // namespace

void log_line(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), log_stream);
    std::fflush(log_stream);
}

void set_log_stream(std::FILE* stream)
{
    // Never closed here; it must outlive later logging.
    log_stream = stream;
}
