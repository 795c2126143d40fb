/*
 * Recolours the selection of a given set of views whenever the application's focus moves. Every
 * pass derives the colours afresh from the application palette, so a muted view is never muted a
 * second time.
 */
#include "ui/TFocusedPane.h"

#include <QAbstractItemView>
#include <QApplication>

TFocusedPane::TFocusedPane(QList<QAbstractItemView*> panes, QObject* parent)
    : QObject(parent), FPanes(std::move(panes)) {
    connect(qApp, &QApplication::focusChanged, this, [this] { Mark(); });
    // No focus change has been signalled yet, so the first colouring is done by hand.
    Mark();
}

QPalette TFocusedPane::Muted(const QPalette& palette) {
    QPalette muted = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor highlight = palette.color(group, QPalette::Highlight);
        const QColor base = palette.color(group, QPalette::Base);
        // Halfway to the background: still a selection, no longer the place of the keys.
        muted.setColor(group, QPalette::Highlight,
                       QColor((highlight.red() + base.red()) / 2, (highlight.green() + base.green()) / 2,
                              (highlight.blue() + base.blue()) / 2));
        // The muted highlight lies close to the background, so ordinary text colour stays readable
        // on it.
        muted.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    }
    return muted;
}

void TFocusedPane::Mark() {
    const QPalette standard = QApplication::palette();
    for (QAbstractItemView* pane : FPanes) {
        const QPalette wanted = pane->hasFocus() ? standard : Muted(standard);
        // Views whose colours already fit are spared a palette change.
        if (pane->palette() != wanted)
            pane->setPalette(wanted);
    }
}
