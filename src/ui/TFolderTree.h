#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The folder tree's nodes: the root node stands for the root mailbox, every other node for one
// segment of a folder's mailbox name. Nodes carry no data; a node's mailbox name follows from
// its captions and those of its ancestors.
class TFolderTree {
public:
    static constexpr char RootCaption[] = "Stowbox";

    explicit TFolderTree(QTreeWidget* trvFolders);

    QTreeWidget* Widget() const { return FTree; }
    QTreeWidgetItem* RootNode() const { return FRoot; }
    QTreeWidgetItem* Selected() const;

    // Removes every node below the root node.
    void ClearFolders();
    // Adds the mailboxes of a folder listing below the root, in the listing's order.
    void AddFolders(const QStringList& mailboxes);
    // Adds the segments of a mailbox name below parent as nested nodes, reusing existing ones.
    QTreeWidgetItem* AddFolderPath(QTreeWidgetItem* parent, const QString& name);
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, const QString& caption);
    // The node a mailbox name stands for, or nullptr when the tree has none.
    QTreeWidgetItem* FindFolder(const QString& mailbox) const;
    // Copies source with everything below it as the last child of target; returns the copy.
    QTreeWidgetItem* CopyNodeTree(QTreeWidgetItem* target, QTreeWidgetItem* source, bool removeSource);
    // Whether node is ancestor itself or lies anywhere below it.
    static bool IsWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor);

    QString NodeMailboxName(const QTreeWidgetItem* node) const;

    // Marks the node a drag would drop on (none: no mark), so the user sees where it goes.
    void MarkDropTarget(QTreeWidgetItem* node);
    QTreeWidgetItem* DropTarget() const;

private:
    QTreeWidget* FTree;
    QTreeWidgetItem* FRoot;
};
