#include "oauth/OAuthHttp.h"

#include "oauth/EOAuthError.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

QJsonObject PostOAuthForm(const QUrl& url, const QUrlQuery& form, int timeoutSeconds) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A redirect could carry the form, secrets included, to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutSeconds * 1000);
    const std::unique_ptr<QNetworkReply> reply(
        manager.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString where = url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw EOAuthError(TErrorKind::ekUnreachable,
                          QStringLiteral("Cannot reach the authorization server %1: %2")
                              .arg(url.toString(QUrl::RemoveQuery), reply->errorString()),
                          where);
    const QByteArray body = reply->readAll();
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isObject())
        throw EOAuthError(
            TErrorKind::ekFormat,
            QStringLiteral("The authorization server %1 answered HTTP %2 without an OAuth answer.")
                .arg(url.toString(QUrl::RemoveQuery))
                .arg(status),
            where);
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
