#pragma once

#include "oauth/TOAuthClient.h"
#include "oauth/TOAuthGrant.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The device authorization grant (RFC 8628) for a terminal: the user opens an address on any
// device and enters a short code; meanwhile the program polls the token endpoint. Blocking.
class TDeviceSignIn {
public:
    struct TPrompt {
        QString VerificationUri;
        QString VerificationUriComplete; // empty when the server offers none
        QString UserCode;
        int ExpiresIn = 0; // seconds
    };

    explicit TDeviceSignIn(TOAuthClient client);
    ~TDeviceSignIn();
    TDeviceSignIn(const TDeviceSignIn&) = delete;
    TDeviceSignIn& operator=(const TDeviceSignIn&) = delete;

    // RFC 8628 section 3.1: asks for a device code. Throws EOAuthError.
    TPrompt Start();
    // RFC 8628 section 3.4: polls at the interval the server gave (longer after slow_down) until
    // the user approved (the grant), denied it, the code expired or cancelled() says so
    // (EOAuthError: ekRefused, ekCancelled).
    TOAuthGrant Wait(const std::function<bool()>& cancelled = {});

private:
    TOAuthClient FClient;
    QByteArray FDeviceCode;
    int FInterval = 5;
    int FExpiresIn = 0;
};
