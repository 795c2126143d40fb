#pragma once

#include <QString>

// What a provider's preset fills in: the endpoints of its authorization server and the scopes
// that reach IMAP and SMTP with a refresh token.
struct TOAuthPreset {
    const char* Name;
    const char* AuthorizeUrl;
    const char* TokenUrl;
    const char* DeviceUrl; // empty: no device flow for mail scopes
    const char* Scopes;
};

// google or microsoft; nullptr for any other name (custom).
const TOAuthPreset* FindOAuthPreset(const QString& name);

// Whether an authorization server address may be used: https, or http on a loopback address.
bool IsAllowedOAuthUrl(const QString& url);
