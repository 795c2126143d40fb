#include "oauth/TBrowserSignIn.h"

#include "oauth/EOAuthError.h"
#include "oauth/OAuthHttp.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>

namespace {

QByteArray Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// RFC 7636 section 4.1: 32 random bytes make a 43-character verifier.
QByteArray NewVerifier() {
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return Base64Url(bytes);
}

} // namespace

TBrowserSignIn::TBrowserSignIn(TOAuthClient client, QString loginHint, QObject* parent)
    : QObject(parent), FClient(std::move(client)), FLoginHint(std::move(loginHint)),
      FVerifier(NewVerifier()) {
    // Loopback only: nothing on the network may answer in the browser's place.
    FHandler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
    FHandler->setCallbackText(QStringLiteral("Stowbox: the sign-in is complete. You can close this page."));
    FFlow = new QOAuth2AuthorizationCodeFlow(new QNetworkAccessManager(this), this);
    FFlow->setAuthorizationUrl(FClient.AuthorizeUrl);
    FFlow->setAccessTokenUrl(FClient.TokenUrl);
    FFlow->setClientIdentifier(FClient.ClientId);
    if (!FClient.ClientSecret.isEmpty())
        FFlow->setClientIdentifierSharedKey(FClient.ClientSecret);
    FFlow->setScope(FClient.Scopes);
    FFlow->setReplyHandler(FHandler);
    const QByteArray challenge = Base64Url(QCryptographicHash::hash(FVerifier, QCryptographicHash::Sha256));
    const bool google = FClient.Provider == QLatin1String("google");
    FFlow->setModifyParametersFunction(
        [this, challenge, google](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                if (!FLoginHint.isEmpty())
                    parameters->insert(QStringLiteral("login_hint"), FLoginHint);
                // Google grants a refresh token to installed programs only when asked this way.
                if (google) {
                    parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
                    parameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
                }
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(FVerifier));
                // Qt 6.4 passes the code on still percent-encoded as the browser delivered it.
                const QString code = parameters->value(QStringLiteral("code")).toString();
                parameters->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
            }
        });
    connect(FFlow, &QAbstractOAuth2::authorizeWithBrowser, this, &TBrowserSignIn::OpenBrowser);
    connect(FHandler, &QAbstractOAuthReplyHandler::callbackReceived, this, &TBrowserSignIn::OnCallback);
    connect(FFlow->networkAccessManager(), &QNetworkAccessManager::finished, this,
            &TBrowserSignIn::OnReplyFinished);
    connect(FFlow, &QAbstractOAuth::granted, this, [this] {
        if (FDone)
            return;
        FDone = true;
        FHandler->close();
        TOAuthGrant grant;
        grant.AccessToken = FFlow->token().toUtf8();
        grant.RefreshToken = FFlow->refreshToken().toUtf8();
        grant.Expires = FFlow->expirationAt().toUTC();
        emit Granted(grant);
    });
}

TBrowserSignIn::~TBrowserSignIn() {
    FVerifier.fill('\0');
}

QString TBrowserSignIn::RedirectUri() const {
    return FHandler->callback();
}

void TBrowserSignIn::Start() {
    if (!FHandler->isListening())
        return Fail(
            QStringLiteral("Cannot receive the browser's answer: no port on 127.0.0.1 could be opened."),
            TErrorKind::ekLocalFile);
    FFlow->grant();
}

void TBrowserSignIn::Cancel() {
    Fail(QStringLiteral("The sign-in was cancelled."), TErrorKind::ekCancelled);
}

void TBrowserSignIn::Fail(const QString& message, TErrorKind kind) {
    if (FDone)
        return;
    FDone = true;
    FHandler->close();
    emit Failed(message, kind);
}

// RFC 6749 section 4.1.2: the browser's answer; Qt itself silently drops a foreign state.
void TBrowserSignIn::OnCallback(const QVariantMap& values) {
    const QString error = values.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        QJsonObject answer{
            {QStringLiteral("error"), error},
            {QStringLiteral("error_description"),
             QUrl::fromPercentEncoding(values.value(QStringLiteral("error_description")).toByteArray())}};
        return Fail(QStringLiteral("The sign-in was refused: %1").arg(OAuthErrorText(answer)),
                    TErrorKind::ekRefused);
    }
    if (values.value(QStringLiteral("state")).toString() != FFlow->state())
        Fail(QStringLiteral("The browser's answer does not belong to this sign-in (its state differs), so it "
                            "was ignored; sign in again."),
             TErrorKind::ekRefused);
}

// Qt 6.4 reports a refused code exchange only as a log line.
void TBrowserSignIn::OnReplyFinished(QNetworkReply* reply) {
    if (reply->url().adjusted(QUrl::RemoveQuery) != FClient.TokenUrl.adjusted(QUrl::RemoveQuery) ||
        reply->error() == QNetworkReply::NoError)
        return;
    const QJsonObject answer = QJsonDocument::fromJson(reply->peek(64 * 1024)).object();
    Fail(QStringLiteral("The authorization server %1 refused the sign-in: %2")
             .arg(FClient.TokenUrl.host(), answer.isEmpty() ? reply->errorString() : OAuthErrorText(answer)),
         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() ? TErrorKind::ekRefused
                                                                            : TErrorKind::ekUnreachable);
}

TOAuthGrant TBrowserSignIn::Run(const TOAuthClient& client, const QString& loginHint,
                                const std::function<void(const QUrl&)>& open, int timeoutSeconds,
                                const std::function<bool()>& cancelled) {
    TBrowserSignIn signIn(client, loginHint);
    QEventLoop loop;
    std::optional<TOAuthGrant> grant;
    QString failure;
    TErrorKind kind = TErrorKind::ekRefused;
    connect(&signIn, &TBrowserSignIn::OpenBrowser, &loop, [&](const QUrl& url) { open(url); });
    connect(&signIn, &TBrowserSignIn::Granted, &loop, [&](const TOAuthGrant& g) {
        grant = g;
        loop.quit();
    });
    connect(&signIn, &TBrowserSignIn::Failed, &loop, [&](const QString& message, TErrorKind k) {
        failure = message;
        kind = k;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, [&] {
        signIn.Fail(QStringLiteral("No answer from the browser within %1 seconds; sign in again.")
                        .arg(timeoutSeconds),
                    TErrorKind::ekRefused);
    });
    timeout.start(timeoutSeconds * 1000);
    QTimer poll;
    if (cancelled) {
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled())
                signIn.Cancel();
        });
        poll.start(100);
    }
    signIn.Start();
    if (!grant && failure.isEmpty())
        loop.exec();
    if (!grant)
        throw EOAuthError(kind, failure, client.AuthorizeUrl.host());
    return *grant;
}
