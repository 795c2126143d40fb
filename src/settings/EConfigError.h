#pragma once

#include "base/EStowboxError.h"

// A setting that cannot be read or written; the message names the value or the file.
class EConfigError : public EStowboxError {
public:
    explicit EConfigError(const QString& message, TErrorKind kind = TErrorKind::ekLocalFile)
        : EStowboxError(kind, message) {}
};
