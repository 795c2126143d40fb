#pragma once

#include <QString>
#include <stdexcept>

// An engine operation that the server refused or that cannot be done; the message names the
// folder or file and quotes the server's reply.
class EStorageError : public std::runtime_error {
public:
    explicit EStorageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
