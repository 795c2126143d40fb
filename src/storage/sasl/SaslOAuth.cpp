/*
 * Builds and reads the messages of an OAuth sign-in without sending anything: the caller picks a
 * mechanism from the server's list, sends the initial response in base64, and on an error
 * challenge extracts the status and sends the closing answer.
 */
#include "storage/sasl/SaslOAuth.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<TOAuthMechanism> ChooseOAuthMechanism(const QByteArrayList& offered) {
    if (offered.contains("OAUTHBEARER"))
        return TOAuthMechanism::OAuthBearer;
    if (offered.contains("XOAUTH2"))
        return TOAuthMechanism::XOAuth2;
    return std::nullopt;
}

QByteArray OAuthMechanismName(TOAuthMechanism mechanism) {
    return mechanism == TOAuthMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

// RFC 7628 section 3.1 (gs2-header with the authzid escaped as RFC 5801 section 4 says) and the
// XOAUTH2 form "user=U^Aauth=Bearer T^A^A".
QByteArray OAuthInitialResponse(TOAuthMechanism mechanism, const QString& user, const QByteArray& accessToken,
                                const QString& host, quint16 port) {
    const QByteArray name = user.toUtf8();
    // The literal is split after \x01 because a hex escape runs on through hex digits and would
    // swallow the "a" of "auth".
    if (mechanism == TOAuthMechanism::XOAuth2)
        return "user=" + name +
               "\x01"
               "auth=Bearer " +
               accessToken + "\x01\x01";
    QByteArray saslName = name;
    // "=" has to go first, or the "=" of a fresh "=2C" would be escaped again: "a,b=c" becomes
    // "a=2Cb=3Dc".
    saslName.replace("=", "=3D").replace(",", "=2C");
    return "n,a=" + saslName +
           ",\x01"
           "host=" +
           host.toUtf8() +
           "\x01"
           "port=" +
           QByteArray::number(port) +
           "\x01"
           "auth=Bearer " +
           accessToken + "\x01\x01";
}

QByteArray OAuthErrorResponse(TOAuthMechanism mechanism) {
    return mechanism == TOAuthMechanism::OAuthBearer ? QByteArray("\x01") : QByteArray();
}

QString OAuthChallengeStatus(const QByteArray& base64Challenge) {
    // Decoding is strict, so characters outside base64 give an empty status instead of garbage.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64Challenge.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(*decoded);
    if (!json.isObject())
        return {};
    const QJsonValue status = json.object().value(QLatin1String("status"));
    // Google's XOAUTH2 sends the status as a string of digits, some servers as a number.
    if (status.isDouble())
        return QString::number(status.toInt());
    // A missing status gives an empty string; a long one is cut to 64 characters.
    return status.toString().left(64);
}
