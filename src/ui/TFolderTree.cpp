/*
 * Translates slash-separated mailbox names into nested tree nodes and back. Listings come in
 * through AddFolders, which has AddFolderPath find or create one node per segment; NodeMailboxName
 * walks the other way, from a node up to the root, and FindFolder searches by comparing the names
 * it yields. Beyond the pointers to the tree and its root node, all state sits in the items:
 * captions make up the names, and the drop mark is item data on the marked node.
 */
#include "ui/TFolderTree.h"

#include "storage/UGMailStorage.h"
#include "ui/TImageLists.h"

#include <QPalette>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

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
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // F2 is the Rename Folder command's, which knows the root is not renamed.
    FTree->setEditTriggers(QAbstractItemView::SelectedClicked);
    FTree->setDragEnabled(true);
    FTree->setDragDropMode(QAbstractItemView::DragDrop);
    // A drop accepted as a move would let the view delete the dragged nodes itself.
    FTree->setDefaultDropAction(Qt::CopyAction);
    FRoot = new QTreeWidgetItem(FTree, {QLatin1String(RootCaption)});
    // Renaming the root mailbox into a mailbox below itself can only fail or scatter the folders.
    FRoot->setFlags(FRoot->flags() & ~Qt::ItemIsEditable);
    SetImages(FRoot, TImageLists::Root, TImageLists::Root);
}

// This is the tree's current item, which is null when there is none.
QTreeWidgetItem* TFolderTree::Selected() const {
    return FTree->currentItem();
}

void TFolderTree::ClearFolders() {
    // takeChildren detaches the nodes without deleting them, so they are deleted here; pointers to
    // them held elsewhere become invalid.
    qDeleteAll(FRoot->takeChildren());
}

void TFolderTree::AddFolders(const QStringList& mailboxes) {
    for (const QString& name : mailboxes) {
        // The root mailbox already has its node. Upper-casing the listed name lets it match in
        // whatever case it arrives, which relies on the constant being upper case itself.
        if (name.toUpper() != QLatin1String(TGmailStorageImpl::RootMailbox))
            AddFolderPath(FRoot, name);
    }
    FRoot->setExpanded(true);
}

// Consumes the name one segment at a time. For "work/2024" below the root, the first round finds
// or adds "work" and leaves "2024"; the second finds no slash, takes all of the rest and returns
// that node. Captions are compared case-sensitively.
QTreeWidgetItem* TFolderTree::AddFolderPath(QTreeWidgetItem* parent, const QString& name) {
    QString rest = name;
    QTreeWidgetItem* node = parent;
    for (;;) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString segment = slash < 0 ? rest : rest.left(slash);
        // A full name begins with the root mailbox, so it continues from the root node whatever
        // parent was passed; a relative name stays below parent.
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
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    SetImages(node, TImageLists::FolderNode, TImageLists::SelectedFolder);
    return node;
}

// Returns null for a name that is neither the root mailbox nor below it.
QTreeWidgetItem* TFolderTree::FindFolder(const QString& mailbox) const {
    const QString root = QLatin1String(TGmailStorageImpl::RootMailbox);
    if (mailbox == root)
        return FRoot;
    if (!mailbox.startsWith(root + QLatin1Char('/')))
        return nullptr;
    // Captions may hold "/" themselves, so compare whole names rather than walk segments.
    QList<QTreeWidgetItem*> pending{FRoot};
    // Searches level by level, entering only nodes whose name is a prefix of the one sought. For
    // "work/2024" below the root, a single node captioned "work/2024" matches at once, while a
    // node "work" is queued and its children are tried next.
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeFirst();
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            const QString name = NodeMailboxName(child);
            if (name == mailbox)
                return child;
            // The added slash keeps "work" from being searched for a folder called "workshop".
            if (mailbox.startsWith(name + QLatin1Char('/')))
                pending << child;
        }
    }
    return nullptr;
}

// The target must not lie within source: the new copy would then be among the children being
// copied, and removing source would delete it too. IsWithin can tell beforehand.
QTreeWidgetItem* TFolderTree::CopyNodeTree(QTreeWidgetItem* target, QTreeWidgetItem* source,
                                           bool removeSource) {
    auto* copy = new QTreeWidgetItem(target, {source->text(0)});
    copy->setFlags(source->flags());
    copy->setIcon(0, source->icon(0));
    const int children = source->childCount();
    for (int i = 0; i < children; ++i)
        CopyNodeTree(copy, source->child(i), false);
    // Expansion is kept by the view, not in the item's data, so it has to be carried over
    // separately.
    copy->setExpanded(source->isExpanded());
    // Deleting the top node deletes everything below it. The recursive calls pass false, because
    // removing children during the loop would shift the indexes it uses.
    if (removeSource)
        delete source;
    return copy;
}

// Climbs from node to the top; a null node is within nothing.
bool TFolderTree::IsWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
    for (; node; node = node->parent()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// Null counts as the root. Captions are collected from the bottom up and prepended, so "2024"
// inside "work" gives the root mailbox followed by "/work/2024".
QString TFolderTree::NodeMailboxName(const QTreeWidgetItem* node) const {
    if (!node || node == FRoot)
        return QLatin1String(TGmailStorageImpl::RootMailbox);
    QStringList captions;
    for (; node && node != FRoot; node = node->parent())
        captions.prepend(node->text(0));
    return QLatin1String(TGmailStorageImpl::RootMailbox) + QLatin1Char('/') + captions.join(QLatin1Char('/'));
}

namespace {

// Set on the marked node only, beside its background.
constexpr int DropTargetRole = Qt::UserRole + 1;

} // namespace

void TFolderTree::MarkDropTarget(QTreeWidgetItem* node) {
    if (node == DropTarget())
        return;
    // The old mark is looked up in the tree rather than remembered, so a marked node may be
    // deleted without leaving a stale pointer. Empty variants give the node back its default
    // colours.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        if ((*it)->data(0, DropTargetRole).toBool()) {
            (*it)->setData(0, DropTargetRole, QVariant());
            (*it)->setData(0, Qt::BackgroundRole, QVariant());
            (*it)->setData(0, Qt::ForegroundRole, QVariant());
        }
    }
    if (!node)
        return;
    const QPalette palette = FTree->palette();
    node->setData(0, DropTargetRole, true);
    node->setData(0, Qt::BackgroundRole, palette.brush(QPalette::Highlight));
    node->setData(0, Qt::ForegroundRole, palette.brush(QPalette::HighlightedText));
}

QTreeWidgetItem* TFolderTree::DropTarget() const {
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        if ((*it)->data(0, DropTargetRole).toBool())
            return *it;
    }
    return nullptr;
}
