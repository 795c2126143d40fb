#pragma once

#include "base/EStowboxError.h"

#include <string>

// A connection to a mail server could not be made (ekUnreachable: name resolution, TCP, the TLS
// handshake, its time-out) or was lost (ekConnection: time-outs, the peer closing the socket).
// The message names host and port; Where() holds them.
class EConnectionError : public EStowboxError {
public:
    explicit EConnectionError(const QString& message, TErrorKind kind = TErrorKind::ekConnection,
                              const QString& where = {})
        : EStowboxError(kind, message, where) {}
};
