/*
 * Finds a provider's preset by name and decides whether an authorization server address may be
 * used, by parsing it and testing its scheme and host without any network lookup.
 */
#include "settings/OAuthPresets.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// Google's device flow does not grant the mail scope, so its preset has no device address.
constexpr TOAuthPreset Presets[] = {
    {"google", "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token", "",
     "https://mail.google.com/"},
    {"microsoft", "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
     "https://login.microsoftonline.com/common/oauth2/v2.0/token",
     "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode",
     "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send offline_access"},
};

} // namespace

const TOAuthPreset* FindOAuthPreset(const QString& name) {
    // Case is ignored, so "Google" finds google. The pointer leads into the static table, so the
    // caller never frees it.
    for (const TOAuthPreset& preset : Presets)
        if (name.compare(QLatin1String(preset.Name), Qt::CaseInsensitive) == 0)
            return &preset;
    return nullptr;
}

// RFC 8252 section 8.3: plain http only where nothing leaves the machine.
bool IsAllowedOAuthUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // A user part before the host is refused, since it can make an address read as if it named
    // another server.
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    if (parsed.scheme() == QLatin1String("https"))
        return true;
    if (parsed.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(parsed.host());
    // QHostAddress parses only numeric addresses and is null for localhost, hence the separate
    // test by name.
    return parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}
