// The file list and the file commands: listing, open, download, upload, delete and the views.
#include "ui/MainForm.h"

#include "ui/TEngineGateway.h"

#include "settings/UConfig.h"
#include "storage/EStorageError.h"
#include "storage/TFolder.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"
#include "ui/MessageBoxes.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TInboxNotice.h"
#include "ui/TReplaceQuestion.h"
#include "ui/TTransferNotice.h"
#include "ui/TWaitCursor.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>
#include <QUrl>

// The list is emptied before the engine is asked, so when ListFiles throws, the window shows no
// files rather than those of another folder. The exception then passes to the caller and the
// commands are not updated here.
void TForm6::ShowFolderFiles(QTreeWidgetItem* node) {
    {
        TWaitCursor hourglass;
        FFileList->ClearFileList();
        const QString folder =
            node == FFolderTree->RootNode() ? QStringLiteral("/") : FFolderTree->NodeMailboxName(node);
        TFileInfos files;
        FEngine->Run([&](TGmailStorageImpl& engine) { files = engine.ListFiles(folder); });
        FFileList->AddFiles(files);
    }
    // Emptying and refilling the list changes the selection the commands are enabled by, so they
    // are brought in line after the last entry is in.
    ActionManager1Update();
}

// With nothing selected the root stands in. Callers that test node == SelectedFolderNode()
// therefore also match when the root's files are shown without a selection in the tree.
QTreeWidgetItem* TForm6::SelectedFolderNode() const {
    QTreeWidgetItem* node = FFolderTree->Selected();
    return node ? node : FFolderTree->RootNode();
}

void TForm6::UploadToSelectedFolder(const QStringList& paths) {
    UploadToFolderNode(SelectedFolderNode(), paths);
}

// Settles every name before anything is sent, then uploads and deletes in one engine run, then
// lists the folder. The lists send and names run in parallel: names[i] is what send[i] will be
// called in the folder. An empty paths asks nothing and skips the first listing, but still goes
// through the run and the listing at the end.
void TForm6::UploadToFolderNode(QTreeWidgetItem* node, const QStringList& paths) {
    const QString folder = FFolderTree->NodeMailboxName(node);
    TFileInfos stored;
    if (!paths.isEmpty()) {
        // The folder as the server has it now, not as it was last listed.
        FEngine->Run([&](TGmailStorageImpl& engine) { stored = engine.ListFiles(folder); });
    }
    // Two sets are kept apart: taken holds the names in the folder before the upload, used those
    // this batch has already given out. Only a clash with taken is put to the user.
    QSet<QString> taken;
    for (const auto& file : stored)
        taken.insert(file->FileName);
    TReplaceQuestion question(this);
    QStringList send, names;
    TFileInfos replaced;
    QSet<QString> used;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths[i]).fileName();
        QString storedName = name;
        bool number = used.contains(name);
        if (!number && taken.contains(name)) {
            TReplaceQuestion::TFacts existing;
            // When several stored files share the name, the question compares against the first
            // one listed.
            for (const auto& file : stored) {
                if (file->FileName == name) {
                    existing = {file->Size, TFileList::Modified(*file)};
                    break;
                }
            }
            const QFileInfo local(paths[i]);
            // The last argument is true while further paths follow: with three paths it is true
            // for the first two and false for the third.
            switch (question.Ask(tr("The folder \"%1\" already holds a file named \"%2\".")
                                     .arg(VisibleText(TFolder::OfListing(folder).Path()), VisibleText(name)),
                                 TReplaceQuestion::Comparison(existing, {local.size(), local.lastModified()}),
                                 i + 1 < paths.size())) {
            case TReplaceChoice::rcSkip:
                // A skipped name does not enter used, so a later path with the same name comes to
                // the question again instead of being numbered.
                continue;
            case TReplaceChoice::rcKeepBoth:
                number = true;
                break;
            case TReplaceChoice::rcReplace:
                // Every stored file of that name is marked, not just the one shown in the
                // question, so that no older namesake remains beside the new file.
                for (const auto& file : stored) {
                    if (file->FileName == name)
                        replaced << file;
                }
                break;
            }
        }
        // Does nothing unless number is set, so a replacing file keeps its taken name. Otherwise
        // it counts up from the original name: if the plain name and the one for 2 are both taken,
        // the file gets the one for 3.
        for (int n = 2; number && (taken.contains(storedName) || used.contains(storedName)); ++n)
            storedName = TGmailStorageImpl::NumberedFileName(name, n);
        used.insert(storedName);
        send << paths[i];
        names << storedName;
    }
    // Everything was skipped, so nothing in the folder changed and no new listing is needed.
    if (send.isEmpty() && !paths.isEmpty())
        return;
    try {
        FTransferNotice->Run(TTransferKind::tkUpload, names, folder, [&] {
            FEngine->Run([&](TGmailStorageImpl& engine) {
                engine.UploadFiles(send, folder, names);
                // Only once the new file is in the folder does the old one go.
                if (!replaced.isEmpty())
                    engine.DeleteFiles(folder, replaced);
            });
        });
    } catch (const ECancelTooLate& late) {
        FInboxNotice->Refresh();
        // The listing passed on is the one from before the upload; it is what tells the files this
        // upload added from those that were already there.
        OfferToDeleteLateFiles(node, late, stored);
        return;
    } catch (...) {
        // What the failed upload stored shows in the list; what it delivered but could not file is
        // offered for filing. The upload's own error is the one told.
        FInboxNotice->Refresh();
        if (node == SelectedFolderNode()) {
            try {
                ShowFolderFiles(node);
            } catch (const std::exception&) {
            }
        }
        // The inner handler has ended by now, so this rethrows the upload's exception and not one
        // from the listing.
        throw;
    }
    // A folder other than the selected one is selected as well, so the user ends up looking at
    // where the files went.
    if (node == SelectedFolderNode())
        ShowFolderFiles(node);
    else
        SelectAndList(node);
}

// The cancel stopped nothing: say where the files are, and offer to take back the ones it stored,
// those of the stored names that were not in the folder before the upload.
void TForm6::OfferToDeleteLateFiles(QTreeWidgetItem* node, const ECancelTooLate& late,
                                    const TFileInfos& before) {
    const QString folder = FFolderTree->NodeMailboxName(node);
    TFileInfos now;
    FEngine->Run([&](TGmailStorageImpl& engine) { now = engine.ListFiles(folder); });
    // Names alone cannot tell old from new, since the upload may have stored a file beside an
    // older one of the same name. If x.txt had UID 5 before and the folder now holds x.txt with
    // UIDs 5 and 9, only 9 counts as added.
    QSet<quint32> old;
    for (const auto& file : before)
        old.insert(file->Uid);
    // In IMAP, UIDs can be compared only while the mailbox keeps its UIDVALIDITY. If that changed,
    // added stays empty and nothing is offered for deletion. An empty listing has no value to
    // compare: with before empty there is no older file to mistake for a new one, and with now
    // empty there is nothing to delete.
    const bool sameMailbox =
        before.isEmpty() || now.isEmpty() || before.first()->UidValidity == now.first()->UidValidity;
    TFileInfos added;
    for (const auto& file : now) {
        if (sameMailbox && late.StoredNames.contains(file->FileName) && !old.contains(file->Uid))
            added << file;
    }
    if (added.isEmpty()) {
        ShowInformationBox(this, late.Message());
    } else if (AskToAct(this,
                        late.Message() + QLatin1String("\n\n") +
                            tr("Delete what the upload stored, as if the cancel had come in time?"),
                        tr("&Delete"))) {
        FEngine->Run([&](TGmailStorageImpl& engine) { engine.DeleteFiles(folder, added); });
    }
    // The list is brought up to date whichever answer was given, because the late cancel left
    // files stored.
    if (node == SelectedFolderNode())
        ShowFolderFiles(node);
    else
        SelectAndList(node);
}

namespace {

// A remembered directory that is still there; none when the store cannot say.
QString Remembered(QString (TConfig::*read)() const, const TConfig* config) {
    // Stays empty when reading fails or there is no settings object; the caller then gets an empty
    // string and the dialog chooses its own starting place.
    QString directory;
    try {
        if (config)
            directory = (config->*read)();
    } catch (const std::exception&) {
    }
    return !directory.isEmpty() && QFileInfo(directory).isDir() ? directory : QString();
}

void Remember(void (TConfig::*write)(const QString&), TConfig* config, const QString& directory) {
    try {
        if (config)
            (config->*write)(directory);
    } catch (const std::exception&) {
        // Only the next dialog's starting place is lost.
    }
}

// Names what goes: the file and its size, or how many and the first of their names.
QString DeleteFilesQuestion(const TFileInfos& files, const QString& folderPath) {
    constexpr qsizetype NamesShown = 10;
    if (files.size() == 1) {
        const TFileInfo& file = *files.first();
        // A negative size is not shown as a figure; the question leaves it out.
        if (file.Size < 0)
            return QCoreApplication::translate("TForm6", "Delete \"%1\" from %2?")
                .arg(VisibleText(file.FileName), folderPath);
        return QCoreApplication::translate("TForm6", "Delete \"%1\" (%2) from %3?")
            .arg(VisibleText(file.FileName), TFileList::SizeText(file.Size), folderPath);
    }
    qint64 total = 0;
    QStringList names;
    for (const auto& file : files) {
        // Negative sizes count as zero, so sizes of 100, -1 and 200 add up to 300.
        total += qMax<qint64>(file->Size, 0);
        if (names.size() < NamesShown)
            names << VisibleText(file->FileName);
    }
    // With 12 files the question lists ten names and then "and 2 more".
    if (files.size() > NamesShown)
        names << QCoreApplication::translate("TForm6", "and %1 more").arg(files.size() - NamesShown);
    // Size and folder go in with one arg call, so a "%1" inside the folder's path is not taken for
    // a placeholder. The file names are appended after formatting for the same reason.
    return QCoreApplication::translate("TForm6", "Delete these %1 files (%2) from %3?")
               .arg(files.size())
               .arg(TFileList::SizeText(total), folderPath) +
           u'\n' + names.join(u'\n');
}

} // namespace

void TForm6::actUploadExecute() {
    // "*" rather than "*.*": on this platform a file name need not have a dot.
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Select file(s) to upload to Stowbox"),
        Remembered(&TConfig::LastUploadDirectory, FConfig.get()), tr("Any file (*)"));
    if (paths.isEmpty())
        return;
    // Kept before the upload starts, so the choice is remembered even if the upload fails.
    Remember(&TConfig::SetLastUploadDirectory, FConfig.get(), QFileInfo(paths.first()).absolutePath());
    UploadToSelectedFolder(paths);
}

// Works on the first selected file only: it downloads a copy, then hands that to the desktop. If
// no program takes it, DownloadOneFile fetches the file again to a place the user picks.
void TForm6::actOpenFileExecute() {
    const TFileInfos selected = FFileList->SelectedFileInfos();
    if (selected.isEmpty())
        return;
    // This refers into the local list selected, which has to outlive every use of it below, the
    // second download included.
    const TFileInfo& file = *selected.first();
    // A private folder: in the shared one another user could plant a link under the name.
    const QString target = QDir(FOpenCopies.Path()).filePath(TGmailStorageImpl::SafeFileName(file.FileName));
    {
        TWaitCursor hourglass;
        RunDownload({file.FileName}, [&](TGmailStorageImpl& engine) { engine.DownloadFile(file, target); });
    }
    const QUrl url = QUrl::fromLocalFile(target);
    const bool opened = FOpenWithDesktop ? FOpenWithDesktop(url) : QDesktopServices::openUrl(url);
    if (opened)
        return;
    if (AskYesNo(this, InformationCaption(),
                 tr("No program on this computer opens \"%1\".\nDownload it to a folder of your "
                    "choice instead?")
                     .arg(file.FileName)))
        DownloadOneFile(file);
}

void TForm6::DownloadOneFile(const TFileInfo& file) {
    // The save dialog asks before replacing an existing file.
    const QString directory = Remembered(&TConfig::LastDownloadDirectory, FConfig.get());
    // The stored name may not be usable as a local file name, so the dialog is offered the
    // converted one; the transfer notice still gets the name as stored.
    const QString name = TGmailStorageImpl::SafeFileName(file.FileName);
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Select location to save downloaded file"),
        directory.isEmpty() ? name : QDir(directory).filePath(name), tr("All Files (*)"));
    if (path.isEmpty())
        return;
    Remember(&TConfig::SetLastDownloadDirectory, FConfig.get(), QFileInfo(path).absolutePath());
    TWaitCursor hourglass;
    RunDownload({file.FileName}, [&](TGmailStorageImpl& engine) { engine.DownloadFile(file, path); });
}

// The download may be run twice, the second time from its beginning, so what is passed in must
// bear repeating. Only EFormat1Refused is handled here; other exceptions go to the caller, as does
// anything the second run throws.
void TForm6::RunDownload(const QStringList& names,
                         const std::function<void(TGmailStorageImpl& engine)>& download) {
    try {
        FTransferNotice->Run(TTransferKind::tkDownload, names, {}, [&] { FEngine->Run(download); });
    } catch (const EFormat1Refused& refused) {
        if (!AskYesNo(this, tr("Container format 1"),
                      tr("\"%1\" is stored in container format 1, which cannot show whether it was "
                         "changed on the server or sealed with another pass phrase.\nRead files "
                         "stored in format 1 from now on?")
                          .arg(refused.FileName())))
            return;
        if (FConfig)
            FConfig->SetReadFormat1(true);
        // The engine works from its own options, so saving the setting is not enough for the
        // retry. The current options are read, one is changed and all are set again, which leaves
        // the others as they were.
        FEngine->Configure([](TGmailStorageImpl& engine) {
            TStorageOptions options = engine.Options();
            options.ReadFormat1 = true;
            engine.SetOptions(options);
        });
        FTransferNotice->Run(TTransferKind::tkDownload, names, {}, [&] { FEngine->Run(download); });
    }
}

void TForm6::actDownloadFileExecute() {
    const TFileInfos selected = FFileList->SelectedFileInfos();
    if (selected.size() == 1) {
        DownloadOneFile(*selected.first());
    } else if (selected.size() > 1) {
        const QString directory = QFileDialog::getExistingDirectory(
            this, tr("Select directory for download"),
            Remembered(&TConfig::LastDownloadDirectory, FConfig.get()), QFileDialog::ShowDirsOnly);
        if (directory.isEmpty())
            return;
        Remember(&TConfig::SetLastDownloadDirectory, FConfig.get(), directory);
        // Every answer is given before the first byte is written.
        const QDir target(directory);
        TReplaceQuestion question(this);
        TFileInfos files;
        QStringList destinations;
        QSet<QString> used;
        // QFileInfo::exists follows links and is false for one whose target is gone. Such a link
        // still occupies the name, so it counts as existing too.
        const auto exists = [](const QString& path) {
            const QFileInfo info(path);
            return info.exists() || info.isSymLink();
        };
        for (qsizetype i = 0; i < selected.size(); ++i) {
            const QString name = TGmailStorageImpl::SafeFileName(selected[i]->FileName);
            QString path = target.filePath(name);
            // Different stored names can become the same local path, and nothing is on the disk
            // yet to show it; used catches that, and the later file is numbered without a
            // question.
            bool number = used.contains(path);
            if (!number && exists(path)) {
                const QFileInfo local(path);
                const TReplaceChoice choice = question.Ask(
                    tr("\"%1\" exists already in %2.").arg(name, QDir::toNativeSeparators(directory)),
                    TReplaceQuestion::Comparison({local.size(), local.lastModified()},
                                                 {selected[i]->Size, TFileList::Modified(*selected[i])}),
                    i + 1 < selected.size());
                if (choice == TReplaceChoice::rcSkip)
                    continue;
                // Replace leaves number false, so the path stays as it is and the download goes to
                // the existing file's place.
                number = choice == TReplaceChoice::rcKeepBoth;
            }
            // A number has to be free both on the disk and in this batch. Each try starts from the
            // original name, so numbers do not pile up on one another.
            for (int n = 2; number && (exists(path) || used.contains(path)); ++n)
                path = target.filePath(TGmailStorageImpl::NumberedFileName(name, n));
            used.insert(path);
            files << selected[i];
            destinations << path;
        }
        QStringList names;
        for (const auto& file : files)
            names << file->FileName;
        RunDownload(names, [&](TGmailStorageImpl& engine) { engine.DownloadFiles(files, destinations); });
    }
}

void TForm6::actDeleteFileExecute() {
    QTreeWidgetItem* node = SelectedFolderNode();
    const QString folder = FFolderTree->NodeMailboxName(node);
    const TFileInfos files = FFileList->SelectedFileInfos();
    if (files.isEmpty() || !AskToDelete(this, DeleteFilesQuestion(files, TFolder::OfListing(folder).Path())))
        return;
    // Must be read before the folder is listed again, because that clears the list and the
    // selection with it.
    const std::shared_ptr<TFileInfo> next = FFileList->NextAfterSelection();
    FEngine->Run([&](TGmailStorageImpl& engine) { engine.DeleteFiles(folder, files); });
    ShowFolderFiles(node);
    // The user goes on from where the deleted files were, not from the top.
    FFileList->SelectLike(next);
}

void TForm6::actViewDetailsExecute() {
    FFileList->ShowDetails();
}

void TForm6::actViewIconsExecute() {
    FFileList->ShowIcons();
}
