#pragma once

#include "storage/TAccountSettings.h"
#include "storage/TFileInfo.h"
#include "storage/TFolderPath.h"
#include "storage/TMessageLimit.h"
#include "storage/TStorageEngine.h"
#include "storage/TStorageOptions.h"
#include "storage/TTransferProgress.h"
#include "storage/imap/TImapClient.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class TConnectionFactory;
class TDownloadSink;
class TSmtpClient;

// Direction of a transfer as the older progress callbacks report it.
enum class TWorkMode { wmRead, wmWrite };

// The one object through which the application reaches the mail account. Every operation opens
// its own IMAP connection and closes it again on every path; one called inside another reuses
// the open connection. Synchronous, and it needs no event loop.
class TGmailStorageImpl {
public:
    using TWorkBeginEvent = std::function<void(void* sender, TWorkMode mode, qint64 count)>;
    using TWorkEndEvent = std::function<void(void* sender, TWorkMode mode)>;
    using TWorkEvent = std::function<void(void* sender, const QString& status, qint64 count)>;
    using TUploadBeginEvent = std::function<void(void* sender, qint64 total)>;
    using TUploadEndEvent = std::function<void(void* sender)>;
    using TTraceHook = std::function<void(const QString& line)>;
    // An OAuth 2.0 access token: one still valid, or with renew a fresh one after a server
    // refused the last. Throws what the front end must show (a refused refresh: sign in again).
    using TAccessTokenSource = std::function<QByteArray(bool renew)>;

    static constexpr char RootMailbox[] = "_SB";
    // Where uploads arrive before they are filed into their folder.
    static constexpr char InboxMailbox[] = "INBOX";

    explicit TGmailStorageImpl(std::shared_ptr<TConnectionFactory> factory = nullptr);
    virtual ~TGmailStorageImpl();
    TGmailStorageImpl(const TGmailStorageImpl&) = delete;
    TGmailStorageImpl& operator=(const TGmailStorageImpl&) = delete;

    // Takes the account; with ensureRoot it connects and creates the root folder when missing.
    void Configure(const TAccountSettings& account, bool ensureRoot = false);
    // The same, argument by argument.
    void Configure(bool ensureRoot, bool imapTls, const QString& imapHost, const QString& imapUser,
                   const QString& imapPassword, const QString& smtpHost, const QString& smtpUser,
                   const QString& smtpPassword, quint16 imapPort, quint16 smtpPort, bool smtpTls);
    const TAccountSettings& Account() const { return FAccount; }
    void SetOptions(const TStorageOptions& options);
    // With a source, IMAP and SMTP sign in with its tokens (OAUTHBEARER or XOAUTH2) instead of the
    // passwords; a refused token is renewed once. Null: passwords.
    void SetAccessTokenSource(TAccessTokenSource source) { FAccessTokens = std::move(source); }
    bool UsesAccessTokens() const { return bool(FAccessTokens); }
    const TStorageOptions& Options() const { return FOptions; }
    // The pass phrase uploads and downloads use: the options' source is asked for it on first use.
    const QByteArray& ContainerPassphrase();
    void Disconnect();
    bool ConnectIfNeeded();

    // The server's answer to the last LOGIN when it refused it; empty otherwise.
    QString LoginRefusal() const;
    // Every protocol line, LOGIN and AUTH arguments redacted; message data never.
    void SetTraceHook(TTraceHook hook);

    // Every progress report of uploads and downloads. Runs on the thread that runs the operation.
    void SetProgressHook(TTransferProgressHook hook) { FProgressHook = std::move(hook); }

    // Asks the running or next transfer to stop at its next safe point: between chunks, before
    // the final "." of a message (so nothing half-sent is delivered), or between files. Messages
    // already delivered are still filed. The transfer then throws an error of kind ekCancelled
    // that says what was done. Safe from any thread and from a signal handler; stays set until
    // ClearCancel().
    void RequestCancel() noexcept { FCancel.store(true); }
    void ClearCancel() noexcept { FCancel.store(false); }
    bool CancelRequested() const noexcept { return FCancel.load(); }

    // The older per-event callbacks, fed from the progress reports; counts are of wire bytes.
    void SetOnDownloadWorkBegin(TWorkBeginEvent handler) { FOnDownloadWorkBegin = std::move(handler); }
    void SetOnDownloadWork(TWorkEvent handler) { FOnDownloadWork = std::move(handler); }
    void SetOnDownloadWorkEnd(TWorkEndEvent handler) { FOnDownloadWorkEnd = std::move(handler); }
    void SetOnUploadBegin(TUploadBeginEvent handler) { FOnUploadBegin = std::move(handler); }
    void SetOnUploadWork(TWorkEvent handler) { FOnUploadWork = std::move(handler); }
    void SetOnUploadEnd(TUploadEndEvent handler) { FOnUploadEnd = std::move(handler); }

    qint64 UploadTotal() const { return FUploadTotal; }
    const QString& StatusText() const { return FStatusText; }

    // Folders: mailboxes below "_SB", "/" as delimiter.
    static bool IsMailboxName(const QString& text);
    static QString ToMailboxName(const QString& folder);
    // A mailbox as people see it: "/" for the root, "a/b" below it.
    static QString FolderPath(const QString& mailbox);
    // The name the server gives a folder (INBOX._SB.a.b on a server with the prefix "INBOX." and
    // the separator "."); names outside the root pass unchanged. Asks the server for its layout
    // once per connection, opening one when none is open.
    QString ServerMailboxName(const QString& folder);
    bool FolderExists(const QString& mailbox);
    void SelectFolder(const QString& folder);
    void EnsureRootFolder();
    QStringList ListFolders();
    void CreateFolder(const QString& folder);
    void DeleteFolder(const QString& folder);
    void RenameFolder(const QString& oldFolder, const QString& newFolder);
    // Every folder below folder at any depth, as mailbox names in the server's order.
    QStringList SubFolders(const QString& folder);
    // What deleting a folder's tree takes with it: the folders below it and the stored files in
    // it and in them.
    struct TFolderTreeSize {
        qsizetype SubFolders = 0;
        qint64 Files = 0;
    };
    TFolderTreeSize MeasureFolderTree(const QString& folder);
    // Deletes a folder with every folder below it, deepest first; a folder's stored files go with
    // it. A folder that cannot be deleted keeps the folders above it; the error then names each
    // folder left and why.
    void DeleteFolderTree(const QString& folder);

    // The stored files of a folder, in search order and, within a message, in part order.
    TFileInfos ListFiles(const QString& folder);

    // One line per path that cannot be uploaded (missing, not a readable regular file, a name the Subject
    // cannot carry); empty when all can. UploadFiles checks every path this way before it connects.
    static QStringList UploadProblems(const QStringList& paths);
    // Stores local files in a folder: mailed to the account itself, then moved from Inbox (or, with
    // UploadMethod Append, written into the folder by APPEND). When it fails for a list of several
    // files, the error says for each one whether it was stored in the folder, was delivered but
    // waits in Inbox, or was not sent (by APPEND: stored or not stored).
    // storedNames, when given, names each file on the server instead of its own name.
    void UploadFiles(const QStringList& paths, const QString& folder, const QStringList& storedNames = {});
    // Stored files waiting in Inbox: uploads delivered but never filed (the upload was killed,
    // interrupted or failed later on). Entries name InboxMailbox as their mailbox.
    TFileInfos ListInbox();
    // Files entries of ListInbox into a folder (created when missing) as an upload does: UID MOVE,
    // or UID COPY and then exactly those UIDs flagged deleted and expunged.
    void RecoverFromInbox(const TFileInfos& files, const QString& folder);
    // Writes one stored file; the destination keeps its old content unless the whole file arrived.
    void DownloadFile(const TFileInfo& file, const QString& destination);
    // Writes listed files of one folder into a directory, each under its safe file name.
    void DownloadFiles(const TFileInfos& files, const QString& directory);
    // The same with a path of its own for each file, in the same order.
    void DownloadFiles(const TFileInfos& files, const QStringList& destinations);
    void DeleteFiles(const QString& folder, const TFileInfos& files);
    // By the listed UIDs (safe against other clients' expunges) or by sequence numbers.
    void MoveFiles(const TFileInfos& files, const QString& source, const QString& destination);
    void MoveFiles(const QList<int>& numbers, const QString& source, const QString& destination);

    // A server's file name reduced to one file name that stays inside the chosen directory.
    static QString SafeFileName(const QString& name);
    // The first character of name that a stored file's Subject cannot give back (: ? | > "), or a
    // null QChar. Uploads refuse such names before anything is sent; listing still reads them.
    static QChar UnstorableNameCharacter(const QString& name);
    // name for 1, else "name (2)", "name (3)"... with the number before the extension.
    static QString NumberedFileName(const QString& name, int number);

    // The largest message an upload sends: asks the SMTP server for its SIZE (a connection of its
    // own, signed in as an upload is), or for uploads by APPEND the IMAP server for its APPENDLIMIT,
    // and takes the MaxMessageSize option into account.
    TMessageLimit MessageLimit();

    TImapClient& Imap() { return FImap; }

protected:
    // A fresh MIME boundary for each uploaded message; the upload finds its message by it.
    virtual QByteArray NewBoundary() const;

    // Closes the IMAP connection when the operation opened it, whatever way it ends.
    class TConnectionScope {
    public:
        explicit TConnectionScope(TGmailStorageImpl& engine)
            : FEngine(engine), FOpened(engine.ConnectIfNeeded()) {}
        ~TConnectionScope() {
            if (FOpened)
                FEngine.FImap.close();
        }
        TConnectionScope(const TConnectionScope&) = delete;
        TConnectionScope& operator=(const TConnectionScope&) = delete;

    private:
        TGmailStorageImpl& FEngine;
        bool FOpened;
    };

private:
    struct TPendingMove;
    enum class TUploadOutcome { NotSent, InInbox, Stored };

    void ApplyImapEndpoint();
    // The server's layout for this connection: NAMESPACE where offered; the separator from
    // LIST "" "" only when a name needs it and NAMESPACE gave none.
    const TFolderPath& Layout(bool needSeparator);
    QString WireName(const QString& mailbox);
    // The layout to read a LIST entry with: its own separator when the server named none before.
    TFolderPath LayoutOf(const TImapListEntry& entry);
    // SELECT of a folder's mailbox. Refused: false for a placeholder (a folder that only holds
    // folders), otherwise EStorageError saying the folder does not exist on the server.
    bool OpenMailbox(const QString& mailbox);
    // Whether LIST shows the mailbox (a placeholder counts).
    bool MailboxListed(const QString& mailbox);
    // LIST entries of the mailbox itself and of every mailbox below it.
    QList<TImapListEntry> ListTree(const QString& mailbox);
    // Runs signIn with a token, and once more with a renewed one when the server refuses it.
    void SignInWithToken(const std::function<void(const QByteArray&)>& signIn);
    void RequireListedHere(const TFileInfo& file, const QString& mailbox) const;
    void FetchStoredFile(const TFileInfo& file, const QString& destination, int index, int count);
    // The stored part of one message into the sink; throws when the server refuses it or sends
    // nothing.
    void FetchPartInto(const TFileInfo& file, TDownloadSink& sink);
    // Throws when the finished sink wrote another size than the listing recorded.
    static void RequireListedSize(const TFileInfo& file, const TDownloadSink& sink);
    // A file stored as several messages: every chunk in order into one temporary, put in place
    // only when all arrived and the whole file's digest matches.
    void FetchChunkSet(const TFileInfo& file, const QString& destination, int index, int count,
                       const QString& cancelled);
    void OpenSmtp();
    void RemoveMessages(const QByteArray& uids, const QString& what);
    // RFC 6851 UID MOVE where offered, else UID COPY and the originals removed; answered runs
    // once the server answered the move or copy, whatever it said.
    void MoveMessages(const QByteArray& uids, const QString& source, const QString& destination,
                      const std::function<void()>& answered = {});
    void SendFiles(const QStringList& paths, const QStringList& names, QList<TPendingMove>& pending);
    // One file as one message, or as chunk messages when its message would pass limit (0: none).
    void SendFile(QFile& file, const QString& name, qint64 limit, QList<TPendingMove>& pending,
                  TTransferProgress& progress, qint64& pieceOffset, qint64& pieceLength);
    // Uploads by APPEND into the mailbox, several messages per command where MULTIAPPEND is offered.
    void AppendFiles(const QStringList& paths, const QStringList& names, const QString& mailbox);
    TFileInfos ListMailbox(const QString& mailbox);
    void Report(const TTransferProgress& progress);
    void ThrowIfCancelled(const QString& what) const;
    QString MoveDelivered(const QList<TPendingMove>& pending, const QString& mailbox, qint64 total,
                          QList<TUploadOutcome>& outcomes);

    TImapClient FImap;
    std::unique_ptr<TSmtpClient> FSmtp; // only while an upload sends
    std::shared_ptr<TConnectionFactory> FFactory;
    TStorageOptions FOptions;
    TAccountSettings FAccount;
    TTraceHook FTrace;
    TTransferProgressHook FProgressHook;
    std::atomic<bool> FCancel{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the cancel request");
    TAccessTokenSource FAccessTokens;
    std::optional<TFolderPath> FLayout; // of the open connection
    bool FSeparatorKnown = false;

    qint64 FUploadTotal = 0;
    qint64 FLastMessageSize = 0; // of the message last composed for sending
    QString FStatusText;
    TWorkBeginEvent FOnDownloadWorkBegin;
    TWorkEvent FOnDownloadWork;
    TWorkEndEvent FOnDownloadWorkEnd;
    TUploadBeginEvent FOnUploadBegin;
    TWorkEvent FOnUploadWork;
    TUploadEndEvent FOnUploadEnd;
};
