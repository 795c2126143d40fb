#pragma once

#include "base/EStowboxError.h"

#include <string>

// An IMAP exchange failed: wrong connection state, an unasked BYE, a reply that breaks the
// grammar, a literal over the size cap. Refused commands (NO/BAD) are results, not errors.
class EImapError : public EStowboxError {
public:
    explicit EImapError(const QString& message, TErrorKind kind = TErrorKind::ekFormat,
                        const QString& serverText = {})
        : EStowboxError(kind, message, {}, serverText) {}
};

// A reply that would take more memory, parsed, than the command allows for it.
class EImapTooLarge : public EImapError {
public:
    using EImapError::EImapError;
};
