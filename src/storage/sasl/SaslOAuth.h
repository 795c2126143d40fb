#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// The two SASL mechanisms that carry an OAuth 2.0 access token: OAUTHBEARER (RFC 7628) and the
// older XOAUTH2 that Google and Microsoft introduced. Both clients build their exchange from these.
enum class TOAuthMechanism { OAuthBearer, XOAuth2 };

// The user-facing reason for a refused token.
inline constexpr char OAuthRefusedText[] =
    QT_TRANSLATE_NOOP("Stowbox", "the sign-in has expired or was revoked: sign in again");

// The mechanism to use from the names the server offers (upper case): OAUTHBEARER first.
std::optional<TOAuthMechanism> ChooseOAuthMechanism(const QByteArrayList& offered);
QByteArray OAuthMechanismName(TOAuthMechanism mechanism);
// The client's first message, not yet base64-encoded. OAUTHBEARER names the server's host and
// port as RFC 7628 section 3.1 asks.
QByteArray OAuthInitialResponse(TOAuthMechanism mechanism, const QString& user, const QByteArray& accessToken,
                                const QString& host, quint16 port);
// What the client answers to the server's error challenge, not yet base64-encoded: OAUTHBEARER
// sends %x01 (RFC 7628 section 3.2.3), XOAUTH2 an empty response.
QByteArray OAuthErrorResponse(TOAuthMechanism mechanism);
// The "status" of the server's error challenge (base64 of a JSON object, RFC 7628 section 3.2.2);
// empty when the challenge is not one.
QString OAuthChallengeStatus(const QByteArray& base64Challenge);
