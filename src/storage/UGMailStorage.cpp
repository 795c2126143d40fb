#include "storage/UGMailStorage.h"

#include "base/EStowboxError.h"
#include "storage/EStorageError.h"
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
void TGmailStorageImpl::Configure(const TAccountSettings& account, bool ensureRoot) {
    FAccount = account;
    ApplyImapEndpoint();
    if (ensureRoot)
        EnsureRootFolder();
}

void TGmailStorageImpl::Configure(bool ensureRoot, bool imapTls, const QString& imapHost,
                                  const QString& imapUser, const QString& imapPassword,
                                  const QString& smtpHost, const QString& smtpUser,
                                  const QString& smtpPassword, quint16 imapPort, quint16 smtpPort,
                                  bool smtpTls) {
    Configure(TAccountSettings{imapHost, imapPort, imapTls, imapUser, imapPassword, smtpHost, smtpPort,
                               smtpTls, smtpUser, smtpPassword},
              ensureRoot);
}

void TGmailStorageImpl::SetOptions(const TStorageOptions& options) {
    FOptions = options;
    ApplyImapEndpoint();
}

// A source that throws is asked again next time.
const QByteArray& TGmailStorageImpl::ContainerPassphrase() {
    if (FOptions.ContainerPassphraseSource) {
        FOptions.ContainerPassphrase = FOptions.ContainerPassphraseSource();
        FOptions.ContainerPassphraseSource = nullptr;
    }
    return FOptions.ContainerPassphrase;
}

void TGmailStorageImpl::ApplyImapEndpoint() {
    TEndpoint endpoint;
    endpoint.host = FAccount.ImapHost;
    endpoint.port = FAccount.ImapPort;
    endpoint.implicitTls = FAccount.ImapTls;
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
    FLayout.reset();
    FSeparatorKnown = false;
    if (FAccessTokens)
        SignInWithToken(
            [this](const QByteArray& token) { FImap.connectAndSignIn(FAccount.ImapUser, token); });
    else
        FImap.connectAndLogin(FAccount.ImapUser, FAccount.ImapPassword);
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

void TGmailStorageImpl::ThrowIfCancelled(const QString& what) const {
    if (FCancel.load())
        throw EStorageError(what, TErrorKind::ekCancelled);
}

// The older callbacks are fed from here and nowhere else.
void TGmailStorageImpl::Report(const TTransferProgress& progress) {
    if (FProgressHook)
        FProgressHook(progress);
    switch (progress.Phase) {
    case TTransferPhase::Receiving:
        if (progress.Step == TTransferStep::Begin && FOnDownloadWorkBegin)
            FOnDownloadWorkBegin(&FImap, TWorkMode::wmRead, progress.WireTotal);
        else if (progress.Step == TTransferStep::Advance && FOnDownloadWork)
            FOnDownloadWork(&FImap, FStatusText, progress.WireDone);
        else if (progress.Step == TTransferStep::End && FOnDownloadWorkEnd)
            FOnDownloadWorkEnd(&FImap, TWorkMode::wmRead);
        break;
    case TTransferPhase::Sending:
    case TTransferPhase::Filing:
        if (progress.Step == TTransferStep::Finished) {
            if (FOnUploadEnd)
                FOnUploadEnd(this);
            break;
        }
        if (progress.Phase == TTransferPhase::Sending) {
            FUploadTotal = progress.WireTotal;
            FStatusText = QStringLiteral("Uploading %1 (%2 of %3)")
                              .arg(progress.Name)
                              .arg(progress.FileIndex + 1)
                              .arg(progress.FileCount);
            if (progress.Step == TTransferStep::Begin && FOnUploadBegin)
                FOnUploadBegin(this, progress.WireTotal);
            else if (progress.Step == TTransferStep::Advance && FOnUploadWork)
                FOnUploadWork(FSmtp.get(), FStatusText, progress.WireDone);
            break;
        }
        FStatusText = QStringLiteral("Moving files to destination folder...");
        if (FOnUploadWork)
            FOnUploadWork(this, FStatusText, progress.WireDone);
        break;
    }
}
