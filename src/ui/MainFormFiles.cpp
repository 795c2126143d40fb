// The file list and the file commands: listing, open, download, upload, delete and the views.
#include "ui/MainForm.h"

#include "storage/UGMailStorage.h"
#include "ui/MessageBoxes.h"
#include "ui/TEngineBusy.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TInboxNotice.h"
#include "ui/TWaitCursor.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTreeWidget>
#include <QUrl>

void TForm6::ShowFolderFiles(QTreeWidgetItem* node) {
    {
        TWaitCursor hourglass;
        FFileList->ClearFileList();
        const QString folder =
            node == FFolderTree->RootNode() ? QStringLiteral("/") : FFolderTree->NodeMailboxName(node);
        TEngineBusy::TScope busy(*FBusy);
        FFileList->AddFiles(FStorage->ListFiles(folder));
    }
    ActionManager1Update();
}

QTreeWidgetItem* TForm6::SelectedFolderNode() const {
    QTreeWidgetItem* node = FFolderTree->Selected();
    return node ? node : FFolderTree->RootNode();
}

void TForm6::UploadToSelectedFolder(const QStringList& paths) {
    QTreeWidgetItem* node = SelectedFolderNode();
    try {
        TEngineBusy::TScope busy(*FBusy);
        FStorage->UploadFiles(paths, FFolderTree->NodeMailboxName(node));
    } catch (...) {
        // What the failed upload delivered but could not file is offered for filing.
        FInboxNotice->Refresh();
        throw;
    }
    ShowFolderFiles(node);
}

void TForm6::actUploadExecute() {
    // "*" rather than "*.*": on this platform a file name need not have a dot.
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Select file(s) to upload to Stowbox"), QString(),
                                      QStringLiteral("Any file (*)"));
    if (!paths.isEmpty())
        UploadToSelectedFolder(paths);
}

void TForm6::actOpenFileExecute() {
    const TFileInfos selected = FFileList->SelectedFileInfos();
    if (selected.isEmpty())
        return;
    const TFileInfo& file = *selected.first();
    // A private folder: in the shared one another user could plant a link under the name.
    const QString target = QDir(FOpenCopies.Path()).filePath(TGmailStorageImpl::SafeFileName(file.FileName));
    {
        TWaitCursor hourglass;
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DownloadFile(file, target);
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

void TForm6::actDownloadFileExecute() {
    const TFileInfos selected = FFileList->SelectedFileInfos();
    if (selected.size() == 1) {
        // The save dialog asks before replacing an existing file.
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Select location to save downloaded file"),
            TGmailStorageImpl::SafeFileName(selected.first()->FileName), QStringLiteral("All Files (*)"));
        if (path.isEmpty())
            return;
        TWaitCursor hourglass;
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DownloadFile(*selected.first(), path);
    } else if (selected.size() > 1) {
        const QString directory = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select directory for download"), QString(), QFileDialog::ShowDirsOnly);
        if (directory.isEmpty())
            return;
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DownloadFiles(selected, directory);
    }
}

void TForm6::actDeleteFileExecute() {
    if (!AskYesNo(this, QStringLiteral("Information"),
                  QStringLiteral("Are you sure you want to delete the selected file(s)?")))
        return;
    QTreeWidgetItem* node = SelectedFolderNode();
    {
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DeleteFiles(FFolderTree->NodeMailboxName(node), FFileList->SelectedFileInfos());
    }
    ShowFolderFiles(node);
}

void TForm6::actViewDetailsExecute() {
    FFileList->ShowDetails();
}

void TForm6::actViewIconsExecute() {
    FFileList->ShowIcons();
}
