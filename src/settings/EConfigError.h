#pragma once

#include <QString>
#include <stdexcept>

// A setting that cannot be read or written; the message names the value or the file.
class EConfigError : public std::runtime_error {
public:
    explicit EConfigError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
