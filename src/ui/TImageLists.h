#pragma once

#include <QIcon>
#include <QPixmap>

// The window's images: the desktop theme's icon where the theme has one, else a drawn one, so a
// machine without an icon theme still shows every image.
class TImageLists {
public:
    // imgFolders
    enum TFolderImage { Root = 0, FolderNode = 1, SelectedFolder = 2 };
    // imlActions
    enum TActionImage {
        RedCross = 0,
        DiscArrowDown = 1,
        DiscArrowUp = 2,
        StackedFolders = 3,
        DiscPlay = 4,
        FolderCross = 5,
        FolderCursor = 6
    };

    static QIcon Folder(int index);
    static QIcon Action(int index);
    // The product logo, 48 × 48.
    static QPixmap Logo();
};
