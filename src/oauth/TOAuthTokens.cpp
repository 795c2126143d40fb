/*
 * Hands out access tokens for one account and renews them from the stored refresh token. Store()
 * takes a grant from a sign-in or from Refresh(), and AccessToken() returns the token in memory or
 * runs Refresh() first. The refresh token is read from FConfig each time it is needed, while the
 * access token and its expiry live only in this object. The configuration is held by reference and
 * must outlive it.
 */
#include "oauth/TOAuthTokens.h"

#include "oauth/EOAuthError.h"
#include "oauth/OAuthHttp.h"
#include "settings/UConfig.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace {

// A token that expires within this many seconds is renewed before a connection uses it.
constexpr int ExpiryMarginSeconds = 60;

} // namespace

TOAuthTokens::TOAuthTokens(TConfig& config, QString account)
    : FConfig(config), FAccount(std::move(account)) {}

TOAuthTokens::~TOAuthTokens() {
    Forget();
}

// Tells only that a refresh token is stored; whether the server still accepts it shows at the next
// Refresh().
bool TOAuthTokens::IsSignedIn() const {
    return !FConfig.OAuthRefreshToken(FAccount).isEmpty();
}

void TOAuthTokens::Store(const TOAuthGrant& grant) {
    // An answer without a refresh token means the old one stays in use, so the stored one must not
    // be overwritten with an empty value.
    if (!grant.RefreshToken.isEmpty())
        FConfig.SetOAuthRefreshToken(FAccount, grant.RefreshToken);
    Forget();
    FAccessToken = grant.AccessToken;
    // A lifetime of 3600 seconds gives a margin of 60, one of 20 seconds a margin of 5. Without an
    // expiry FMargin keeps its former value, which AccessToken() then does not use.
    FExpires = grant.Expires;
    // A quarter of a short lifetime, so a token of a few seconds is still used once.
    if (FExpires.isValid())
        FMargin = qMin<qint64>(ExpiryMarginSeconds, Now().secsTo(FExpires) / 4);
}

QByteArray TOAuthTokens::AccessToken(bool renew) {
    // A token already past its expiry gives a negative number and counts as expired too. One
    // without an expiry is used until the caller sets renew or it is forgotten.
    const bool expired = FExpires.isValid() && Now().secsTo(FExpires) <= FMargin;
    if (renew || FAccessToken.isEmpty() || expired)
        Refresh();
    return FAccessToken;
}

// RFC 6749 section 6.
void TOAuthTokens::Refresh() {
    // The old token goes first, so after a failed renewal the next AccessToken() call tries again
    // instead of returning it.
    Forget();
    QByteArray refresh = FConfig.OAuthRefreshToken(FAccount);
    if (refresh.isEmpty())
        throw EOAuthError(
            TErrorKind::ekLoginRefused,
            QCoreApplication::translate(
                "Stowbox", "%1 has not signed in with the browser or a device code yet: sign in first.")
                .arg(FAccount));
    const TOAuthClient client = TOAuthClient::FromConfig(FConfig);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), QString::fromUtf8(refresh));
    form.addQueryItem(QStringLiteral("client_id"), client.ClientId);
    if (!client.ClientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), client.ClientSecret);
    // This must follow the building of the form, which by now holds the value as text of its own.
    refresh.fill('\0');
    const QJsonObject answer = PostOAuthForm(client.TokenUrl, form, client.ReadTimeout);
    const QString error = answer.value(QLatin1String("error")).toString();
    // The server's word that the refresh token is no longer valid. Deleting it makes IsSignedIn()
    // false; after other errors it stays, so a later call can try again.
    if (error == QLatin1String("invalid_grant")) {
        FConfig.SetOAuthRefreshToken(FAccount, {});
        throw EOAuthError(TErrorKind::ekLoginRefused,
                          QCoreApplication::translate(
                              "Stowbox", "The authorization server refused to renew the sign-in of %1: %2.")
                              .arg(FAccount, QLatin1String(SignInAgainText)),
                          client.TokenUrl.host(), OAuthErrorText(answer));
    }
    // The same clock sets the expiry and later judges it. An answer with neither an error nor a
    // bearer token is reported as ekFormat, one with an error as ekRefused.
    const std::optional<TOAuthGrant> grant =
        error.isEmpty() ? TOAuthGrant::FromAnswer(answer, Now()) : std::nullopt;
    if (!grant)
        throw EOAuthError(
            error.isEmpty() ? TErrorKind::ekFormat : TErrorKind::ekRefused,
            error.isEmpty()
                ? QCoreApplication::translate("Stowbox", "The authorization server %1 did not renew the "
                                                         "sign-in of %2 (no bearer token in its answer).")
                      .arg(client.TokenUrl.host(), FAccount)
                : QCoreApplication::translate(
                      "Stowbox", "The authorization server %1 did not renew the sign-in of %2: %3")
                      .arg(client.TokenUrl.host(), FAccount, OAuthErrorText(answer)),
            client.TokenUrl.host(), OAuthErrorText(answer));
    Store(*grant);
}

void TOAuthTokens::SignOut() {
    Forget();
    FConfig.SetOAuthRefreshToken(FAccount, {});
}

// An empty token is what makes AccessToken() renew. The fill acts on this object's bytes only:
// QByteArray detaches when shared, so a token already handed out stays intact for its caller.
void TOAuthTokens::Forget() {
    FAccessToken.fill('\0');
    FAccessToken.clear();
    FExpires = {};
}
