#pragma once

#include "base/EStowboxError.h"

// An engine operation that the server refused (the default) or that cannot be done; the message
// names the folder or file and quotes the server's reply.
class EStorageError : public EStowboxError {
public:
    explicit EStorageError(const QString& message, TErrorKind kind = TErrorKind::ekRefused,
                           const QString& serverText = {}, TRefusalReason reason = TRefusalReason::rrNone)
        : EStowboxError(kind, message, {}, serverText, reason) {}

    // "what: the server's reply", keeping the reply as the server's own text.
    static EStorageError Refused(const QString& what, const QByteArray& reply) {
        const QString text = QString::fromUtf8(reply);
        return EStorageError(QStringLiteral("%1: %2").arg(what, text), TErrorKind::ekRefused, text);
    }
};
