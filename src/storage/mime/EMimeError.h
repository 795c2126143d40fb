#pragma once

#include "base/EStowboxError.h"

#include <string>

// A stored-file message that cannot be written or read as asked.
class EMimeError : public EStowboxError {
public:
    explicit EMimeError(const QString& message) : EStowboxError(TErrorKind::ekFormat, message) {}
    explicit EMimeError(const char* message) : EMimeError(QString::fromUtf8(message)) {}
};
