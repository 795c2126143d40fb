#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

// The desktop theme's icon and name for a file type, looked up by the name's extension only: no
// file is touched. Types without a theme icon get the style's generic file icon.
class TFileIcons {
public:
    struct TIcons {
        QPixmap Small; // 16 × 16
        QPixmap Large; // 32 × 32
        QIcon Both;    // the two above, for views that pick their size
        QString Type;  // "PDF document", in the user's language where the desktop has it
    };

    const TIcons& ForFileName(const QString& name);

private:
    QMimeDatabase FMimes;
    // Listings repeat a handful of extensions thousands of times.
    QHash<QString, TIcons> FByExtension;
};
