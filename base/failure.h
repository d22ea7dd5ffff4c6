#pragma once

#include <QString>

#include <stdexcept>

// How the core reports a failure: an exception carrying the text meant for the lecturer. Each
// library derives its own (DatabaseError, ReceiptError, ...) so callers can catch what they handle.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString& message)
        : std::runtime_error(message.toStdString())
        , text(message)
    {
    }
    const QString text;
};
