/*
 * Passes a finished caption edit to a callback, leaving the model untouched, and filters captions
 * for display.
 */
#include "ui/TFolderCaptionDelegate.h"
#include "storage/mime/VisibleText.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

TFolderCaptionDelegate::TFolderCaptionDelegate(QObject* parent, TEdited edited)
    : QStyledItemDelegate(parent), FEdited(std::move(edited)) {}

void TFolderCaptionDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                          const QModelIndex& index) const {
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    // A persistent index follows its node when rows shift before the queued call runs; a plain one
    // could point elsewhere.
    const QPersistentModelIndex node(index);
    const QString caption = line->text();
    // With the delegate as context object, a call still pending when it is destroyed is dropped.
    QMetaObject::invokeMethod(
        const_cast<TFolderCaptionDelegate*>(this),
        [this, node, caption] {
            // The node may have gone meanwhile (a refresh); then there is nothing to rename.
            if (node.isValid())
                FEdited(node, caption);
        },
        Qt::QueuedConnection);
}

QString TFolderCaptionDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Only strings are filtered; other values keep their usual formatting.
    if (value.typeId() == QMetaType::QString)
        return QStyledItemDelegate::displayText(VisibleText(value.toString()), locale);
    return QStyledItemDelegate::displayText(value, locale);
}
