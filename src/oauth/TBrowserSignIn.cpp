/*
 * Signs a user in through the browser. The constructor opens a local listener and draws the
 * secrets, and Start builds the authorization address and emits it. The browser's answer is
 * matched by its state, then a queued call exchanges its code, together with the PKCE verifier,
 * for a grant. FDone lets just one outcome out, whichever of grant, refusal, cancel or time-out
 * comes first. Run wraps all this in a local event loop for callers that want to block.
 */
#include "oauth/TBrowserSignIn.h"

#include "oauth/EOAuthError.h"
#include "oauth/OAuthHttp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <optional>

namespace {

// The URL alphabet without padding, as PKCE requires: a 32-byte SHA-256 digest gives 43
// characters, not 44 with a trailing "=".
QByteArray Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// RFC 7636 section 4.1: 32 random bytes make a 43-character verifier.
QByteArray NewVerifier() {
    QByteArray bytes(32, '\0');
    // system() draws from the operating system's generator, as values that must not be guessed
    // need.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return Base64Url(bytes);
}

} // namespace

// The state comes from a second draw, independent of the verifier, because it travels in the
// browser's address while the verifier must stay here until the exchange. Its 22 characters of 6
// bits carry about 130 random bits.
TBrowserSignIn::TBrowserSignIn(TOAuthClient client, QString loginHint, QObject* parent)
    : QObject(parent), FClient(std::move(client)), FLoginHint(std::move(loginHint)), FVerifier(NewVerifier()),
      FState(NewVerifier().left(22)) {
    // Loopback only: nothing on the network may answer in the browser's place.
    FHandler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, this);
    FHandler->setCallbackText(QStringLiteral("Stowbox: the sign-in is complete. You can close this page."));
    connect(FHandler, &QAbstractOAuthReplyHandler::callbackReceived, this, &TBrowserSignIn::OnCallback);
}

TBrowserSignIn::~TBrowserSignIn() {
    FVerifier.fill('\0');
}

// Asks the live listener until Start has stored the address, and returns the stored one from then
// on.
QString TBrowserSignIn::RedirectUri() const {
    return FRedirectUri.isEmpty() ? FHandler->callback() : FRedirectUri;
}

// RFC 6749 section 4.1.1 with PKCE (RFC 7636 section 4.3).
void TBrowserSignIn::Start() {
    if (!FHandler->isListening())
        return Fail(
            QCoreApplication::translate(
                "Stowbox", "Cannot receive the browser's answer: no port on 127.0.0.1 could be opened."),
            TErrorKind::ekLocalFile);
    QUrl url = FClient.AuthorizeUrl;
    // Every value percent-encoded, "+" and spaces included, as servers read them.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    // Appends to whatever query the provider's address already has, with "&" only when something
    // precedes. A value "a+b c" becomes "a%2Bb%20c".
    const auto add = [&query](const char* name, const QString& value) {
        query += (query.isEmpty() ? "" : "&") + QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    };
    add("response_type", QStringLiteral("code"));
    add("client_id", FClient.ClientId);
    FRedirectUri = FHandler->callback();
    add("redirect_uri", FRedirectUri);
    if (!FClient.Scopes.isEmpty())
        add("scope", FClient.Scopes);
    add("state", QString::fromLatin1(FState));
    // The hash covers the verifier's 43 characters as sent later, not the 32 bytes behind them;
    // the server repeats this calculation on the text it receives.
    add("code_challenge",
        QString::fromLatin1(Base64Url(QCryptographicHash::hash(FVerifier, QCryptographicHash::Sha256))));
    add("code_challenge_method", QStringLiteral("S256"));
    if (!FLoginHint.isEmpty())
        add("login_hint", FLoginHint);
    // Google grants a refresh token to installed programs only when asked this way.
    if (FClient.Provider == QLatin1String("google")) {
        add("access_type", QStringLiteral("offline"));
        add("prompt", QStringLiteral("consent"));
    }
    // The query is already encoded, so strict parsing takes it without trying to repair it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    emit OpenBrowser(url);
}

void TBrowserSignIn::Cancel() {
    Fail(QCoreApplication::translate("Stowbox", "The sign-in was cancelled."), TErrorKind::ekCancelled);
}

// Ends the sign-in unless it has already ended. FDone is set before the signal, so a slot that
// calls Cancel does not cause a second Failed.
void TBrowserSignIn::Fail(const QString& message, TErrorKind kind) {
    if (FDone)
        return;
    FDone = true;
    FHandler->close();
    emit Failed(message, kind);
}

// RFC 6749 section 4.1.2: the browser's answer, its values as the browser sent them. One whose
// state is not this sign-in's comes from someone else (another program, a forged page): ignored,
// so it can neither sign in nor end the sign-in.
void TBrowserSignIn::OnCallback(const QVariantMap& values) {
    const auto value = [&](const char* name) {
        return QUrl::fromPercentEncoding(values.value(QLatin1String(name)).toByteArray());
    };
    // A missing state reads as empty and does not match. FExchanging drops repeats, such as a
    // reloaded page.
    if (FDone || FExchanging || value("state") != QLatin1String(FState))
        return;
    const QString error = value("error");
    if (!error.isEmpty()) {
        // Put into the shape of a server's error answer so that OAuthErrorText shortens both texts
        // and replaces control characters.
        const QJsonObject answer{{QStringLiteral("error"), error},
                                 {QStringLiteral("error_description"), value("error_description")}};
        return Fail(
            QCoreApplication::translate("Stowbox", "The sign-in was refused: %1").arg(OAuthErrorText(answer)),
            TErrorKind::ekRefused);
    }
    const QString code = value("code");
    if (code.isEmpty())
        return Fail(QCoreApplication::translate(
                        "Stowbox", "The browser's answer holds no authorization code; sign in again."),
                    TErrorKind::ekRefused);
    // Set here rather than in Exchange, which runs later from the event loop: a second callback in
    // between would otherwise start another exchange of the same one-time code.
    FExchanging = true;
    FHandler->close();
    // After the browser has had its page.
    QMetaObject::invokeMethod(
        this, [this, code] { Exchange(code); }, Qt::QueuedConnection);
}

// RFC 6749 section 4.1.3.
void TBrowserSignIn::Exchange(const QString& code) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("redirect_uri"), RedirectUri());
    form.addQueryItem(QStringLiteral("client_id"), FClient.ClientId);
    // Sent only when configured; without a secret, the verifier below is what ties the request to
    // this sign-in.
    if (!FClient.ClientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), FClient.ClientSecret);
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(FVerifier));
    // PostOAuthForm runs a nested event loop in which this object may be cancelled or deleted. No
    // member may be touched after the call until alive has been checked.
    const QPointer<TBrowserSignIn> alive(this);
    QJsonObject answer;
    try {
        answer = PostOAuthForm(FClient.TokenUrl, form, FClient.ReadTimeout);
    } catch (const EOAuthError& e) {
        if (alive)
            Fail(e.Message(), e.Kind());
        return;
    }
    // Cancelled or closed while the answer was awaited.
    if (!alive || FDone)
        return;
    // An error answer is not parsed for a grant. A missing grant thus means either a refusal or an
    // answer without a usable token, and the message below tells the two apart.
    const std::optional<TOAuthGrant> grant =
        answer.contains(QLatin1String("error")) ? std::nullopt : TOAuthGrant::FromAnswer(answer);
    if (!grant)
        return Fail(
            QCoreApplication::translate("Stowbox", "The authorization server %1 refused the sign-in: %2")
                .arg(FClient.TokenUrl.host(),
                     answer.contains(QLatin1String("error"))
                         ? OAuthErrorText(answer)
                         : QCoreApplication::translate("Stowbox", "no bearer token in its answer")),
            TErrorKind::ekRefused);
    // Set before the signal, so a time-out or cancel arriving later finds the sign-in over and
    // emits nothing.
    FDone = true;
    emit Granted(*grant);
}

// Drives one sign-in on the stack and turns its signals into a return value or an exception. If a
// time-out or cancel strikes during the code exchange, Run still returns only after the nested
// loop of that request has ended.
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
    // The limit covers the whole sign-in, the code exchange included, not just the wait for the
    // browser.
    connect(&timeout, &QTimer::timeout, &loop, [&] {
        signIn.Fail(QCoreApplication::translate(
                        "Stowbox", "No answer from the browser within %1 seconds; sign in again.")
                        .arg(timeoutSeconds),
                    TErrorKind::ekRefused);
    });
    timeout.start(timeoutSeconds * 1000);
    QTimer poll;
    // An empty function must not be called, so without one there is no poll; with one, a cancel is
    // noticed within about 100 ms while events are processed.
    if (cancelled) {
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled())
                signIn.Cancel();
        });
        poll.start(100);
    }
    signIn.Start();
    // Start can fail at once, for example when no port could be opened. Its quit() then comes
    // before exec() and has no effect, so entering the loop would wait for an outcome that has
    // already been delivered.
    if (!grant && failure.isEmpty())
        loop.exec();
    if (!grant)
        throw EOAuthError(kind, failure, client.AuthorizeUrl.host());
    return *grant;
}
