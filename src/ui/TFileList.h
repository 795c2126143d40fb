#pragma once

#include "storage/TFileInfo.h"
#include "ui/TFileIcons.h"

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>

class QListView;
class QStackedWidget;
class QTreeWidget;

// The file list's entries: one per stored file of a listing, in the listing's order; the
// entries own their TFileInfo. Two views show them, the details (name and size columns) and the
// large icons, over one model and one selection, so switching keeps entries and selection. The
// details (name, size, type, modified) sort by the column whose header was clicked, else keep the
// listing's order.
class TFileList {
public:
    TFileList(QStackedWidget* views, QTreeWidget* lstFiles, QListView* lstFilesIcons);

    QTreeWidget* Widget() const { return FList; }
    QListView* IconsWidget() const { return FIcons; }
    // The view now shown.
    QWidget* Shown() const;

    void ShowDetails();
    void ShowIcons();
    bool IconsShown() const;
    // The sort to remember: "size descending"; empty while the listing's order is kept.
    QString SortState() const;
    // Sorts as a remembered state says; anything else keeps the listing's order.
    void RestoreSortState(const QString& state);

    void ClearFileList();
    // Adds an entry per file, with icons of its own, and selects the first shown.
    void AddFiles(const TFileInfos& files);
    // The first unselected entry below the first selected one, to select once the selected ones
    // are gone; null when there is none.
    std::shared_ptr<TFileInfo> NextAfterSelection() const;
    // Selects the entry of the same stored file, else the last one.
    void SelectLike(const std::shared_ptr<TFileInfo>& file);
    // When the file was stored: its message's Date; invalid when it has none.
    static QDateTime Modified(const TFileInfo& file);
    int Count() const;
    int SelectedCount() const;
    // The TFileInfo of every selected entry, in list order.
    TFileInfos SelectedFileInfos() const;

    // imlFilesSmall and imlFilesLarge: an entry's image has the same position in both.
    const QList<QPixmap>& SmallImages() const { return imlFilesSmall; }
    const QList<QPixmap>& LargeImages() const { return imlFilesLarge; }
    int ImageIndex(int entry) const;

    // A size as the desktop shows sizes ("12 bytes", "1.5 KiB", "200.0 MiB", in the user's
    // numbers); empty when unknown. The exact count is the column's tooltip.
    static QString SizeText(qint64 size);
    static QString ExactSizeText(qint64 size);

private:
    QStackedWidget* FViews;
    QTreeWidget* FList;
    QListView* FIcons;
    TFileInfos FEntries;
    TFileIcons FFileIcons;
    QList<QPixmap> imlFilesSmall;
    QList<QPixmap> imlFilesLarge;
};
