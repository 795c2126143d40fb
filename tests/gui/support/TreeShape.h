#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

// The nodes below node as "caption(child child(grandchild)) caption", in the tree's order.
inline QString TreeShape(const QTreeWidgetItem* node) {
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i) {
        const QTreeWidgetItem* child = node->child(i);
        children << (child->childCount() ? child->text(0) + u'(' + TreeShape(child) + u')' : child->text(0));
    }
    return children.join(u' ');
}
