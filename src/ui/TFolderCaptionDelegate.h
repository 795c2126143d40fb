#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Hands a confirmed caption edit to the window instead of writing it: the node takes the new
// caption only once the server has renamed the folder. The hand-over is queued, so the editor has
// closed before a message box can take its focus (and commit it a second time).
class TFolderCaptionDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using TEdited = std::function<void(const QModelIndex& node, const QString& caption)>;

    TFolderCaptionDelegate(QObject* parent, TEdited edited);

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Captions are folder names from the server: shown with control and bidi characters visible.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

private:
    TEdited FEdited;
};
