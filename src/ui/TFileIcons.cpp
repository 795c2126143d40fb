#include "ui/TFileIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

const TFileIcons::TIcons& TFileIcons::ForFileName(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    if (const auto known = FByExtension.constFind(extension); known != FByExtension.cend())
        return *known;

    const QString probe = extension.isEmpty() ? QStringLiteral("file") : QStringLiteral("file.") + extension;
    const QMimeType type = FMimes.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);

    TIcons icons{icon.pixmap(16, 16), icon.pixmap(32, 32), QIcon()};
    icons.Both.addPixmap(icons.Small);
    icons.Both.addPixmap(icons.Large);
    return *FByExtension.insert(extension, icons);
}
