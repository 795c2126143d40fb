// The file list and the file commands: listing, open, download, upload, delete and the views.
#include "ui/MainForm.h"

#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "ui/MessageBoxes.h"
#include "ui/TEngineBusy.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TWaitCursor.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    {
        TEngineBusy::TScope busy(*FBusy);
        FStorage->UploadFiles(paths, FFolderTree->NodeMailboxName(node));
    }
    ShowFolderFiles(node);
}

namespace {

// A remembered directory that is still there; none when the store cannot say.
QString Remembered(QString (TConfig::*read)() const, const TConfig* config) {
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

} // namespace

void TForm6::actUploadExecute() {
    // "*" rather than "*.*": on this platform a file name need not have a dot.
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Select file(s) to upload to Stowbox"),
        Remembered(&TConfig::LastUploadDirectory, FConfig.get()), QStringLiteral("Any file (*)"));
    if (paths.isEmpty())
        return;
    Remember(&TConfig::SetLastUploadDirectory, FConfig.get(), QFileInfo(paths.first()).absolutePath());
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
    const QUrl url = QUrl::fromLocalFile(target);
    const bool opened = FSetup.OpenWithDesktop ? FSetup.OpenWithDesktop(url) : QDesktopServices::openUrl(url);
    if (opened)
        return;
    if (AskYesNo(this, QStringLiteral("Information"),
                 QStringLiteral("No program on this computer opens \"%1\".\nDownload it to a folder of your "
                                "choice instead?")
                     .arg(file.FileName)))
        DownloadOneFile(file);
}

void TForm6::DownloadOneFile(const TFileInfo& file) {
    // The save dialog asks before replacing an existing file.
    const QString directory = Remembered(&TConfig::LastDownloadDirectory, FConfig.get());
    const QString name = TGmailStorageImpl::SafeFileName(file.FileName);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Select location to save downloaded file"),
        directory.isEmpty() ? name : QDir(directory).filePath(name), QStringLiteral("All Files (*)"));
    if (path.isEmpty())
        return;
    Remember(&TConfig::SetLastDownloadDirectory, FConfig.get(), QFileInfo(path).absolutePath());
    TWaitCursor hourglass;
    TEngineBusy::TScope busy(*FBusy);
    FStorage->DownloadFile(file, path);
}

void TForm6::actDownloadFileExecute() {
    const TFileInfos selected = FFileList->SelectedFileInfos();
    if (selected.size() == 1) {
        DownloadOneFile(*selected.first());
    } else if (selected.size() > 1) {
        const QString directory = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select directory for download"),
            Remembered(&TConfig::LastDownloadDirectory, FConfig.get()), QFileDialog::ShowDirsOnly);
        if (directory.isEmpty())
            return;
        Remember(&TConfig::SetLastDownloadDirectory, FConfig.get(), directory);
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DownloadFiles(selected, directory);
    }
}

void TForm6::actDeleteFileExecute() {
    if (!AskYesNo(this, QStringLiteral("Information"),
                  QStringLiteral("Are you sure you want to delete the selected file(s)?")))
        return;
    QTreeWidgetItem* node = SelectedFolderNode();
    const std::shared_ptr<TFileInfo> next = FFileList->NextAfterSelection();
    {
        TEngineBusy::TScope busy(*FBusy);
        FStorage->DeleteFiles(FFolderTree->NodeMailboxName(node), FFileList->SelectedFileInfos());
    }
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
