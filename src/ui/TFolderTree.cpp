#include "TFolderTree.h"

#include "TImageLists.h"
#include "UGMailStorage.h"

#include <QTreeWidget>

namespace {

// The node's image, and its selected image where the tree draws a selected node.
void SetImages(QTreeWidgetItem* node, int image, int selectedImage) {
    const QIcon normal = TImageLists::Folder(image), selected = TImageLists::Folder(selectedImage);
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(normal.pixmap(size), QIcon::Normal);
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    }
    node->setIcon(0, icon);
}

} // namespace

TFolderTree::TFolderTree(QTreeWidget* trvFolders) : FTree(trvFolders) {
    FTree->setColumnCount(1);
    FTree->setHeaderHidden(true);
    FTree->setIndentation(19);
    FTree->setRootIsDecorated(false);
    FTree->setIconSize(QSize(16, 16));
    FRoot = new QTreeWidgetItem(FTree, {QLatin1String(RootCaption)});
    SetImages(FRoot, TImageLists::Root, TImageLists::Root);
}

QTreeWidgetItem* TFolderTree::Selected() const {
    return FTree->currentItem();
}

void TFolderTree::ClearFolders() {
    qDeleteAll(FRoot->takeChildren());
}

void TFolderTree::AddFolders(const QStringList& mailboxes) {
    for (const QString& name : mailboxes) {
        if (name.toUpper() != QLatin1String(TGmailStorageImpl::RootMailbox))
            AddFolderPath(FRoot, name);
    }
    FRoot->setExpanded(true);
}

QTreeWidgetItem* TFolderTree::AddFolderPath(QTreeWidgetItem* parent, const QString& name) {
    QString rest = name;
    QTreeWidgetItem* node = parent;
    for (;;) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString segment = slash < 0 ? rest : rest.left(slash);
        if (segment == QLatin1String(TGmailStorageImpl::RootMailbox)) {
            node = FRoot;
        } else {
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; i < node->childCount() && !found; ++i) {
                if (node->child(i)->text(0) == segment)
                    found = node->child(i);
            }
            node = found ? found : AddFolderNode(node, segment);
        }
        if (slash < 0)
            return node;
        rest = rest.mid(slash + 1);
    }
}

QTreeWidgetItem* TFolderTree::AddFolderNode(QTreeWidgetItem* parent, const QString& caption) {
    auto* node = new QTreeWidgetItem(parent, {caption});
    SetImages(node, TImageLists::FolderNode, TImageLists::SelectedFolder);
    return node;
}

QString TFolderTree::NodeMailboxName(const QTreeWidgetItem* node) const {
    if (!node || node == FRoot)
        return QLatin1String(TGmailStorageImpl::RootMailbox);
    QStringList captions;
    for (; node && node != FRoot; node = node->parent())
        captions.prepend(node->text(0));
    return QLatin1String(TGmailStorageImpl::RootMailbox) + QLatin1Char('/') + captions.join(QLatin1Char('/'));
}
