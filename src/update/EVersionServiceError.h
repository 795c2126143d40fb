#pragma once

#include "base/EStowboxError.h"

// The version service could not be asked or gave no usable answer: the message is the SOAP
// fault's text or the HTTP layer's, naming the service's address where it helps.
class EVersionServiceError : public EStowboxError {
public:
    explicit EVersionServiceError(const QString& message, TErrorKind kind = TErrorKind::ekConnection)
        : EStowboxError(kind, message) {}
};
