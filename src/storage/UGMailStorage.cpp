/*
 * Turns each storage request into a short-lived operation object built over the one session that
 * this object owns. Account, options, connection and cancel request live in that session and carry
 * over from call to call, while an operation's own state ends with its statement. Uploads and the
 * limit query first choose between APPEND and SMTP by the UploadMethod option, read anew at each
 * call. The remaining code converts between the callers' forms and those the operations take:
 * mailbox names, shared file entries and destination paths.
 */
#include "storage/UGMailStorage.h"

#include "storage/StoredFileNames.h"
#include "storage/TAppendDelivery.h"
#include "storage/TDeleteOperation.h"
#include "storage/TDownloadOperation.h"
#include "storage/TFolderOperation.h"
#include "storage/TListOperation.h"
#include "storage/TMailboxCommands.h"
#include "storage/TMoveOperation.h"
#include "storage/TSmtpDelivery.h"
#include "storage/TUploadRun.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QDir>

// The lambda reaches the virtual NewBoundary through this, so once a derived object is constructed
// its override is the one called. It also ties the session to this object's address, which holds
// because the class cannot be copied.
TGmailStorageImpl::TGmailStorageImpl(std::shared_ptr<TConnectionFactory> factory)
    : FSession(std::move(factory), [this] { return NewBoundary(); }) {}

TGmailStorageImpl::~TGmailStorageImpl() = default;

// The account goes in first, since creating the root folder works through the session. If that
// step throws, the new account stays set.
void TGmailStorageImpl::Configure(const TAccountSettings& account, bool ensureRoot) {
    FSession.SetAccount(account);
    if (ensureRoot)
        EnsureRootFolder();
}

void TGmailStorageImpl::Configure(bool ensureRoot, bool imapTls, const QString& imapHost,
                                  const QString& imapUser, const QString& imapPassword,
                                  const QString& smtpHost, const QString& smtpUser,
                                  const QString& smtpPassword, quint16 imapPort, quint16 smtpPort,
                                  bool smtpTls) {
    // The ports and TLS flags stand beside their hosts here, unlike in the parameter list. Most
    // fields are strings, so two swapped ones would still compile.
    Configure(TAccountSettings{imapHost, imapPort, imapTls, imapUser, imapPassword, smtpHost, smtpPort,
                               smtpTls, smtpUser, smtpPassword},
              ensureRoot);
}

QByteArray TGmailStorageImpl::NewBoundary() const {
    return TStoredMessageComposer::NewBoundary();
}

// The test comes before the conversion because TFolder reads a bare name as a folder below the
// root. "_SB/a/b" becomes "a/b", while a name outside the root's tree is returned as given.
QString TGmailStorageImpl::FolderPath(const QString& mailbox) {
    return mailbox == u"/" || IsMailboxName(mailbox) ? TFolder(mailbox).Path() : mailbox;
}

// FolderExists and SelectFolder need a connection their caller opened.
bool TGmailStorageImpl::FolderExists(const TFolder& folder) {
    return TMailboxCommands(FSession).Exists(folder);
}

void TGmailStorageImpl::SelectFolder(const TFolder& folder) {
    TMailboxCommands(FSession).Select(folder);
}

QString TGmailStorageImpl::ServerMailboxName(const TFolder& folder) {
    return TFolderOperation(FSession).ServerName(folder);
}

void TGmailStorageImpl::EnsureRootFolder() {
    TFolderOperation(FSession).EnsureRoot();
}

TFolders TGmailStorageImpl::Folders() {
    return TFolderOperation(FSession).List();
}

void TGmailStorageImpl::CreateFolder(const TFolder& folder) {
    TFolderOperation(FSession).Create(folder);
}

void TGmailStorageImpl::DeleteFolder(const TFolder& folder) {
    TFolderOperation(FSession).Delete(folder);
}

void TGmailStorageImpl::RenameFolder(const TFolder& oldFolder, const TFolder& newFolder) {
    TFolderOperation(FSession).Rename(oldFolder, newFolder);
}

QStringList TGmailStorageImpl::SubFolders(const TFolder& folder) {
    return MailboxNames(TFolderTreeOperation(FSession).SubFolders(folder));
}

TGmailStorageImpl::TFolderTreeSize TGmailStorageImpl::MeasureFolderTree(const TFolder& folder) {
    return TFolderTreeOperation(FSession).Measure(folder);
}

void TGmailStorageImpl::DeleteFolderTree(const TFolder& folder) {
    TFolderTreeOperation(FSession).Delete(folder);
}

TFileInfos TGmailStorageImpl::ListFiles(const TFolder& folder) {
    return TListOperation(FSession).List(folder);
}

QStringList TGmailStorageImpl::UploadProblems(const QStringList& paths) {
    return TUploadRun::Problems(paths);
}

void TGmailStorageImpl::UploadFiles(const QStringList& paths, const TFolder& folder,
                                    const QStringList& storedNames) {
    if (FSession.Options().UploadMethod == TUploadMethod::umAppend) {
        // TUploadRun keeps only a reference to the delivery and stops it when Run ends, so the
        // delivery must be a named object that outlives the run.
        TAppendDelivery delivery(FSession, folder);
        return TUploadRun(FSession, delivery).Run(paths, folder, storedNames);
    }
    TSmtpDelivery delivery(FSession, folder);
    TUploadRun(FSession, delivery).Run(paths, folder, storedNames);
}

TFileInfos TGmailStorageImpl::ListInbox() {
    return TListOperation(FSession).List(TFolder::Inbox());
}

void TGmailStorageImpl::RecoverFromInbox(const TFileInfos& files, const TFolder& folder) {
    TMoveOperation(FSession).Recover(files, folder);
}

void TGmailStorageImpl::DownloadFile(const TFileInfo& file, const QString& destination) {
    // Download takes lists of shared entries, so the single file is copied into a shared entry of
    // its own and paired with a one-element destination list.
    TDownloadOperation(FSession).Download({std::make_shared<TFileInfo>(file)}, {destination});
}

void TGmailStorageImpl::DownloadFiles(const TFileInfos& files, const QString& directory) {
    const QDir target(directory);
    QStringList destinations;
    // Destinations are matched to files by position, so each entry adds exactly one path. Entries
    // must not be null, and filePath only joins names without creating the directory.
    for (const auto& file : files)
        destinations << target.filePath(SafeFileName(file->FileName));
    DownloadFiles(files, destinations);
}

void TGmailStorageImpl::DownloadFiles(const TFileInfos& files, const QStringList& destinations) {
    TDownloadOperation(FSession).Download(files, destinations);
}

void TGmailStorageImpl::DeleteFiles(const TFolder& folder, const TFileInfos& files) {
    TDeleteOperation(FSession).Delete(folder, files);
}

void TGmailStorageImpl::MoveFiles(const TFileInfos& files, const TFolder& source,
                                  const TFolder& destination) {
    TMoveOperation(FSession).Move(files, source, destination);
}

void TGmailStorageImpl::MoveFiles(const QList<int>& numbers, const TFolder& source,
                                  const TFolder& destination) {
    // A sequence number is only a position: once message 3 is expunged, the former 4 becomes 3.
    // The numbers must therefore come from a current listing.
    TMoveOperation(FSession).Move(numbers, source, destination);
}

TReencryptSummary TGmailStorageImpl::Reencrypt(const TReencryptRequest& request,
                                               TReencryptOperation::TEventHook hook) {
    return TReencryptOperation(FSession, std::move(hook)).Run(request);
}

QString TGmailStorageImpl::SafeFileName(const QString& name) {
    // The leading :: selects the free function; without it the member would call itself without
    // end. The two functions below need it for the same reason.
    return ::SafeFileName(name);
}

QChar TGmailStorageImpl::UnstorableNameCharacter(const QString& name) {
    return ::UnstorableNameCharacter(name);
}

QString TGmailStorageImpl::NumberedFileName(const QString& name, int number) {
    return ::NumberedFileName(name, number);
}

// Makes the same Open call as TUploadRun::Run, for one file, but delivers nothing; the root folder
// merely completes the constructor. An upload can still go lower: if the server named no limit and
// refuses a 30,000,000-byte message as too large, the retry plans for 15,000,000.
TMessageLimit TGmailStorageImpl::MessageLimit() {
    if (FSession.Options().UploadMethod == TUploadMethod::umAppend)
        return TAppendDelivery(FSession, TFolder::Root()).Open(1);
    return TSmtpDelivery(FSession, TFolder::Root()).Open(1);
}
