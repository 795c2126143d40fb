#pragma once

#include "base/EStowboxError.h"

// A mistake in the command line: reported with a hint to --help and exit code 2.
class ECliUsage : public EStowboxError {
public:
    explicit ECliUsage(const QString& message) : EStowboxError(TErrorKind::ekUsage, message) {}
};

// A failure a user can act on that the command itself detected (exit code 1).
class ECliError : public EStowboxError {
public:
    explicit ECliError(const QString& message, TErrorKind kind = TErrorKind::ekLocalFile)
        : EStowboxError(kind, message) {}
};
