/*
 * Builds the program's exceptions and recovers the error kind from a caught exception by its
 * dynamic type.
 */
#include "base/EStowboxError.h"

// The base class keeps the message as UTF-8, which Message() decodes again.
EStowboxError::EStowboxError(TErrorKind kind, const QString& message, const QString& where,
                             const QString& serverText, TRefusalReason reason)
    : std::runtime_error(message.toStdString()), FKind(kind), FWhere(where), FServerText(serverText),
      FReason(reason) {}

TErrorKind ErrorKindOf(const std::exception& error) {
    if (const auto* known = dynamic_cast<const EStowboxError*>(&error))
        return known->Kind();
    return TErrorKind::ekInternal;
}
