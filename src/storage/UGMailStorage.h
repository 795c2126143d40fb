#pragma once

#include "storage/TAccountSettings.h"
#include "storage/TFileInfo.h"
#include "storage/TFolder.h"
#include "storage/TFolderTreeOperation.h"
#include "storage/TMessageLimit.h"
#include "storage/TReencryptOperation.h"
#include "storage/TStorageEngine.h"
#include "storage/TStorageOptions.h"
#include "storage/TStorageSession.h"
#include "storage/TTransferProgress.h"
#include "storage/imap/TImapClient.h"

#include <QString>
#include <QStringList>

#include <memory>

class TConnectionFactory;

// The one object through which the application reaches the mail account: a facade whose every
// member is one line over an operation (storage/T*Operation.h, TUploadRun) and the session they
// share. Every operation opens its own IMAP connection and closes it again on every path; one
// called inside another reuses the open connection. Synchronous, and it needs no event loop.
// Folders are TFolder values; a string converts as the front ends have always written folders
// ("/", "a/b", "_SB/a/b").
class TGmailStorageImpl {
public:
    using TTraceHook = TStorageSession::TTraceHook;
    using TAccessTokenSource = TStorageSession::TAccessTokenSource;
    using TFolderTreeSize = TFolderTreeOperation::TSize;

    static constexpr const char* RootMailbox = TFolder::RootName;
    // Where uploads arrive before they are filed into their folder.
    static constexpr const char* InboxMailbox = TFolder::InboxName;

    explicit TGmailStorageImpl(std::shared_ptr<TConnectionFactory> factory = nullptr);
    virtual ~TGmailStorageImpl();
    TGmailStorageImpl(const TGmailStorageImpl&) = delete;
    TGmailStorageImpl& operator=(const TGmailStorageImpl&) = delete;

    // Takes the account; with ensureRoot it connects and creates the root folder when missing.
    void Configure(const TAccountSettings& account, bool ensureRoot = false);
    // The same, argument by argument, as the window's design names them.
    void Configure(bool ensureRoot, bool imapTls, const QString& imapHost, const QString& imapUser,
                   const QString& imapPassword, const QString& smtpHost, const QString& smtpUser,
                   const QString& smtpPassword, quint16 imapPort, quint16 smtpPort, bool smtpTls);
    const TAccountSettings& Account() const { return FSession.Account(); }
    void SetOptions(const TStorageOptions& options) { FSession.SetOptions(options); }
    const TStorageOptions& Options() const { return FSession.Options(); }
    // With a source, IMAP and SMTP sign in with its tokens (OAUTHBEARER or XOAUTH2) instead of the
    // passwords; a refused token is renewed once. Null: passwords.
    void SetAccessTokenSource(TAccessTokenSource source) { FSession.SetAccessTokenSource(std::move(source)); }
    bool UsesAccessTokens() const { return FSession.UsesAccessTokens(); }
    const QByteArray& ContainerPassphrase() { return FSession.ContainerPassphrase(); }
    void Disconnect() { FSession.Disconnect(); }
    bool ConnectIfNeeded() { return FSession.ConnectIfNeeded(); }
    QString LoginRefusal() const { return FSession.LoginRefusal(); }
    // Every protocol line, LOGIN and AUTH arguments redacted; message data never.
    void SetTraceHook(TTraceHook hook) { FSession.SetTraceHook(std::move(hook)); }
    // Every progress report of uploads and downloads. Runs on the thread that runs the operation.
    void SetProgressHook(TTransferProgressHook hook) { FSession.SetProgressHook(std::move(hook)); }

    // Asks the running or next transfer to stop at its next safe point: between chunks, before
    // the final "." of a message (so nothing half-sent is delivered), or between files. Messages
    // already delivered are still filed. The transfer then throws an error of kind ekCancelled
    // that says what was done. Safe from any thread and from a signal handler; stays set until
    // ClearCancel().
    void RequestCancel() noexcept { FSession.RequestCancel(); }
    void ClearCancel() noexcept { FSession.ClearCancel(); }
    bool CancelRequested() const noexcept { return FSession.CancelRequested(); }

    // Folders as mailbox names: "_SB" for the root, "_SB/a/b" below it.
    static bool IsMailboxName(const QString& text) { return TFolder::IsMailboxName(text); }
    static QString ToMailboxName(const QString& folder) { return TFolder(folder).MailboxName(); }
    // A mailbox as people see it: "/" for the root, "a/b" below it; other names unchanged.
    static QString FolderPath(const QString& mailbox);
    // The name the server gives a folder (INBOX._SB.a.b on a server with the prefix "INBOX." and
    // the separator "."). Opens a connection when none is open.
    QString ServerMailboxName(const TFolder& folder);
    bool FolderExists(const TFolder& folder);
    void SelectFolder(const TFolder& folder);
    void EnsureRootFolder();
    // The folders' mailbox names, in the server's order; the root is among them when it exists.
    QStringList ListFolders() { return MailboxNames(Folders()); }
    TFolders Folders();
    void CreateFolder(const TFolder& folder);
    void DeleteFolder(const TFolder& folder);
    void RenameFolder(const TFolder& oldFolder, const TFolder& newFolder);
    // Every folder below folder at any depth, as mailbox names in the server's order.
    QStringList SubFolders(const TFolder& folder);
    // What deleting a folder's tree takes with it: the folders below it and the stored files in
    // it and in them.
    TFolderTreeSize MeasureFolderTree(const TFolder& folder);
    // Deletes a folder with every folder below it, deepest first; see TFolderTreeOperation.
    void DeleteFolderTree(const TFolder& folder);

    // The stored files of a folder, in search order and, within a message, in part order.
    TFileInfos ListFiles(const TFolder& folder);

    // One line per path that cannot be uploaded; empty when all can. UploadFiles checks every
    // path this way before it connects.
    static QStringList UploadProblems(const QStringList& paths);
    // Stores local files in a folder: mailed to the account itself, then moved from Inbox (or, with
    // UploadMethod Append, written into the folder by APPEND). When it fails for a list of several
    // files, the error says for each one whether it was stored in the folder, was delivered but
    // waits in Inbox, or was not sent (by APPEND: stored or not stored).
    // storedNames, when given, names each file on the server instead of its own name.
    void UploadFiles(const QStringList& paths, const TFolder& folder, const QStringList& storedNames = {});
    // Stored files waiting in Inbox: uploads delivered but never filed (the upload was killed,
    // interrupted or failed later on). Entries name InboxMailbox as their mailbox.
    TFileInfos ListInbox();
    // Files entries of ListInbox into a folder (created when missing) as an upload does.
    void RecoverFromInbox(const TFileInfos& files, const TFolder& folder);
    // Writes one stored file; the destination keeps its old content unless the whole file arrived.
    void DownloadFile(const TFileInfo& file, const QString& destination);
    // Writes listed files of one folder into a directory, each under its safe file name.
    void DownloadFiles(const TFileInfos& files, const QString& directory);
    // The same with a path of its own for each file, in the same order.
    void DownloadFiles(const TFileInfos& files, const QStringList& destinations);
    void DeleteFiles(const TFolder& folder, const TFileInfos& files);
    // By the listed UIDs (safe against other clients' expunges) or by sequence numbers.
    void MoveFiles(const TFileInfos& files, const TFolder& source, const TFolder& destination);
    void MoveFiles(const QList<int>& numbers, const TFolder& source, const TFolder& destination);

    // Stores a folder's files (or a tree's) again in another format or with the current pass phrase,
    // each old copy deleted only once its new one verified; see TReencryptOperation.
    TReencryptSummary Reencrypt(const TReencryptRequest& request, TReencryptOperation::TEventHook hook = {});

    static QString SafeFileName(const QString& name);
    static QChar UnstorableNameCharacter(const QString& name);
    static QString NumberedFileName(const QString& name, int number);

    // The largest message an upload sends: asks the SMTP server for its SIZE (a connection of its
    // own, signed in as an upload is), or for uploads by APPEND the IMAP server for its APPENDLIMIT,
    // and takes the MaxMessageSize option into account.
    TMessageLimit MessageLimit();

    TImapClient& Imap() { return FSession.Imap(); }

protected:
    // A fresh MIME boundary for each uploaded message; the upload finds its message by it.
    virtual QByteArray NewBoundary() const;

private:
    TStorageSession FSession;
};
