#include "ui/TFileList.h"
#include "storage/mime/VisibleText.h"

#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {
constexpr int EntryRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
} // namespace

TFileList::TFileList(QStackedWidget* views, QTreeWidget* lstFiles, QListView* lstFilesIcons)
    : FViews(views), FList(lstFiles), FIcons(lstFilesIcons) {
    FList->setColumnCount(2);
    FList->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size")});
    FList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setIconSize(QSize(16, 16));
    FList->header()->setStretchLastSection(false);
    FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    FList->header()->resizeSection(1, 100);

    FIcons->setViewMode(QListView::IconMode);
    FIcons->setModel(FList->model());
    FIcons->setSelectionModel(FList->selectionModel());
    FIcons->setIconSize(QSize(32, 32));
    FIcons->setGridSize(QSize(112, 64));
    FIcons->setWordWrap(true);
    FIcons->setTextElideMode(Qt::ElideMiddle);
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setMovement(QListView::Static);
    // Thousands of entries lay out a batch at a time, so the window stays responsive.
    FIcons->setLayoutMode(QListView::Batched);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(FList), static_cast<QAbstractItemView*>(FIcons)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Whole rows in both views, so a selection made in one reads the same in the other.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        // Entries leave a folder only through the server; a move would let the view drop them.
        view->setDefaultDropAction(Qt::CopyAction);
    }
    FViews->setCurrentWidget(FList);
}

QWidget* TFileList::Shown() const {
    return FViews->currentWidget();
}

void TFileList::ShowDetails() {
    const bool focused = FIcons->hasFocus();
    FViews->setCurrentWidget(FList);
    if (focused)
        FList->setFocus();
}

void TFileList::ShowIcons() {
    const bool focused = FList->hasFocus();
    FViews->setCurrentWidget(FIcons);
    if (focused)
        FIcons->setFocus();
}

bool TFileList::IconsShown() const {
    return FViews->currentWidget() == FIcons;
}

void TFileList::ClearFileList() {
    FList->clear();
    FEntries.clear();
    imlFilesSmall.clear();
    imlFilesLarge.clear();
}

void TFileList::AddFiles(const TFileInfos& files) {
    QList<QTreeWidgetItem*> entries;
    entries.reserve(files.size());
    for (const auto& file : files) {
        const TFileIcons::TIcons& icons = FFileIcons.ForFileName(file->FileName);
        auto* entry = new QTreeWidgetItem({VisibleText(file->FileName), SizeText(file->Size)});
        entry->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        entry->setIcon(0, icons.Both);
        entry->setData(0, EntryRole, int(FEntries.size()));
        entry->setData(0, ImageRole, int(imlFilesSmall.size()));
        imlFilesSmall.append(icons.Small);
        imlFilesLarge.append(icons.Large);
        FEntries.append(file);
        entries.append(entry);
    }
    // One insertion: the views lay out once, not once per entry.
    FList->addTopLevelItems(entries);
    if (!entries.isEmpty())
        FList->setCurrentItem(entries.first());
}

int TFileList::Count() const {
    return FList->topLevelItemCount();
}

int TFileList::SelectedCount() const {
    return int(FList->selectedItems().size());
}

TFileInfos TFileList::SelectedFileInfos() const {
    TFileInfos selected;
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = FList->topLevelItem(i);
        if (entry->isSelected())
            selected.append(FEntries.at(entry->data(0, EntryRole).toInt()));
    }
    return selected;
}

int TFileList::ImageIndex(int entry) const {
    return FList->topLevelItem(entry)->data(0, ImageRole).toInt();
}

QString TFileList::SizeText(qint64 size) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(size) / 1024.0, 'f', 2) + QStringLiteral(" KB");
}
