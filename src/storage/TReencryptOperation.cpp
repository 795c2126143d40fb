/*
 * Works through folders one at a time, and within a folder one file name at a time. Run fixes both
 * pass phrases and makes the temporary directory, RunFolder lists the folder and groups its
 * entries by name, and RunName reads every copy of a name before PlanCopies decides what happens
 * to each. StoreAndVerify relies on FKnownUids, filled from the listing before the upload, to tell
 * the new copy from those already there. Within RunName an error of one file becomes a failed
 * entry; other errors leave through Run, which drops the reader and the directory.
 */
#include "storage/TReencryptOperation.h"

#include "crypto/ContainerFormat2.h"
#include "storage/EStorageError.h"
#include "storage/ReencryptPairing.h"
#include "storage/TAppendDelivery.h"
#include "storage/TChunkSets.h"
#include "storage/TDeleteOperation.h"
#include "storage/TFolderTreeOperation.h"
#include "storage/TListOperation.h"
#include "storage/TOptionsScope.h"
#include "storage/TSmtpDelivery.h"
#include "storage/TStorageSession.h"
#include "storage/TStoredCopyReader.h"
#include "storage/TUploadRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

// Failures that concern one file; any other ends the run (a lost connection, a cancel).
bool OfOneFile(const EStowboxError& error) {
    // The callers rethrow every kind not listed here, so a new error kind ends the whole run
    // unless it is added.
    return error.Kind() == TErrorKind::ekRefused || error.Kind() == TErrorKind::ekFormat ||
           error.Kind() == TErrorKind::ekLocalFile;
}

// Every message of the entry: the chunks of a set, else its own.
QList<quint32> UidsOf(const TFileInfo& file) {
    QList<quint32> uids;
    for (const auto& part : file.Chunks ? file.Chunks->Present() : TFileInfos{})
        uids << part->Uid;
    if (!file.Chunks)
        uids << file.Uid;
    return uids;
}

// Removes the temporary files of one name's copies, whichever way the name ends.
struct TRemoveFiles {
    QStringList Paths;
    ~TRemoveFiles() {
        // Some paths were removed earlier to free the disk; removing a missing file only returns
        // false.
        for (const QString& path : Paths)
            QFile::remove(path);
    }
};

} // namespace

TReencryptOperation::TReencryptOperation(TStorageSession& session, TEventHook hook)
    : FSession(session), FHook(std::move(hook)) {}

// Defined here because the header only declares QTemporaryDir and TStoredCopyReader, and
// unique_ptr needs the full types to delete them.
TReencryptOperation::~TReencryptOperation() = default;

TReencryptSummary TReencryptOperation::Run(const TReencryptRequest& request) {
    if (request.Format != 1 && request.Format != 2)
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "There is no container format %1.").arg(request.Format),
            TErrorKind::ekUsage);
    if (request.Format == 2 && FSession.Options().ContainerSalt.size() != ContainerFormat2::SaltBytes)
        throw EStorageError(QStringLiteral("Format 2 needs the account's salt in the options."),
                            TErrorKind::ekInternal);
    FRequest = request;
    FSummary = {};
    FNewPassphrase = FSession.ContainerPassphrase();
    // An absent old pass phrase becomes equal to the new one, which RunName takes as a sign to
    // read each copy only once.
    FOldPassphrase = request.OldPassphrase.value_or(FNewPassphrase);
    // Plain files live only in here; it goes with everything in it on every path.
    FDirectory =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stowbox-reencrypt-XXXXXX"));
    if (!FDirectory->isValid())
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "Cannot make a private temporary directory: %1")
                .arg(FDirectory->errorString()),
            TErrorKind::ekLocalFile);
    FDirectory->setAutoRemove(true);
    // Declared before the reader is made, so it also cleans up when that throws. The reader goes
    // first because it was built on the directory.
    struct TRelease {
        TReencryptOperation& Operation;
        ~TRelease() {
            Operation.FReader.reset();
            Operation.FDirectory.reset();
        }
    } release{*this};
    FReader = std::make_unique<TStoredCopyReader>(FSession, *FDirectory);

    try {
        TConnectionScope scope(FSession);
        TFolders folders{request.Folder};
        if (request.Recursive)
            folders += TFolderTreeOperation(FSession).SubFolders(request.Folder);
        for (const TFolder& folder : folders)
            RunFolder(folder);
    } catch (const EStowboxError& e) {
        // The counts are read here, after the stack has unwound, so the text covers every file
        // finished before the cancel, whatever text the cancel was thrown with.
        if (e.Kind() == TErrorKind::ekCancelled)
            throw EStorageError(CancelledText(), TErrorKind::ekCancelled);
        throw;
    }
    return FSummary;
}

QString TReencryptOperation::CancelledText() const {
    return QCoreApplication::translate(
               "Stowbox", "The re-encryption was cancelled (%1 re-encrypted, %2 skipped, %3 failed so far). "
                          "No stored file was deleted before its new copy was verified; run it again to "
                          "finish.")
        .arg(FSummary.Reencrypted)
        .arg(FSummary.Skipped)
        .arg(FSummary.Failed);
}

void TReencryptOperation::RunFolder(const TFolder& folder) {
    FFolderPath = folder.Path();
    const TFileInfos listing = TListOperation(FSession).List(folder);
    FCount = int(listing.size());
    FIndex.clear();
    FKnownUids.clear();
    // Finds messages that hold several files: if a.txt and b.txt both lie in the message with UID
    // 7, its list has two names and both files are failed below.
    QHash<quint32, QStringList> namesOfMessage;
    for (qsizetype i = 0; i < listing.size(); ++i) {
        // The key is the entry's address, so Report and Finish must be given the listing's own
        // objects; a copy would be reported with index 0. The listing outlives every use of these
        // keys.
        FIndex.insert(listing[i].get(), int(i));
        for (const quint32 uid : UidsOf(*listing[i])) {
            FKnownUids.insert(uid);
            namesOfMessage[uid] << listing[i]->FileName;
        }
    }
    // Keeps the names in the order they were first listed, which the hash would lose.
    QStringList names;
    QHash<QString, TFileInfos> copiesOf;
    for (const auto& file : listing) {
        // Deleting the old copy would take the message's other files with it.
        if (!file->Chunks && namesOfMessage.value(file->Uid).size() > 1) {
            Finish(*file, TReencryptOutcome::roFailed,
                   QCoreApplication::translate("Stowbox",
                                               "it is stored in one message together with other files "
                                               "(%1); it was left as it was.")
                       .arg(namesOfMessage.value(file->Uid).join(QStringLiteral(", "))));
            continue;
        }
        if (!copiesOf.contains(file->FileName))
            names << file->FileName;
        copiesOf[file->FileName] << file;
    }
    for (const QString& name : names) {
        FSession.ThrowIfCancelled(CancelledText());
        RunName(folder, copiesOf.value(name));
    }
}

void TReencryptOperation::RunName(const TFolder& folder, const TFileInfos& copies) {
    TRemoveFiles temporaries;
    QList<TCopyReading> readings;
    // Readings, plains and problems run parallel to copies: each pass of the loop must append to
    // all three, even when nothing could be read. A plain file is held only for a copy that is not
    // current.
    std::vector<std::optional<TStoredCopy>> plains;
    QStringList problems;
    const QList<QByteArray> passphrases = FOldPassphrase == FNewPassphrase
                                              ? QList<QByteArray>{FOldPassphrase}
                                              : QList<QByteArray>{FOldPassphrase, FNewPassphrase};
    for (const auto& file : copies) {
        Report(TReencryptStage::rsReading, *file);
        TCopyReading reading;
        std::optional<TStoredCopy> plain;
        QString problem;
        // The first pass phrase whose result is accepted ends the loop. If none is, the first
        // problem met is the one kept, which is normally that of the old pass phrase.
        for (const QByteArray& passphrase : passphrases) {
            TStoredCopy copy;
            try {
                copy = FReader->Read(*file, passphrase, false);
            } catch (const EStowboxError& e) {
                if (!OfOneFile(e))
                    throw;
                if (problem.isEmpty())
                    problem = e.Message();
                continue;
            }
            temporaries.Paths << copy.Path;
            // Both conditions matter: with format 2 asked for, a format 2 copy that opens with a
            // differing old pass phrase is still old and is stored again. A random-looking format
            // 1 copy is accepted only if it is current and there was just one pass phrase to try;
            // with two, the look cannot tell which one was right.
            const bool current = copy.Format == FRequest.Format && passphrase == FNewPassphrase;
            // Format 1 has no check: bytes that look random are what a wrong pass phrase gives.
            if (!copy.Verified && !copy.LooksLikeData && !(current && passphrases.size() == 1)) {
                if (problem.isEmpty())
                    problem = QCoreApplication::translate(
                        "Stowbox", "it is stored in format 1, which carries no check, and read with the "
                                   "old pass phrase its content looks like random bytes: most likely it "
                                   "was stored with another pass phrase. It was left as it was.");
                QFile::remove(copy.Path);
                continue;
            }
            reading = {current ? TCopyState::csCurrent : TCopyState::csOld, copy.Sha256};
            // A current copy is needed only for its hash, so its plain file can go at once.
            if (current)
                QFile::remove(copy.Path);
            else
                plain = copy;
            break;
        }
        readings << reading;
        plains.push_back(plain);
        problems << problem;
    }

    // No copy of this name has been stored or deleted yet, so the plan sees the hashes of all of
    // them, including a pair left by a stopped run.
    const QList<TCopyPlan> plans = PlanCopies(readings);
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const TFileInfo& file = *copies[i];
        try {
            switch (plans[i].Action) {
            case TCopyAction::caSkip:
                Finish(file, TReencryptOutcome::roSkipped,
                       QCoreApplication::translate("Stowbox", "already in format %1").arg(FRequest.Format));
                break;
            // Neither finished nor counted here, so the summary can hold fewer entries than the
            // folder has files.
            case TCopyAction::caPartner:
                break;
            case TCopyAction::caDeleteOld:
                FSession.ThrowIfCancelled(CancelledText());
                Report(TReencryptStage::rsDeleting, file);
                TDeleteOperation(FSession).Delete(folder, {copies[i]});
                Finish(file, TReencryptOutcome::roReencrypted,
                       QCoreApplication::translate("Stowbox", "its new copy, stored by an earlier run, was "
                                                              "verified; the old copy was deleted"));
                break;
            case TCopyAction::caStore:
                // An empty text means success, so every failure must return some words. The plain
                // file is dereferenced unchecked: the plan may give this action only to copies
                // read as old.
                if (const QString problem = StoreAndVerify(folder, file, *plains[i]); problem.isEmpty())
                    Finish(file, TReencryptOutcome::roReencrypted, {});
                else
                    Finish(file, TReencryptOutcome::roFailed, problem);
                break;
            case TCopyAction::caLeaveAlone:
                Finish(file, TReencryptOutcome::roFailed, problems[i]);
                break;
            }
        } catch (const EStowboxError& e) {
            // The name's remaining copies are still worked on after a failure of this one.
            if (!OfOneFile(e))
                throw;
            Finish(file, TReencryptOutcome::roFailed, e.Message());
        }
        if (plains[i])
            QFile::remove(plains[i]->Path);
    }
}

// Uploads the plain file, lists the folder again, and reads back each unseen entry of that name
// until one matches. The old copy is deleted only on a match, and the empty string is returned
// then.
QString TReencryptOperation::StoreAndVerify(const TFolder& folder, const TFileInfo& old,
                                            const TStoredCopy& plain) {
    FSession.ThrowIfCancelled(CancelledText());
    Report(TReencryptStage::rsStoring, old);
    Upload(plain.Path, folder, old.FileName);

    // The new copy: a file of that name with messages this run had not seen in the folder.
    Report(TReencryptStage::rsVerifying, old);
    TFileInfos made;
    // With UIDs 4 and 5 known and 9 new, only an entry of this name at 9 is taken. Every listed
    // UID is then marked as known, so the next copy of the same name cannot mistake 9 for its own.
    for (const auto& file : TListOperation(FSession).List(folder)) {
        const QList<quint32> uids = UidsOf(*file);
        if (file->FileName == old.FileName && !FKnownUids.contains(uids.value(0)))
            made << file;
        for (const quint32 uid : uids)
            FKnownUids.insert(uid);
    }
    // This text survives only when nothing new was found, as each copy tried below replaces it,
    // returns or throws.
    QString problem = QCoreApplication::translate(
        "Stowbox", "its new copy was not found in the folder after it was stored; the old copy was kept.");
    for (const auto& copy : made) {
        try {
            const TStoredCopy back = FReader->Read(*copy, FNewPassphrase, FRequest.Format == 2);
            // The comparison needs only the hash and format kept in the result, so the file itself
            // can go first.
            QFile::remove(back.Path);
            if (back.Format == FRequest.Format && back.Sha256 == plain.Sha256) {
                Report(TReencryptStage::rsDeleting, old);
                TDeleteOperation(FSession).Delete(folder, {std::make_shared<TFileInfo>(old)});
                return {};
            }
            problem = QCoreApplication::translate(
                "Stowbox", "its new copy, read back from the server, is not the file that was stored");
        } catch (const EStowboxError& e) {
            if (!OfOneFile(e))
                throw;
            problem = QCoreApplication::translate("Stowbox", "its new copy cannot be read back: %1")
                          .arg(e.Message());
        }
    }
    if (made.size() == 1) {
        // Only this run made it: a copy that failed its check would be paired with nothing later.
        TDeleteOperation(FSession).Delete(folder, made);
        return QCoreApplication::translate("Stowbox", "%1; it was deleted again and the old copy was kept.")
            .arg(problem);
    }
    // With several new entries it is unclear which one this run stored, so none of them is
    // deleted.
    if (made.size() > 1)
        return QCoreApplication::translate("Stowbox", "%1; the old copy was kept.").arg(problem);
    return problem;
}

void TReencryptOperation::Upload(const QString& path, const TFolder& folder, const QString& name) {
    // Starts from the session's options, so the upload method and the other settings stay as they
    // are. The pass phrase source is cleared to leave FNewPassphrase, which the read-back uses, as
    // the only one set.
    TStorageOptions options = FSession.Options();
    options.ContainerFormat = FRequest.Format;
    options.ContainerPassphrase = FNewPassphrase;
    options.ContainerPassphraseSource = nullptr;
    // Made before the delivery and so destroyed after it: the delivery's own clean-up still runs
    // inside this scope.
    const TOptionsScope scope(FSession, options);
    if (options.UploadMethod == TUploadMethod::umAppend) {
        TAppendDelivery delivery(FSession, folder);
        // The name is passed separately because the temporary file's path does not carry the name
        // to store under.
        return TUploadRun(FSession, delivery).Run({path}, folder, {name});
    }
    TSmtpDelivery delivery(FSession, folder);
    TUploadRun(FSession, delivery).Run({path}, folder, {name});
}

void TReencryptOperation::Report(TReencryptStage stage, const TFileInfo& file) {
    if (!FHook)
        return;
    TReencryptEvent event;
    event.Stage = stage;
    event.Folder = FFolderPath;
    event.Name = file.FileName;
    event.Size = file.Size;
    event.Index = FIndex.value(&file, 0);
    event.Count = FCount;
    FHook(event);
}

// Call it once for a file: each call adds to a counter and to the summary, with or without a hook.
void TReencryptOperation::Finish(const TFileInfo& file, TReencryptOutcome outcome, const QString& detail) {
    TReencryptEvent event;
    event.Stage = TReencryptStage::rsDone;
    event.Folder = FFolderPath;
    event.Name = file.FileName;
    event.Size = file.Size;
    event.Index = FIndex.value(&file, 0);
    event.Count = FCount;
    event.Outcome = outcome;
    event.Detail = detail;
    switch (outcome) {
    case TReencryptOutcome::roReencrypted:
        ++FSummary.Reencrypted;
        break;
    case TReencryptOutcome::roSkipped:
        ++FSummary.Skipped;
        break;
    case TReencryptOutcome::roFailed:
        ++FSummary.Failed;
        break;
    }
    // Recorded before the hook runs, so the summary has the entry even if the hook throws.
    FSummary.Files << event;
    if (FHook)
        FHook(event);
}
