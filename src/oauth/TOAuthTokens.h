#pragma once

#include "oauth/TOAuthClient.h"
#include "oauth/TOAuthGrant.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class TConfig;

// The tokens of one account: the refresh token kept with the settings' secrets (the keychain,
// else the file in protected form), the access token in memory only. AccessToken() is what the
// engine's token source calls before each connection.
class TOAuthTokens {
public:
    // The text a refused refresh ends with; front ends add how to sign in again.
    static constexpr char SignInAgainText[] = "the sign-in has expired or was revoked: sign in again";

    TOAuthTokens(TConfig& config, QString account);
    ~TOAuthTokens();
    TOAuthTokens(const TOAuthTokens&) = delete;
    TOAuthTokens& operator=(const TOAuthTokens&) = delete;

    const QString& Account() const { return FAccount; }
    bool IsSignedIn() const;
    // Keeps what a sign-in granted: the refresh token stored, the access token in memory.
    void Store(const TOAuthGrant& grant);
    // A valid access token: the one in memory unless it is expired (or about to be) or renew is
    // set, else a fresh one from the refresh token. No refresh token, or one the server refuses
    // (which is then deleted): EOAuthError of kind ekLoginRefused.
    QByteArray AccessToken(bool renew);
    // Forgets the access token and deletes the stored refresh token.
    void SignOut();
    // The time expiry is judged by (UTC); the system clock unless a test sets another.
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

private:
    void Refresh();
    void Forget();
    QDateTime Now() const { return FClock ? FClock() : QDateTime::currentDateTimeUtc(); }

    TConfig& FConfig;
    QString FAccount;
    QByteArray FAccessToken;
    QDateTime FExpires;
    qint64 FMargin = 0; // seconds before FExpires that count as expired
    std::function<QDateTime()> FClock;
};
