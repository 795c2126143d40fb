#pragma once

#include "base/EStowboxError.h"

// A sign-in with the authorization server failed: unreachable, refused (ekLoginRefused: the user
// must sign in again), cancelled, or answered outside the protocol. Never carries a token.
class EOAuthError : public EStowboxError {
public:
    EOAuthError(TErrorKind kind, const QString& message, const QString& where = {},
                const QString& serverText = {})
        : EStowboxError(kind, message, where, serverText) {}
};
