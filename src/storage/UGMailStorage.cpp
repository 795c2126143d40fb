#include "storage/UGMailStorage.h"

#include "base/EStowboxError.h"
#include "storage/net/TConnectionFactory.h"
#include "storage/smtp/TSmtpClient.h"

TGmailStorageImpl::TGmailStorageImpl(std::shared_ptr<TConnectionFactory> factory)
    : FImap(factory ? factory : std::make_shared<TConnectionFactory>()),
      FFactory(factory ? std::move(factory) : std::make_shared<TConnectionFactory>()) {
    ApplyImapEndpoint();
}

TGmailStorageImpl::~TGmailStorageImpl() {
    Disconnect();
}

// Each call decides both clients' TLS anew; the given ports always win.
void TGmailStorageImpl::Configure(bool ensureRoot, bool imapTls, const QString& imapHost,
                                  const QString& imapUser, const QString& imapPassword,
                                  const QString& smtpHost, const QString& smtpUser,
                                  const QString& smtpPassword, quint16 imapPort, quint16 smtpPort,
                                  bool smtpTls) {
    FImapTls = imapTls;
    FImapPort = imapPort;
    FImapHost = imapHost;
    FImapUser = imapUser;
    FImapPassword = imapPassword;
    FSmtpPort = smtpPort;
    FSmtpHost = smtpHost;
    FSmtpUser = smtpUser;
    FSmtpPassword = smtpPassword;
    FSmtpTls = smtpTls;
    FSmtpAuth = !smtpUser.isEmpty();
    ApplyImapEndpoint();
    if (ensureRoot)
        EnsureRootFolder();
}

void TGmailStorageImpl::SetOptions(const TStorageOptions& options) {
    FOptions = options;
    ApplyImapEndpoint();
}

void TGmailStorageImpl::ApplyImapEndpoint() {
    TEndpoint endpoint;
    endpoint.host = FImapHost;
    endpoint.port = FImapPort;
    endpoint.implicitTls = FImapTls;
    endpoint.caFile = FOptions.CaFile;
    endpoint.connectTimeoutSeconds = FOptions.ConnectTimeout;
    endpoint.readTimeoutSeconds = FOptions.ReadTimeout;
    FImap.setEndpoint(endpoint);
}

void TGmailStorageImpl::SetTraceHook(TTraceHook hook) {
    FTrace = std::move(hook);
    if (!FTrace) {
        FImap.setTraceHook(nullptr);
        return;
    }
    FImap.setTraceHook([this](TImapClient::Direction direction, const QByteArray& line) {
        FTrace((direction == TImapClient::Direction::Sent ? QStringLiteral("IMAP C: ")
                                                          : QStringLiteral("IMAP S: ")) +
               QString::fromUtf8(line));
    });
}

void TGmailStorageImpl::Disconnect() {
    if (FImap.isConnected())
        FImap.close();
}

// RFC 3501 section 6.2.3: connect, LOGIN, CAPABILITY, only when no session is open.
bool TGmailStorageImpl::ConnectIfNeeded() {
    if (FImap.state() != TImapClient::State::NotAuthenticated)
        return false;
    if (FAccessTokens)
        SignInWithToken([this](const QByteArray& token) { FImap.connectAndSignIn(FImapUser, token); });
    else
        FImap.connectAndLogin(FImapUser, FImapPassword);
    return true;
}

void TGmailStorageImpl::SignInWithToken(const std::function<void(const QByteArray&)>& signIn) {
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

QString TGmailStorageImpl::LoginRefusal() const {
    const TImapResult& login = FImap.loginResult();
    if (login.tagged.status == TImapResponse::Status::No || login.tagged.status == TImapResponse::Status::Bad)
        return QString::fromUtf8(login.text());
    return QString();
}
