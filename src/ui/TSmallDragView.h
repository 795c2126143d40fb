#pragma once

#include <QAbstractItemView>
#include <QDrag>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPixmap>
#include <QString>

// The image of a drag from the window: the first item's icon and name ("and 2 more" when there are
// more), small, so the node being aimed at stays in sight.
QPixmap SmallDragImage(const QIcon& icon, const QString& name, int more, const QFont& font, qreal pixelRatio);

// An item view whose drags show SmallDragImage beside the cursor instead of a copy of the rows
// under it.
template <class TView> class TSmallDragView : public TView {
public:
    using TView::TView;

protected:
    void startDrag(Qt::DropActions actions) override {
        const QModelIndexList rows = this->selectionModel()->selectedRows(0);
        if (rows.isEmpty())
            return;
        QMimeData* data = this->model()->mimeData(rows);
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const QModelIndex first = rows.first();
        drag->setPixmap(SmallDragImage(first.data(Qt::DecorationRole).value<QIcon>(),
                                       first.data(Qt::DisplayRole).toString(), int(rows.size() - 1),
                                       this->font(), this->devicePixelRatioF()));
        // Below and right of the cursor's tip.
        drag->setHotSpot(QPoint(-14, -10));
        // Drops inside the window act through the server; the view never removes rows itself.
        drag->exec(actions, Qt::CopyAction);
    }
};
