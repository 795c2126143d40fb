/*
 * Paints the icon and one line of text into a framed, slightly see-through box. All measures are
 * in logical pixels; only the pixmap's buffer is scaled by the pixel ratio.
 */
#include "ui/TSmallDragView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace {

constexpr int IconSize = 16;
constexpr int Padding = 3;
constexpr int WidestText = 220;

} // namespace

QPixmap SmallDragImage(const QIcon& icon, const QString& name, int more, const QFont& font,
                       qreal pixelRatio) {
    const QString text =
        more > 0 ? QCoreApplication::translate("TSmallDragView", "%1 and %2 more").arg(name).arg(more) : name;
    const QFontMetrics metrics(font);
    // Cutting in the middle keeps the end of the text, where the count of further items stands.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, WidestText);
    // A font 19 high gives 19 + 6 = 25, and text 100 wide gives 3 + 16 + 3 + 100 + 3 = 125; at
    // ratio 2 the buffer is 250 × 50.
    const int height = std::max(IconSize, metrics.height()) + 2 * Padding;
    const int width = Padding + IconSize + Padding + metrics.horizontalAdvance(shown) + Padding;
    QPixmap image(QSize(width, height) * pixelRatio);
    image.setDevicePixelRatio(pixelRatio);
    const QPalette palette;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QColor back = palette.color(QPalette::Base);
    back.setAlpha(220);
    painter.setPen(palette.color(QPalette::Mid));
    painter.setBrush(back);
    // The outline is drawn one pixel beyond the rectangle's size, hence the 1 taken off.
    painter.drawRect(QRect(0, 0, width - 1, height - 1));
    icon.paint(&painter, QRect(Padding, (height - IconSize) / 2, IconSize, IconSize));
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(QRect(Padding + IconSize + Padding, 0, width, height), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    return image;
}
