/*
 * Supplies the program's icons and logo. An icon request picks the desktop theme's icon if one of
 * the given names exists, and otherwise runs a drawing function at several sizes. Those functions
 * all work in 16-unit coordinates and leave the scaling to Render, so shapes such as the folder,
 * disc and cross can be combined into other icons. The logo bypasses this and is painted directly
 * in its own 48-pixel coordinates.
 */
#include "ui/TImageLists.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace {

// Draws on a 16 × 16 grid; the pixmap may be larger.
using TDrawing = std::function<void(QPainter&)>;

QPixmap Render(const TDrawing& draw, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 24 the factor is 1.5, so 16 units fill the pixmap and a 0.8 pen becomes 1.2 pixels
    // wide.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    return pixmap;
}

// Each size is drawn separately, which keeps edges sharper than enlarging one pixmap.
QIcon Drawn(const TDrawing& draw) {
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(Render(draw, size));
    return icon;
}

// The theme's icon when it has one of the names, else the drawing.
QIcon Themed(std::initializer_list<const char*> names, const TDrawing& draw) {
    // Names are tried in order of preference, and the first one the theme has wins.
    for (const char* name : names) {
        if (QIcon::hasThemeIcon(QLatin1String(name)))
            return QIcon::fromTheme(QLatin1String(name));
    }
    return Drawn(draw);
}

// Paints the back with its tab first, then the front over it. The offset is undone by restore(),
// so several folders can be placed in one icon independently.
void Folder(QPainter& p, qreal x = 0, qreal y = 0, bool open = false) {
    p.save();
    p.translate(x, y);
    p.setPen(QPen(QColor(0x9a, 0x6d, 0x00), 0.8));
    p.setBrush(QColor(0xe8, 0xb4, 0x1c));
    QPainterPath back;
    back.moveTo(1, 3);
    back.lineTo(6, 3);
    back.lineTo(7.5, 4.5);
    back.lineTo(15, 4.5);
    back.lineTo(15, 14);
    back.lineTo(1, 14);
    back.closeSubpath();
    p.drawPath(back);
    QLinearGradient front(0, 6, 0, 14);
    front.setColorAt(0, QColor(0xff, 0xe0, 0x6a));
    front.setColorAt(1, QColor(0xf5, 0xc2, 0x2b));
    p.setBrush(front);
    if (open) {
        // The open front is a slanted flap: its top edge is shifted two units to the right of its
        // bottom edge.
        const QPointF flap[] = {{3, 7}, {16, 7}, {14, 14}, {1, 14}};
        p.drawPolygon(flap, 4);
    } else {
        p.drawRect(QRectF(1, 6, 14, 8));
    }
    p.restore();
}

// Leaves the painter with no pen and a white brush, which callers rely on to draw their symbol on
// the disc.
void Disc(QPainter& p) {
    QRadialGradient fill(QPointF(6, 5), 10);
    fill.setColorAt(0, QColor(0x7c, 0xb8, 0xff));
    fill.setColorAt(1, QColor(0x10, 0x4e, 0xb8));
    p.setPen(QPen(QColor(0x0b, 0x36, 0x80), 0.8));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

void Arrow(QPainter& p, bool down) {
    Disc(p);
    const qreal tip = down ? 12.5 : 3.5, base = down ? 8 : 8;
    const QPointF head[] = {{4, base}, {12, base}, {8, tip}};
    p.drawPolygon(head, 3);
    // The shaft overlaps the head by 0.1 so that no seam shows: pointing down it ends at 3.5 + 4.6
    // = 8.1, past the head's base at 8.
    p.drawRect(down ? QRectF(6.5, 3.5, 3, 4.6) : QRectF(6.5, 7.9, 3, 4.6));
}

void Cross(QPainter& p, qreal x, qreal y, qreal size) {
    p.save();
    p.translate(x, y);
    p.scale(size / 16.0, size / 16.0);
    // Two passes: the wide dark strokes go first, and the narrower bright ones leave a rim of (4.6
    // - 3.0) / 2 = 0.8 on each side.
    for (const auto& [color, width] :
         {std::pair{QColor(0x80, 0x00, 0x00), 4.6}, {QColor(0xe0, 0x20, 0x20), 3.0}}) {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
    p.restore();
}

void Globe(QPainter& p) {
    QRadialGradient sea(QPointF(6, 5), 10);
    sea.setColorAt(0, QColor(0x8f, 0xd0, 0xff));
    sea.setColorAt(1, QColor(0x1a, 0x6a, 0xc8));
    p.setPen(QPen(QColor(0x0d, 0x40, 0x80), 0.8));
    p.setBrush(sea);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0xa0, 0x3c));
    p.drawEllipse(QRectF(3.5, 3.5, 5, 4));
    p.drawEllipse(QRectF(8, 8, 4.5, 5));
    // The grid lines are partly transparent, so sea and land show through.
    p.setPen(QPen(QColor(255, 255, 255, 150), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1, 6, 14));
    p.drawLine(QPointF(1, 8), QPointF(15, 8));
}

} // namespace

QIcon TImageLists::Folder(int index) {
    switch (index) {
    case Root:
        return Themed({"network-workgroup", "applications-internet"}, Globe);
    case FolderNode:
        // The leading :: is required, since a plain Folder here would mean this method and not the
        // drawing function.
        return Themed({"folder"}, [](QPainter& p) { ::Folder(p); });
    case SelectedFolder:
        return Themed({"folder-open"}, [](QPainter& p) { ::Folder(p, 0, 0, true); });
    }
    // An index without a case gives a null icon.
    return QIcon();
}

QIcon TImageLists::Action(int index) {
    switch (index) {
    case RedCross:
        return Themed({"edit-delete"}, [](QPainter& p) { Cross(p, 0, 0, 16); });
    case DiscArrowDown:
        return Themed({"go-down"}, [](QPainter& p) { Arrow(p, true); });
    case DiscArrowUp:
        return Themed({"go-up"}, [](QPainter& p) { Arrow(p, false); });
    case StackedFolders:
        return Themed({"folder-new"}, [](QPainter& p) {
            // The rear folder is drawn first. Shifted by 3 and 4 units, the pair reaches 18 units
            // across and down; times 0.85 that is 15.3, which fits the 16-unit grid.
            p.scale(0.85, 0.85);
            ::Folder(p, 3, 0);
            ::Folder(p, 0, 4);
        });
    case DiscPlay:
        return Themed({"media-playback-start"}, [](QPainter& p) {
            Disc(p);
            const QPointF play[] = {{6, 4.5}, {12, 8}, {6, 11.5}};
            p.drawPolygon(play, 3);
        });
    case FolderCross:
        return Themed({"folder-delete"}, [](QPainter& p) {
            ::Folder(p, -1, -1);
            // Drawn last to lie on top; starting at 7 with size 9, its square ends exactly at the
            // icon's corner, 16.
            Cross(p, 7, 7, 9);
        });
    case FolderCursor:
        return Themed({"folder-edit", "edit-rename"}, [](QPainter& p) {
            ::Folder(p, -1, -1);
            // A text cursor: one stem with a short bar at each end, reaching below the folder.
            p.setPen(QPen(Qt::black, 1.2));
            p.drawLine(QPointF(12, 6), QPointF(12, 15));
            p.drawLine(QPointF(10, 6), QPointF(14, 6));
            p.drawLine(QPointF(10, 15), QPointF(14, 15));
        });
    }
    return QIcon();
}

QPixmap TImageLists::Logo() {
    QPixmap logo(48, 48);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    // A storage box with a sealed envelope: files kept, encrypted, in a mailbox.
    QLinearGradient box(0, 4, 0, 46);
    box.setColorAt(0, QColor(0x3b, 0x82, 0xd6));
    box.setColorAt(1, QColor(0x14, 0x4c, 0x96));
    p.setPen(QPen(QColor(0x0b, 0x30, 0x66), 1.5));
    p.setBrush(box);
    p.drawRoundedRect(QRectF(3, 5, 42, 38), 7, 7);
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xb8), 1.2));
    p.setBrush(Qt::white);
    const QRectF envelope(9, 14, 30, 20);
    p.drawRect(envelope);
    // The flap is a V from both top corners to the middle, x = 9 + 30 / 2 = 24. It stays an open
    // line because the envelope's border already forms the top edge.
    const QPointF flap[] = {envelope.topLeft(), {24, 26}, envelope.topRight()};
    p.drawPolyline(flap, 3);
    // The seal: a small padlock.
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1.8));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. Its ends,
    // at y = 25 + 9 / 2 = 29.5, are covered by the lock's body, which starts at 29 and must
    // therefore be drawn afterwards.
    p.drawArc(QRectF(31, 25, 8, 9), 0, 180 * 16);
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1));
    p.setBrush(QColor(0xf2, 0xb8, 0x20));
    p.drawRoundedRect(QRectF(29, 29, 12, 10), 2, 2);
    return logo;
}
