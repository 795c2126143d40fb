/*
 * Keeps what storage operations share: one IMAP client, the account, the options and the cancel
 * flag, and opens SMTP connections from the same settings. Account and options flow together into
 * the IMAP endpoint, which is rebuilt when either changes, so they may be set in any order before
 * connecting. Sign-in uses a password or, once a token source is set, an access token with one
 * renewal. Trace lines of both protocols meet at one hook under a mutex.
 */
#include "storage/TStorageSession.h"

#include "base/EStowboxError.h"
#include "storage/EStorageError.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/smtp/TSmtpClient.h"

// FImap is declared before FFactory and so is initialised first: it takes a copy of the pointer,
// and only then may FFactory move from it. A null factory gives each of them a default one of its
// own.
TStorageSession::TStorageSession(std::shared_ptr<TConnectionFactory> factory, TBoundaryMaker newBoundary)
    : FImap(factory ? factory : std::make_shared<TConnectionFactory>()),
      FFactory(factory ? std::move(factory) : std::make_shared<TConnectionFactory>()),
      FNewBoundary(std::move(newBoundary)) {
    ApplyImapEndpoint();
}

TStorageSession::~TStorageSession() {
    Disconnect();
}

// Each call decides both clients' TLS anew; the given ports always win.
void TStorageSession::SetAccount(const TAccountSettings& account) {
    FAccount = account;
    ApplyImapEndpoint();
}

void TStorageSession::SetOptions(const TStorageOptions& options) {
    FOptions = options;
    ApplyImapEndpoint();
}

// A source that throws is asked again next time.
const QByteArray& TStorageSession::ContainerPassphrase() {
    if (FOptions.ContainerPassphraseSource) {
        FOptions.ContainerPassphrase = FOptions.ContainerPassphraseSource();
        FOptions.ContainerPassphraseSource = nullptr;
    }
    return FOptions.ContainerPassphrase;
}

// The middle value refuses format 1. It is true only with ContainerFormat 2 and ReadFormat1 off;
// with ContainerFormat 1 it is false whatever ReadFormat1 says. The pass phrase is fetched here,
// so this may ask the source and pass on what it throws.
TContainerReading TStorageSession::Reading(const TContainerBinding& binding) {
    return {ContainerPassphrase(), FOptions.ContainerFormat == 2 && !FOptions.ReadFormat1, binding};
}

void TStorageSession::ApplyImapEndpoint() {
    TEndpoint endpoint;
    endpoint.host = FAccount.ImapHost;
    endpoint.port = FAccount.ImapPort;
    endpoint.implicitTls = FAccount.ImapTls;
    endpoint.caFile = FOptions.CaFile;
    endpoint.connectTimeoutSeconds = FOptions.ConnectTimeout;
    endpoint.readTimeoutSeconds = FOptions.ReadTimeout;
    FImap.setEndpoint(endpoint);
}

void TStorageSession::SetTraceHook(TTraceHook hook) {
    FTrace = std::move(hook);
    // The client's hook goes too, since Trace calls FTrace unchecked and an empty std::function
    // throws when called.
    if (!FTrace) {
        FImap.setTraceHook(nullptr);
        return;
    }
    FImap.setTraceHook([this](TImapClient::Direction direction, const QByteArray& line) {
        Trace((direction == TImapClient::Direction::Sent ? QStringLiteral("IMAP C: ")
                                                         : QStringLiteral("IMAP S: ")) +
              QString::fromUtf8(line));
    });
}

// Needs FTrace set: keep the hook in place while an SMTP client from OpenSmtp is still tracing.
void TStorageSession::Trace(const QString& line) {
    const std::lock_guard lock(FTraceMutex);
    FTrace(line);
}

void TStorageSession::ThrowIfCancelled(const QString& what) const {
    // The flag stays set after the throw, so later checks throw as well until ClearCancel.
    if (FCancel.load())
        throw EStorageError(what, TErrorKind::ekCancelled);
}

void TStorageSession::Report(const TTransferProgress& progress) const {
    if (FProgressHook)
        FProgressHook(progress);
}

void TStorageSession::Disconnect() {
    if (FImap.isConnected())
        FImap.close();
}

bool TStorageSession::ConnectIfNeeded() {
    if (FImap.state() != TImapClient::State::NotAuthenticated)
        return false;
    // Layout and separator belong to the connection that has ended; the next server may answer
    // differently.
    FLayout.reset();
    FSeparatorKnown = false;
    if (FAccessTokens)
        SignInWithToken(
            [this](const QByteArray& token) { FImap.connectAndSignIn(FAccount.ImapUser, token); });
    else
        FImap.connectAndLogin(FAccount.ImapUser, FAccount.ImapPassword);
    return true;
}

// signIn may run twice, so it must start from the beginning each time, connection included. An
// error other than a refused login leaves at once, without a second token.
void TStorageSession::SignInWithToken(const std::function<void(const QByteArray&)>& signIn) {
    // Only the server's refusal earns a renewal; the source's own refusal is final.
    const QByteArray token = FAccessTokens(false);
    try {
        signIn(token);
        return;
    } catch (const EStowboxError& e) {
        if (e.Kind() != TErrorKind::ekLoginRefused)
            throw;
    }
    // Revoked or expired early at the server: one fresh token, and its refusal stands.
    signIn(FAccessTokens(true));
}

QString TStorageSession::LoginRefusal() const {
    const TImapResult& login = FImap.loginResult();
    if (login.tagged.status == TImapResponse::Status::No || login.tagged.status == TImapResponse::Status::Bad)
        return QString::fromUtf8(login.text());
    return QString();
}

// The client refers to this session's factory and its trace callback to the session itself, so it
// must not outlive the session.
std::unique_ptr<TSmtpClient> TStorageSession::OpenSmtp() {
    auto smtp = std::make_unique<TSmtpClient>(*FFactory);
    if (FTrace) {
        smtp->setTraceHook([this](TSmtpClient::Direction direction, const QByteArray& line) {
            Trace((direction == TSmtpClient::Direction::Sent ? QStringLiteral("SMTP C: ")
                                                             : QStringLiteral("SMTP S: ")) +
                  QString::fromUtf8(line));
        });
    }
    TSmtpSettings settings;
    settings.endpoint.host = FAccount.SmtpHost;
    settings.endpoint.port = FAccount.SmtpPort;
    settings.endpoint.implicitTls = false;
    settings.endpoint.caFile = FOptions.CaFile;
    settings.endpoint.connectTimeoutSeconds = FOptions.ConnectTimeout;
    settings.endpoint.readTimeoutSeconds = FOptions.ReadTimeout;
    settings.startTls = FAccount.SmtpTls;
    // Without an SMTP user no credentials are set, and the token branch below is skipped even when
    // a token source exists.
    if (!FAccount.SmtpUser.isEmpty()) {
        settings.userName = FAccount.SmtpUser;
        settings.password = FAccount.SmtpPassword;
    }
    if (!FAccount.SmtpUser.isEmpty() && FAccessTokens) {
        // The token is the account's: a separate SMTP user cannot sign in with it.
        settings.userName = FAccount.ImapUser;
        settings.password.clear();
        // Opening is part of the repeated step: a renewed token gets a new open and session start,
        // with the other settings unchanged.
        SignInWithToken([&](const QByteArray& token) {
            settings.accessToken = token;
            smtp->open(settings);
            smtp->startSession();
        });
    } else {
        smtp->open(settings);
        smtp->startSession();
    }
    return smtp;
}
