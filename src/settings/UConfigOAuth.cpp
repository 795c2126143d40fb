// The sign-in settings of TConfig: method, provider, the authorization server and the tokens.
#include "BuildSettings.h"
#include "settings/EConfigError.h"
#include "settings/OAuthPresets.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace {

QString RefreshTokenName(const QString& account) {
    return QLatin1String(SettingsKeys::OAuthRefreshToken) + u'/' + account.toLower();
}

QByteArray RefreshTokenFileKey(const QString& account) {
    return QByteArray(SettingsKeys::OAuthFlags) + '/' + QUrl::toPercentEncoding(account.toLower());
}

// Both texts go into one arg call, which fills the places in a single pass, so a "%1" or "%2"
// inside a mistyped address is shown as it stands.
QString BadUrlText(const char* name, const QString& value) {
    return QCoreApplication::translate(
               "Stowbox", "The setting \"%1\" is \"%2\": an authorization server address must start with "
                          "https:// (or http:// on 127.0.0.1 or localhost).")
        .arg(QLatin1String(name), value);
}

} // namespace

// The value is compared exactly as ReadString returns it: "OAuth2" typed into the file by hand is
// refused here, though SetAuthMethod would take it. UsesOAuth goes through this check and so can
// throw as well.
QString TConfig::AuthMethod() const {
    const QString method = ReadString(SettingsKeys::AuthMethod, QLatin1String(SettingsKeys::AuthPassword));
    if (method != QLatin1String(SettingsKeys::AuthPassword) &&
        method != QLatin1String(SettingsKeys::AuthOAuth2))
        throw EConfigError(
            QCoreApplication::translate("Stowbox",
                                        "The setting \"AuthMethod\" in %1 is \"%2\", not password or oauth2.")
                .arg(QDir::toNativeSeparators(FFilePath), method),
            TErrorKind::ekFormat);
    return method;
}

// Case and outer spaces are dropped before the check, so " OAuth2 " is stored as "oauth2", the
// form AuthMethod accepts. A refused value is quoted as it was typed and leaves the stored one
// alone.
void TConfig::SetAuthMethod(const QString& value) {
    const QString method = value.trimmed().toLower();
    if (method != QLatin1String(SettingsKeys::AuthPassword) &&
        method != QLatin1String(SettingsKeys::AuthOAuth2))
        throw EConfigError(
            QCoreApplication::translate("Stowbox", "The sign-in method is password or oauth2, not \"%1\".")
                .arg(value),
            TErrorKind::ekUsage);
    Write(SettingsKeys::AuthMethod, method);
}

// Only the name is read; the addresses and scopes are settings of their own and are not derived
// from it on reading.
QString TConfig::OAuthProvider() const {
    return ReadString(SettingsKeys::OAuthProvider, QStringLiteral("custom"));
}

void TConfig::SetOAuthProvider(const QString& value) {
    const QString name = value.trimmed().toLower();
    const TOAuthPreset* preset = FindOAuthPreset(name);
    if (!preset && name != QLatin1String("custom"))
        throw EConfigError(QCoreApplication::translate(
                               "Stowbox", "The OAuth provider is google, microsoft or custom, not \"%1\".")
                               .arg(value),
                           TErrorKind::ekUsage);
    // Nothing is written before the name has passed the check, so an unknown provider leaves the
    // settings as they were.
    Write(SettingsKeys::OAuthProvider, name);
    // Going from google to custom therefore keeps google's addresses and scopes as the starting
    // point for the user's own.
    if (!preset)
        return;
    // These writes replace addresses the user set earlier and skip the check in WriteOAuthUrl.
    // ReadOAuthUrl still applies it, so a preset address must pass IsAllowedOAuthUrl or it will
    // throw when read.
    Write(SettingsKeys::OAuthAuthorizeUrl, QLatin1String(preset->AuthorizeUrl));
    Write(SettingsKeys::OAuthTokenUrl, QLatin1String(preset->TokenUrl));
    Write(SettingsKeys::OAuthDeviceUrl, QLatin1String(preset->DeviceUrl));
    Write(SettingsKeys::OAuthScopes, QLatin1String(preset->Scopes));
}

QString TConfig::ReadOAuthUrl(const char* name) const {
    const QString value = ReadString(name).trimmed();
    // An empty address is returned and not refused, so a caller must take empty as "not set".
    if (!value.isEmpty() && !IsAllowedOAuthUrl(value))
        throw EConfigError(
            BadUrlText(name, value) +
                QCoreApplication::translate("Stowbox", " (in %1)").arg(QDir::toNativeSeparators(FFilePath)),
            TErrorKind::ekFormat);
    return value;
}

// An empty value passes and clears the address. The error is of kind ekUsage, for bad input, where
// a bad address found in the file gives ekFormat.
void TConfig::WriteOAuthUrl(const char* name, const QString& value) {
    const QString url = value.trimmed();
    if (!url.isEmpty() && !IsAllowedOAuthUrl(url))
        throw EConfigError(BadUrlText(name, url), TErrorKind::ekUsage);
    Write(name, url);
}

QString TConfig::OAuthAuthorizeUrl() const {
    return ReadOAuthUrl(SettingsKeys::OAuthAuthorizeUrl);
}
void TConfig::SetOAuthAuthorizeUrl(const QString& value) {
    WriteOAuthUrl(SettingsKeys::OAuthAuthorizeUrl, value);
}
QString TConfig::OAuthTokenUrl() const {
    return ReadOAuthUrl(SettingsKeys::OAuthTokenUrl);
}
void TConfig::SetOAuthTokenUrl(const QString& value) {
    WriteOAuthUrl(SettingsKeys::OAuthTokenUrl, value);
}
QString TConfig::OAuthDeviceUrl() const {
    return ReadOAuthUrl(SettingsKeys::OAuthDeviceUrl);
}
void TConfig::SetOAuthDeviceUrl(const QString& value) {
    WriteOAuthUrl(SettingsKeys::OAuthDeviceUrl, value);
}
// Simplified on reading too, so a hand-edited "openid   email" comes back as "openid email", with
// one space between scopes.
QString TConfig::OAuthScopes() const {
    return ReadString(SettingsKeys::OAuthScopes).simplified();
}
void TConfig::SetOAuthScopes(const QString& value) {
    Write(SettingsKeys::OAuthScopes, value.simplified());
}
QString TConfig::OAuthClientId() const {
    return ReadString(SettingsKeys::OAuthClientId, QString::fromUtf8(BuildSettings::OAuthClientId)).trimmed();
}
void TConfig::SetOAuthClientId(const QString& value) {
    Write(SettingsKeys::OAuthClientId, value.trimmed());
}
QString TConfig::OAuthClientSecret() const {
    const QString stored = ReadSecret(SettingsKeys::OAuthClientSecret, SettingsKeys::OAuthClientFlag);
    // Empty counts as not stored, so clearing the secret brings back the one from the build.
    return stored.isEmpty() ? QString::fromUtf8(BuildSettings::OAuthClientSecret) : stored;
}
void TConfig::SetOAuthClientSecret(const QString& value) {
    WriteSecret(SettingsKeys::OAuthClientSecret, SettingsKeys::OAuthClientFlag, value);
}

// The key needs a variable of its own because constData points into it during the call; the
// temporary from toUtf8 lives until the full expression ends.
QByteArray TConfig::OAuthRefreshToken(const QString& account) const {
    const QByteArray key = RefreshTokenFileKey(account);
    return ReadSecret(RefreshTokenName(account).toUtf8().constData(), key.constData()).toUtf8();
}

// The token travels as text, so only valid UTF-8 comes back from OAuthRefreshToken unchanged.
void TConfig::SetOAuthRefreshToken(const QString& account, const QByteArray& value) {
    const QByteArray key = RefreshTokenFileKey(account);
    WriteSecret(RefreshTokenName(account).toUtf8().constData(), key.constData(), QString::fromUtf8(value));
}
