// The authorization server's answers as the token and device requests read them: the JSON
// object, the grant in it, and the error text shown to the user.
#include "FuzzTargets.h"
#include "oauth/OAuthHttp.h"
#include "oauth/TOAuthGrant.h"

int FuzzOAuthAnswer(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonObject> answer = ParseOAuthAnswer(body);
    if (!answer)
        return 0;
    if (const std::optional<TOAuthGrant> grant = TOAuthGrant::FromAnswer(*answer))
        (void)grant->Expires.isValid();
    (void)OAuthErrorText(*answer);
    for (const char* name : {"device_code", "user_code", "verification_uri", "verification_url",
                             "verification_uri_complete", "interval", "expires_in"})
        (void)answer->value(QLatin1String(name)).toVariant();
    return 0;
}
