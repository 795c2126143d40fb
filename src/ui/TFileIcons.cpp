/*
 * Finds the icons and the type name for a file name and keeps them by lower-case extension. A miss
 * tries the theme's specific icon, its generic one and the style's file icon in turn.
 */
#include "ui/TFileIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStyle>

namespace {

QString TypeName(const QMimeType& type, const QString& extension) {
    if (!type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    if (extension.isEmpty())
        return QCoreApplication::translate("TFileIcons", "File");
    // An unknown extension still tells types apart: "xyz" gives "XYZ file".
    return QCoreApplication::translate("TFileIcons", "%1 file").arg(extension.toUpper());
}

} // namespace

const TFileIcons::TIcons& TFileIcons::ForFileName(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    if (const auto known = FByExtension.constFind(extension); known != FByExtension.cend())
        return *known;

    // Only the extension reaches the MIME database: "Report.PDF" is probed as "file.pdf".
    const QString probe = extension.isEmpty() ? QStringLiteral("file") : QStringLiteral("file.") + extension;
    const QMimeType type = FMimes.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);

    TIcons icons{icon.pixmap(16, 16), icon.pixmap(32, 32), QIcon(), TypeName(type, extension)};
    icons.Both.addPixmap(icons.Small);
    icons.Both.addPixmap(icons.Large);
    // The reference points into the hash. Use it before the next call, whose insert may move the
    // entries.
    return *FByExtension.insert(extension, icons);
}
