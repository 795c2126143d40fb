#pragma once

#include <QString>
#include <stdexcept>

// A mistake in the command line: reported with a hint to --help and exit code 2.
class ECliUsage : public std::runtime_error {
public:
    explicit ECliUsage(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A failure a user can act on that the command itself detected (exit code 1).
class ECliError : public std::runtime_error {
public:
    explicit ECliError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
