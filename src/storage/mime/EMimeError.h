#pragma once

#include "base/EStowboxError.h"

#include <string>

// A stored-file message that cannot be written or read as asked.
class EMimeError : public EStowboxError {
public:
    explicit EMimeError(const std::string& message)
        : EStowboxError(TErrorKind::ekFormat, QString::fromStdString(message)) {}
    explicit EMimeError(const char* message) : EMimeError(std::string(message)) {}
};
