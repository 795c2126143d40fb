#pragma once

#include "crypto/Container.h"
#include "storage/TAccountSettings.h"
#include "storage/TFolder.h"
#include "storage/TServerLayout.h"
#include "storage/TStorageOptions.h"
#include "storage/TTransferProgress.h"
#include "storage/imap/TImapClient.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TConnectionFactory;
class TSmtpClient;

// What every operation of the engine shares: the account and its settings, the one IMAP
// connection with the server's layout read on it, the progress hook and the cancel request.
// Operations are small classes over a session; they open the connection through a
// TConnectionScope, so one called inside another reuses it.
class TStorageSession {
public:
    using TTraceHook = std::function<void(const QString& line)>;
    // An OAuth 2.0 access token: one still valid, or with renew a fresh one after a server
    // refused the last. Throws what the front end must show (a refused refresh: sign in again).
    using TAccessTokenSource = std::function<QByteArray(bool renew)>;
    using TBoundaryMaker = std::function<QByteArray()>;

    TStorageSession(std::shared_ptr<TConnectionFactory> factory, TBoundaryMaker newBoundary);
    ~TStorageSession();
    TStorageSession(const TStorageSession&) = delete;
    TStorageSession& operator=(const TStorageSession&) = delete;

    void SetAccount(const TAccountSettings& account);
    const TAccountSettings& Account() const { return FAccount; }
    void SetOptions(const TStorageOptions& options);
    const TStorageOptions& Options() const { return FOptions; }
    void SetAccessTokenSource(TAccessTokenSource source) { FAccessTokens = std::move(source); }
    bool UsesAccessTokens() const { return bool(FAccessTokens); }
    // The pass phrase uploads and downloads use: the options' source is asked for it on first use.
    const QByteArray& ContainerPassphrase();
    // How downloads read a container bound to binding, as the options say.
    TContainerReading Reading(const TContainerBinding& binding);
    void SetTraceHook(TTraceHook hook);
    void SetProgressHook(TTransferProgressHook hook) { FProgressHook = std::move(hook); }
    const TTransferProgressHook& ProgressHook() const { return FProgressHook; }
    QByteArray NewBoundary() const { return FNewBoundary(); }

    void RequestCancel() noexcept { FCancel.store(true); }
    void ClearCancel() noexcept { FCancel.store(false); }
    bool CancelRequested() const noexcept { return FCancel.load(); }
    // Throws an error of kind ekCancelled saying what when a cancel was requested.
    void ThrowIfCancelled(const QString& what) const;
    void Report(const TTransferProgress& progress) const;

    TImapClient& Imap() { return FImap; }
    // RFC 3501 section 6.2.3: connect and sign in, only when no session is open; true when it
    // opened one.
    bool ConnectIfNeeded();
    void Disconnect();
    // A signed-in SMTP connection as the account says, with STARTTLS, so a failure shows before
    // any message is prepared.
    std::unique_ptr<TSmtpClient> OpenSmtp();
    // The server's answer to the last LOGIN when it refused it; empty otherwise.
    QString LoginRefusal() const;

    // The server's layout for this connection: NAMESPACE where offered; the separator from
    // LIST "" "" only when a name needs it and NAMESPACE gave none.
    const TServerLayout& Layout(bool needSeparator);
    QString WireName(const TFolder& folder);
    // The layout to read a LIST entry with: its own separator when the server named none before.
    TServerLayout LayoutOf(const TImapListEntry& entry);

private:
    void ApplyImapEndpoint();
    // An upload files on the IMAP connection while SMTP sends: the two take turns at the hook.
    void Trace(const QString& line);
    // Runs signIn with a token, and once more with a renewed one when the server refuses it.
    void SignInWithToken(const std::function<void(const QByteArray&)>& signIn);

    TImapClient FImap;
    std::shared_ptr<TConnectionFactory> FFactory;
    TBoundaryMaker FNewBoundary;
    TStorageOptions FOptions;
    TAccountSettings FAccount;
    TTraceHook FTrace;
    std::mutex FTraceMutex;
    TTransferProgressHook FProgressHook;
    std::atomic<bool> FCancel{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the cancel request");
    TAccessTokenSource FAccessTokens;
    std::optional<TServerLayout> FLayout; // of the open connection
    bool FSeparatorKnown = false;
};

// Closes the IMAP connection when the operation opened it, whatever way it ends.
class TConnectionScope {
public:
    explicit TConnectionScope(TStorageSession& session)
        : FSession(session), FOpened(session.ConnectIfNeeded()) {}
    ~TConnectionScope() {
        if (FOpened)
            FSession.Imap().close();
    }
    TConnectionScope(const TConnectionScope&) = delete;
    TConnectionScope& operator=(const TConnectionScope&) = delete;

private:
    TStorageSession& FSession;
    bool FOpened;
};
