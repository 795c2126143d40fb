#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <optional>

// What a token endpoint grants (RFC 6749 section 5.1).
struct TOAuthGrant {
    static constexpr qint64 MaxLifetimeSeconds = 366 * 24 * 3600;

    QByteArray AccessToken;
    QByteArray RefreshToken; // empty: the server keeps the old one valid
    QDateTime Expires;       // invalid: the server did not say

    // Null when the answer holds no access token of type Bearer. The lifetime counts from now.
    static std::optional<TOAuthGrant> FromAnswer(const QJsonObject& answer,
                                                 const QDateTime& now = QDateTime::currentDateTimeUtc()) {
        TOAuthGrant grant;
        grant.AccessToken = answer.value(QLatin1String("access_token")).toString().toUtf8();
        const QString type = answer.value(QLatin1String("token_type")).toString();
        if (grant.AccessToken.isEmpty() || type.compare(QLatin1String("bearer"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        grant.RefreshToken = answer.value(QLatin1String("refresh_token")).toString().toUtf8();
        const QJsonValue expires = answer.value(QLatin1String("expires_in"));
        // Some servers send the number as a string.
        const qint64 seconds = expires.isString() ? expires.toString().toLongLong() : expires.toInteger();
        // A year at most: the server's number must not overflow the clock's arithmetic.
        if (seconds > 0)
            grant.Expires = now.addSecs(qMin<qint64>(seconds, MaxLifetimeSeconds));
        return grant;
    }
};
