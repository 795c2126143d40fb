#pragma once

#include <QList>
#include <QObject>
#include <QPalette>

class QAbstractItemView;

// Shows which pane the keys go to: the focused one's selection in the desktop's highlight, the
// others' in a muted one, so Up and Del are never pressed into the wrong pane.
class TFocusedPane : public QObject {
public:
    TFocusedPane(QList<QAbstractItemView*> panes, QObject* parent);

    // The muted highlight the panes without the focus show.
    static QPalette Muted(const QPalette& palette);

private:
    void Mark();

    QList<QAbstractItemView*> FPanes;
};
