#pragma once

#include "base/EStowboxError.h"
#include "oauth/TOAuthClient.h"
#include "oauth/TOAuthGrant.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QOAuthHttpServerReplyHandler;

// The authorization code flow with PKCE (RFC 7636) for an installed program (RFC 8252): the
// browser asked for through OpenBrowser, its answer received on 127.0.0.1 at a random port (Qt's
// QOAuthHttpServerReplyHandler), the code exchanged with PostOAuthForm. Answers whose state is not
// this sign-in's are ignored.
class TBrowserSignIn : public QObject {
    Q_OBJECT

public:
    TBrowserSignIn(TOAuthClient client, QString loginHint, QObject* parent = nullptr);
    ~TBrowserSignIn() override;

    // Listens and asks for the browser; the outcome comes as Granted or Failed, once.
    void Start();
    // Stops listening; Failed follows with ekCancelled.
    void Cancel();
    // The loopback address the browser is sent back to ("http://127.0.0.1:PORT/").
    QString RedirectUri() const;

    // Blocks in a local event loop until the sign-in ends; open receives the address for the
    // browser. Throws EOAuthError (refused, time-out, cancelled by cancelled()).
    static TOAuthGrant Run(const TOAuthClient& client, const QString& loginHint,
                           const std::function<void(const QUrl&)>& open, int timeoutSeconds,
                           const std::function<bool()>& cancelled = {});

signals:
    void OpenBrowser(const QUrl& url);
    void Granted(const TOAuthGrant& grant);
    void Failed(const QString& message, TErrorKind kind);

private:
    void OnCallback(const QVariantMap& values);
    void Exchange(const QString& code);
    void Fail(const QString& message, TErrorKind kind);

    TOAuthClient FClient;
    QString FLoginHint;
    QByteArray FVerifier;
    QByteArray FState;
    // The loopback address as the authorization request named it: the code exchange must repeat
    // it exactly, and the listener has closed by then.
    QString FRedirectUri;
    QOAuthHttpServerReplyHandler* FHandler = nullptr;
    bool FExchanging = false; // the right answer came; no other is taken
    bool FDone = false;
};
