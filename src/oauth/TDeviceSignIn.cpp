/*
 * Signs in on a device without a usable browser. Start obtains a device code, which stays in the
 * object, and a user code with an address, which the caller shows to the user. Wait then polls the
 * token endpoint with the device code until the server grants, refuses or lets it expire. Start
 * must succeed before Wait, which relies on the code, interval and lifetime it stored. Both block
 * the calling thread.
 */
#include "oauth/TDeviceSignIn.h"

#include "oauth/EOAuthError.h"
#include "oauth/OAuthHttp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrlQuery>

namespace {

constexpr char DeviceGrant[] = "urn:ietf:params:oauth:grant-type:device_code";

} // namespace

TDeviceSignIn::TDeviceSignIn(TOAuthClient client) : FClient(std::move(client)) {}

TDeviceSignIn::~TDeviceSignIn() {
    FDeviceCode.fill('\0');
}

// Reads the fields first and judges them afterwards: absent ones become empty strings or defaults,
// so a single check covers error answers and incomplete ones.
TDeviceSignIn::TPrompt TDeviceSignIn::Start() {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), FClient.ClientId);
    if (!FClient.Scopes.isEmpty())
        form.addQueryItem(QStringLiteral("scope"), FClient.Scopes);
    const QJsonObject answer = PostOAuthForm(FClient.DeviceUrl, form, FClient.ReadTimeout);
    TPrompt prompt;
    FDeviceCode = answer.value(QLatin1String("device_code")).toString().toUtf8();
    prompt.UserCode = answer.value(QLatin1String("user_code")).toString();
    // Early Google servers wrote verification_url.
    prompt.VerificationUri = answer.value(QLatin1String("verification_uri")).toString();
    if (prompt.VerificationUri.isEmpty())
        prompt.VerificationUri = answer.value(QLatin1String("verification_url")).toString();
    prompt.VerificationUriComplete = answer.value(QLatin1String("verification_uri_complete")).toString();
    // A missing interval counts as 5 seconds, and the bounds turn 0 into 1 and 120 into 60, so the
    // server can cause neither a busy loop nor endless pauses.
    FInterval = qBound(1, answer.value(QLatin1String("interval")).toInt(5), 60);
    // Likewise 600 seconds when missing, with 5 raised to 10 and 7200 cut to 3600.
    FExpiresIn = qBound(10, answer.value(QLatin1String("expires_in")).toInt(600), 3600);
    prompt.ExpiresIn = FExpiresIn;
    // VerificationUriComplete is optional and may stay empty.
    if (answer.contains(QLatin1String("error")) || FDeviceCode.isEmpty() || prompt.UserCode.isEmpty() ||
        prompt.VerificationUri.isEmpty())
        throw EOAuthError(
            TErrorKind::ekRefused,
            QCoreApplication::translate("Stowbox", "The authorization server %1 gave no device code: %2")
                .arg(FClient.DeviceUrl.host(), OAuthErrorText(answer)),
            FClient.DeviceUrl.host(), OAuthErrorText(answer));
    return prompt;
}

// Blocks until there is a grant or an exception. The lifetime is counted from this call, and
// errors thrown by PostOAuthForm, such as a lost connection, pass through and end the wait.
TOAuthGrant TDeviceSignIn::Wait(const std::function<bool()>& cancelled) {
    const QDeadlineTimer expiry(qint64(FExpiresIn) * 1000);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QLatin1String(DeviceGrant));
    form.addQueryItem(QStringLiteral("device_code"), QString::fromUtf8(FDeviceCode));
    form.addQueryItem(QStringLiteral("client_id"), FClient.ClientId);
    if (!FClient.ClientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), FClient.ClientSecret);
    for (;;) {
        // Sleep in short steps so a cancel is seen soon.
        const QDeadlineTimer next(qint64(FInterval) * 1000);
        // The pause precedes the first poll too. With 250 ms left it sleeps about 100, 100 and 50
        // ms, asking cancelled() before each step.
        while (!next.hasExpired()) {
            if (cancelled && cancelled())
                throw EOAuthError(TErrorKind::ekCancelled,
                                  QCoreApplication::translate("Stowbox", "The sign-in was cancelled."));
            // At least 1 ms, in case the deadline passes between the loop's test and this line.
            QThread::msleep(qMin<qint64>(100, qMax<qint64>(1, next.remainingTime())));
        }
        const QJsonObject answer = PostOAuthForm(FClient.TokenUrl, form, FClient.ReadTimeout);
        const QString error = answer.value(QLatin1String("error")).toString();
        // Without an error the answer must hold a grant; polling on would not mend a malformed
        // one.
        if (error.isEmpty()) {
            if (const std::optional<TOAuthGrant> grant = TOAuthGrant::FromAnswer(answer))
                return *grant;
            throw EOAuthError(TErrorKind::ekFormat,
                              QCoreApplication::translate(
                                  "Stowbox", "The authorization server %1 answered without a bearer token.")
                                  .arg(FClient.TokenUrl.host()));
        }
        // The local expiry is consulted only after the server has answered, so a grant that comes
        // with the last poll still counts.
        if (error == QLatin1String("authorization_pending") && !expiry.hasExpired())
            continue;
        if (error == QLatin1String("slow_down") && !expiry.hasExpired()) {
            // The longer interval lasts for the rest of the wait: two such answers take 5 seconds
            // to 15.
            FInterval += 5; // RFC 8628 section 3.5
            continue;
        }
        // Reached by a final error such as access_denied, or by a pending or slow_down answer once
        // the lifetime is over; the latter is reported as a code not entered in time.
        const bool expired = error == QLatin1String("expired_token") || expiry.hasExpired();
        throw EOAuthError(TErrorKind::ekRefused,
                          expired ? QCoreApplication::translate(
                                        "Stowbox", "The code was not entered in time; sign in again.")
                                  : QCoreApplication::translate("Stowbox", "The sign-in was not granted: %1")
                                        .arg(OAuthErrorText(answer)),
                          FClient.TokenUrl.host(), OAuthErrorText(answer));
    }
}
