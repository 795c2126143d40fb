#include "oauth/OAuthHttp.h"

#include "oauth/EOAuthError.h"
#include "oauth/TOAuthHttpExchange.h"

#include <QCoreApplication>
#include <QJsonDocument>

// application/x-www-form-urlencoded (RFC 6749 appendix B): every byte but the unreserved ones
// escaped. QUrlQuery leaves "+" as it is, which the server reads as a space.
QByteArray FormBody(const QUrlQuery& form) {
    QByteArrayList pairs;
    for (const auto& [key, value] : form.queryItems(QUrl::FullyDecoded))
        pairs << QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

QJsonObject PostOAuthForm(const QUrl& url, const QUrlQuery& form, int readTimeoutSeconds) {
    TOAuthHttpExchange exchange(url, readTimeoutSeconds);
    // A redirect is not followed: it could carry the form, secrets included, to another address.
    const bool answered = exchange.Post(FormBody(form));
    const QString where = url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    if (!answered)
        throw EOAuthError(exchange.Failure()->Kind, exchange.Failure()->Message, where);
    const std::optional<QJsonObject> answer = ParseOAuthAnswer(exchange.Body());
    if (!answer)
        throw EOAuthError(
            TErrorKind::ekFormat,
            QCoreApplication::translate(
                "Stowbox", "The authorization server %1 answered HTTP %2 without an OAuth answer.")
                .arg(url.toString(QUrl::RemoveQuery))
                .arg(exchange.Status()),
            where);
    return *answer;
}

std::optional<QJsonObject> ParseOAuthAnswer(const QByteArray& body) {
    if (body.size() > TOAuthHttpExchange::MaxAnswerBytes)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isObject())
        return std::nullopt;
    return json.object();
}

QString OAuthErrorText(const QJsonObject& answer) {
    const QString error = answer.value(QLatin1String("error")).toString().left(100);
    const QString description = answer.value(QLatin1String("error_description")).toString().left(300);
    QString text = description.isEmpty() ? error : error + QStringLiteral(": ") + description;
    // Server text goes to a terminal or a dialog: no control characters.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    return text;
}
