// The folder tree's commands: refresh, new, rename (by command, F2 or in place) and delete. The
// tree changes only after the engine call has returned normally.
#include "ui/MainForm.h"

#include "ui/TEngineGateway.h"

#include "storage/TFolder.h"
#include "storage/UGMailStorage.h"
#include "ui/MessageBoxes.h"
#include "ui/RunCommand.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"

#include "base/EStowboxError.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// "/" separates folders on the server: a name with one would make folders the tree does not show.
void RequireOneLevel(const QString& name) {
    if (name.contains(QLatin1Char('/')))
        throw EStowboxError(
            TErrorKind::ekUsage,
            QCoreApplication::translate("TForm6", "A folder name cannot contain \"/\". To put a folder "
                                                  "inside another, select that folder first, then choose "
                                                  "New Folder."));
}

QString Count(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QCoreApplication::translate("TForm6", n == 1 ? one : many));
}

QString FilesCount(qint64 files) {
    return Count(files, QT_TRANSLATE_NOOP("TForm6", "file"), QT_TRANSLATE_NOOP("TForm6", "files"));
}

// Names the folder and all that goes with it.
QString DeleteFolderQuestion(const QString& path, qsizetype folders, qint64 files) {
    if (folders == 0)
        return QCoreApplication::translate("TForm6", "Delete the folder \"%1\" and the %2 in it?")
            .arg(path, FilesCount(files));
    return QCoreApplication::translate("TForm6", "Delete the folder \"%1\" with its %2 and %3?")
        .arg(path,
             Count(folders, QT_TRANSLATE_NOOP("TForm6", "sub-folder"),
                   QT_TRANSLATE_NOOP("TForm6", "sub-folders")),
             FilesCount(files));
}

} // namespace

void TForm6::RefreshFolderTree() {
    // Asked first: a server out of reach leaves the tree as it was instead of an empty one.
    QStringList folders;
    {
        FEngine->Run([&](TGmailStorageImpl& engine) { folders = engine.ListFolders(); });
    }
    const QTreeWidgetItem* before = trvFolders->currentItem();
    const bool hadSelection = before != nullptr;
    const QString selected = FFolderTree->NodeMailboxName(before);
    // The folders open now stay open.
    QSet<QString> expanded;
    for (QTreeWidgetItemIterator it(trvFolders); *it; ++it) {
        if ((*it)->isExpanded())
            expanded.insert(FFolderTree->NodeMailboxName(*it));
    }
    {
        // The selection comes back below, listed once, instead of jumping to the root first.
        const QSignalBlocker quiet(trvFolders);
        FFolderTree->ClearFolders();
        FFolderTree->AddFolders(folders);
        for (QTreeWidgetItemIterator it(trvFolders); *it; ++it) {
            if (expanded.contains(FFolderTree->NodeMailboxName(*it)))
                (*it)->setExpanded(true);
        }
    }
    // The list follows the selection, to the folder of the same name where there is one, else
    // the root; it is read again either way, since Refresh is asked for what changed (or what
    // an earlier failure left empty).
    if (!hadSelection)
        return;
    QTreeWidgetItem* again = FFolderTree->FindFolder(selected);
    SelectAndList(again ? again : FFolderTree->RootNode());
}

void TForm6::SelectAndList(QTreeWidgetItem* node) {
    if (trvFolders->currentItem() != node)
        trvFolders->setCurrentItem(node);
    else
        trvFoldersChange(node);
}

void TForm6::trvFoldersChange(QTreeWidgetItem* node) {
    ActionManager1Update();
    if (node && FEngine->Started() && !FEngine->IsBusy())
        Run([this, node] { ShowFolderFiles(node); });
}

void TForm6::actNewFolderExecute() {
    QTreeWidgetItem* parent = FFolderTree->Selected();
    if (!parent)
        parent = FFolderTree->RootNode();
    // A refused name comes back for correction instead of being typed again.
    QString name;
    for (;;) {
        bool entered = false;
        name = QInputDialog::getText(this, tr("Folder Name"), tr("Please enter new folder name:"),
                                     QLineEdit::Normal, name, &entered);
        if (!entered)
            return;
        try {
            RequireOneLevel(name);
            break;
        } catch (const EStowboxError& refused) {
            ShowErrorBox(this, refused.Message());
        }
    }
    {
        const QString folder = FFolderTree->NodeMailboxName(parent) + QLatin1Char('/') + name;
        FEngine->Run([&](TGmailStorageImpl& engine) { engine.CreateFolder(folder); });
    }
    QTreeWidgetItem* node = FFolderTree->AddFolderNode(parent, name);
    parent->setExpanded(true);
    trvFolders->setCurrentItem(node);
}

void TForm6::actRenameFolderExecute() {
    QTreeWidgetItem* node = FFolderTree->Selected();
    if (!node || node == FFolderTree->RootNode())
        return;
    trvFolders->setFocus();
    trvFolders->scrollToItem(node);
    trvFolders->editItem(node, 0);
}

void TForm6::trvFoldersEdited(QTreeWidgetItem* node, const QString& caption) {
    const QString oldCaption = node->text(0);
    // Confirming the caption as it was is no rename (the server would refuse the existing name).
    if (caption == oldCaption || node == FFolderTree->RootNode())
        return;
    RequireOneLevel(caption);
    const QString oldName = FFolderTree->NodeMailboxName(node);
    const QString newName = oldName.left(oldName.size() - oldCaption.size()) + caption;
    {
        FEngine->Run([&](TGmailStorageImpl& engine) { engine.RenameFolder(oldName, newName); });
    }
    node->setText(0, caption);
}

void TForm6::actDeleteFolderExecute() {
    QTreeWidgetItem* node = FFolderTree->Selected();
    if (!node || node == FFolderTree->RootNode())
        return;
    const QString folder = FFolderTree->NodeMailboxName(node);
    TStorageEngine::TFolderTreeSize size;
    {
        FEngine->Run([&](TGmailStorageImpl& engine) { size = engine.MeasureFolderTree(folder); });
    }
    // One question for the whole tree; an empty folder alone goes without one.
    const qint64 files = qMax<qint64>(size.Files, FFileList->Count());
    if ((size.SubFolders > 0 || files > 0) &&
        !AskToDelete(this, DeleteFolderQuestion(TFolder::OfListing(folder).Path(), size.SubFolders, files)))
        return;
    try {
        FEngine->Run([&](TGmailStorageImpl& engine) { engine.DeleteFolderTree(folder); });
    } catch (...) {
        // Part of the tree may be gone: show what is left, then the error.
        RefreshFolderTree();
        throw;
    }
    // The tree selects another node, whose files are listed.
    delete node;
}
