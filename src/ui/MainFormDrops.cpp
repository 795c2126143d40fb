// Drag and drop: stored files onto a folder node move there, a folder node onto another node
// moves the folder, local files dropped from the desktop onto a folder node are uploaded into it
// and anywhere else on the window into the selected folder. The node a drop would reach is marked
// while the drag is over it.
#include "ui/MainForm.h"

#include "ui/TEngineGateway.h"

#include "storage/UGMailStorage.h"
#include "ui/RunCommand.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"
#include "ui/TWaitCursor.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUrl>

#include <stdexcept>

namespace {

// The local paths of a desktop drop, in the order given; empty when anything else is dropped.
QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

bool TForm6::IsOwnDragSource(const QObject* source) const {
    return source == trvFolders || source == lstFiles || source == lstFilesIcons;
}

void TForm6::trvFoldersDragDrop(QObject* source, const QPoint& at) {
    QTreeWidgetItem* target = trvFolders->itemAt(at);
    if (!target)
        return;
    QTreeWidgetItem* selected = FFolderTree->Selected();
    if (!selected)
        return;
    if (source == lstFiles || source == lstFilesIcons) {
        const TFileInfos files = FFileList->SelectedFileInfos();
        if (files.isEmpty())
            return;
        {
            // By the UIDs the listing recorded: numbers could name other messages by now.
            const QString from = FFolderTree->NodeMailboxName(selected);
            const QString to = FFolderTree->NodeMailboxName(target);
            FEngine->Run([&](TGmailStorageImpl& engine) { engine.MoveFiles(files, from, to); });
        }
        ShowFolderFiles(selected);
    } else if (source == trvFolders) {
        if (TFolderTree::IsWithin(target, selected))
            return;
        TWaitCursor hourglass;
        {
            const QString from = FFolderTree->NodeMailboxName(selected);
            const QString to = FFolderTree->NodeMailboxName(target) + QLatin1Char('/') + selected->text(0);
            FEngine->Run([&](TGmailStorageImpl& engine) { engine.RenameFolder(from, to); });
        }
        QTreeWidgetItem* moved = nullptr;
        {
            // The new node is selected next; the removed one's passing selection lists nothing.
            const QSignalBlocker quiet(trvFolders);
            moved = FFolderTree->CopyNodeTree(target, selected, true);
        }
        target->setExpanded(true);
        SelectAndList(moved);
    }
}

void TForm6::WMDropFiles(const QStringList& paths, QTreeWidgetItem* node) {
    raise();
    activateWindow();
    if (paths.isEmpty())
        return;
    // Refused before the first file goes, rather than failing midway through the batch.
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            throw std::runtime_error(tr("\"%1\" is a folder. Only files can be uploaded: "
                                        "drop the files inside it instead.")
                                         .arg(QDir::toNativeSeparators(path))
                                         .toStdString());
    }
    if (node)
        UploadToFolderNode(node, paths);
    else
        UploadToSelectedFolder(paths);
}

// The window takes local files dropped anywhere on it from outside.
bool TForm6::TakeDesktopDrag(QDropEvent* event) const {
    if (FEngine->IsBusy() || IsOwnDragSource(event->source()) || DroppedPaths(event->mimeData()).isEmpty())
        return false;
    // The desktop keeps its files: the drop is a copy.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TForm6::dragEnterEvent(QDragEnterEvent* event) {
    TakeDesktopDrag(event);
}

void TForm6::dragMoveEvent(QDragMoveEvent* event) {
    TakeDesktopDrag(event);
}

void TForm6::dropEvent(QDropEvent* event) {
    if (!TakeDesktopDrag(event))
        return;
    const QStringList paths = DroppedPaths(event->mimeData());
    Run([this, paths] { WMDropFiles(paths); });
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trvFolders->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Every drag from inside the window; local files from outside.
            auto* over = static_cast<QDragMoveEvent*>(event);
            bool taken = true;
            if (!IsOwnDragSource(over->source())) {
                taken = TakeDesktopDrag(over);
                if (!taken)
                    over->ignore();
            } else {
                over->setDropAction(Qt::CopyAction);
                over->accept();
            }
            FFolderTree->MarkDropTarget(taken ? trvFolders->itemAt(over->position().toPoint()) : nullptr);
            return true;
        }
        case QEvent::DragLeave:
            FFolderTree->MarkDropTarget(nullptr);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QObject* source = drop->source();
            const QPoint at = drop->position().toPoint();
            FFolderTree->MarkDropTarget(nullptr);
            if (IsOwnDragSource(source)) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                if (!FEngine->IsBusy())
                    Run([this, source, at] { trvFoldersDragDrop(source, at); });
            } else if (TakeDesktopDrag(drop)) {
                const QStringList paths = DroppedPaths(drop->mimeData());
                QTreeWidgetItem* node = trvFolders->itemAt(at);
                Run([this, paths, node] { WMDropFiles(paths, node); });
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            break;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == trvFolders && key == Qt::Key_F2) {
            FCommands->actRenameFolder->trigger();
            return true;
        }
        if ((watched == lstFiles || watched == lstFilesIcons) && key == Qt::Key_Delete) {
            FCommands->actDeleteFile->trigger();
            return true;
        }
        if ((watched == lstFiles || watched == lstFilesIcons) &&
            (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            FCommands->actOpenFile->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
