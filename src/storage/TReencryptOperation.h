#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class TStorageSession;
class TStoredCopyReader;
struct TStoredCopy;

enum class TReencryptStage { rsReading, rsStoring, rsVerifying, rsDeleting, rsDone };
enum class TReencryptOutcome { roReencrypted, roSkipped, roFailed };

// One report of a re-encryption: a stage of a stored file, or with rsDone what became of it.
struct TReencryptEvent {
    TReencryptStage Stage = TReencryptStage::rsReading;
    QString Folder; // as the user sees it: "/", "a/b"
    QString Name;
    qint64 Size = -1;
    int Index = 0; // of the folder's files, from 0
    int Count = 0;
    TReencryptOutcome Outcome = TReencryptOutcome::roSkipped; // with rsDone
    QString Detail; // with rsDone: why it was skipped or failed, or how it was re-encrypted
};

struct TReencryptRequest {
    TFolder Folder;
    bool Recursive = false;                  // and every folder below it
    int Format = 2;                          // what the files are stored in afterwards
    std::optional<QByteArray> OldPassphrase; // what they were stored with; none: the current one
};

struct TReencryptSummary {
    int Reencrypted = 0;
    int Skipped = 0;
    int Failed = 0;
    QList<TReencryptEvent> Files; // the rsDone report of each file
};

// Stores every readable file of a folder again in the format asked for, with the current pass
// phrase, the upload method and chunking in use: read with the old pass phrase into a private
// temporary file, stored under the same name, read back from the server with the new pass phrase
// and compared by SHA-256 with what was read; only then is the old copy deleted. Files already in
// the format and readable with the current pass phrase are skipped, unreadable ones left alone. A
// run stopped between storing a copy and deleting the old one leaves both under one name; the next
// run pairs them by their plain files' SHA-256 and only deletes the old one (ReencryptPairing.h).
// The session's options give the salt for format 2; its progress hook sees each transfer.
class TReencryptOperation {
public:
    using TEventHook = std::function<void(const TReencryptEvent&)>;

    TReencryptOperation(TStorageSession& session, TEventHook hook = {});
    ~TReencryptOperation();

    // Throws an error of kind ekCancelled on a cancel, and errors of the connection; a file that
    // cannot be done is a failed file of the summary.
    TReencryptSummary Run(const TReencryptRequest& request);

private:
    void RunFolder(const TFolder& folder);
    // The copies of one name in the folder, one message each.
    void RunName(const TFolder& folder, const TFileInfos& copies);
    // Stores old's plain file again and verifies the new copy; its detail when that failed.
    QString StoreAndVerify(const TFolder& folder, const TFileInfo& old, const TStoredCopy& plain);
    void Upload(const QString& path, const TFolder& folder, const QString& name);
    void Report(TReencryptStage stage, const TFileInfo& file);
    void Finish(const TFileInfo& file, TReencryptOutcome outcome, const QString& detail);
    QString CancelledText() const;

    TStorageSession& FSession;
    TEventHook FHook;
    TReencryptRequest FRequest;
    QByteArray FOldPassphrase;
    QByteArray FNewPassphrase;
    std::unique_ptr<QTemporaryDir> FDirectory;
    std::unique_ptr<TStoredCopyReader> FReader;
    TReencryptSummary FSummary;
    // Of the folder being done: its path, its file count, the file's place, the UIDs seen in it.
    QString FFolderPath;
    int FCount = 0;
    QHash<const TFileInfo*, int> FIndex;
    QSet<quint32> FKnownUids;
};
