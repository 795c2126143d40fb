/*
 * Shows a folder's files as a detail table and as an icon grid over one shared model and
 * selection, so the two need no syncing. AddFiles makes one tree item per file and appends the
 * file and its pixmaps to lists; the item stores their positions, by which the selection queries
 * find the file again after sorting has moved the rows. AddFiles only appends, so ClearFileList
 * has to come before another folder's files. NextAfterSelection and SelectLike can carry a place
 * in the list across such a refill.
 */
#include "ui/TFileList.h"
#include "storage/TChunkSets.h"
#include "storage/mime/VisibleText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {
// EntryRole and ImageRole hold positions in FEntries and in the pixmap lists. A row number cannot
// stand in for them, because sorting moves the rows and leaves the lists alone.
constexpr int EntryRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int SortRole = Qt::UserRole + 2; // the size in bytes, the date as a QDateTime
constexpr int NameColumn = 0;
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int ModifiedColumn = 3;
constexpr int ColumnCount = 4;
// How a sort is remembered: "size descending"; empty for the server's order.
constexpr const char* ColumnKeys[ColumnCount] = {"name", "size", "type", "modified"};

// Sizes and dates sort by value, names as the user's language orders them.
class TFileEntry : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : NameColumn;
        // Compared as text, "10.0 KiB" would come before "9.0 KiB"; the stored 10240 and 9216
        // bytes compare correctly. A negative, unknown size sorts below an empty file's 0.
        if (column == SizeColumn)
            return data(SizeColumn, SortRole).toLongLong() < other.data(SizeColumn, SortRole).toLongLong();
        if (column == ModifiedColumn)
            return data(ModifiedColumn, SortRole).toDateTime() <
                   other.data(ModifiedColumn, SortRole).toDateTime();
        if (column == TypeColumn) {
            // Equal types fall through to the names, so among PDF files a.pdf comes before b.pdf.
            if (const int order = QString::localeAwareCompare(text(TypeColumn), other.text(TypeColumn)))
                return order < 0;
        }
        return QString::localeAwareCompare(text(NameColumn), other.text(NameColumn)) < 0;
    }
};

} // namespace

QDateTime TFileList::Modified(const TFileInfo& file) {
    // No message gives an invalid date, as does a Date field that cannot be parsed; AddFiles shows
    // either as an empty cell. simplified() below turns line breaks and runs of blanks into single
    // spaces before parsing.
    if (!file.Message)
        return QDateTime();
    // RFC 5322 section 3.6.1: the Date the message was written with, the file's upload time.
    return QDateTime::fromString(QString::fromLatin1(file.Message->rawField("Date")).simplified(),
                                 Qt::RFC2822Date);
}

TFileList::TFileList(QStackedWidget* views, QTreeWidget* lstFiles, QListView* lstFilesIcons)
    : FViews(views), FList(lstFiles), FIcons(lstFilesIcons) {
    FList->setColumnCount(ColumnCount);
    FList->setHeaderLabels({QCoreApplication::translate("TFileList", "File Name"),
                            QCoreApplication::translate("TFileList", "Size"),
                            QCoreApplication::translate("TFileList", "Type"),
                            QCoreApplication::translate("TFileList", "Modified")});
    // Names that differ only at the end (photo-2026-01-01.jpg, photo-2026-01-02.jpg) stay apart.
    FList->setTextElideMode(Qt::ElideMiddle);
    FList->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setIconSize(QSize(16, 16));
    // Off, so that the spare width goes to the name column and the date column keeps its own.
    FList->header()->setStretchLastSection(false);
    FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    FList->header()->resizeSection(1, 80);
    FList->header()->setSectionResizeMode(TypeColumn, QHeaderView::Interactive);
    FList->header()->resizeSection(TypeColumn, 110);
    FList->header()->setSectionResizeMode(ModifiedColumn, QHeaderView::Fixed);
    FList->header()->resizeSection(ModifiedColumn, 125);
    // The server's order until the user clicks a column's header; from then on sorted by it.
    FList->header()->setSectionsClickable(true);
    FList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    FList->header()->setSortIndicatorShown(true);
    // Turning sorting on sorts at once by the header's current indicator. It is done once; after
    // that the view follows the clicks by itself.
    QObject::connect(FList->header(), &QHeaderView::sectionClicked, FList, [list = FList] {
        if (!list->isSortingEnabled())
            list->setSortingEnabled(true);
    });

    FIcons->setViewMode(QListView::IconMode);
    // The model goes first: setModel gives the view a new selection model, which would replace the
    // shared one if the two calls were swapped.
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
    // Read before the switch, since the view being hidden loses the focus. Focus moves on only if
    // the other view had it, so a switch does not take it from elsewhere in the window.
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
    // Items and lists are emptied together: the items' stored positions point into these lists,
    // and numbering starts again at 0.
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
        const QDateTime modified = Modified(*file);
        const QString name = VisibleText(file->FileName) + IncompleteNote(*file);
        auto* entry = new TFileEntry(
            QStringList{name, SizeText(file->Size), VisibleText(icons.Type),
                        modified.isValid() ? QLocale().toString(modified.toLocalTime(), QLocale::ShortFormat)
                                           : QString()});
        // The whole name, wherever the view had to shorten it.
        entry->setToolTip(NameColumn, name);
        entry->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        entry->setToolTip(SizeColumn, ExactSizeText(file->Size));
        // The exact values for operator<; the cell texts are rounded and in the user's format.
        entry->setData(SizeColumn, SortRole, file->Size);
        entry->setData(ModifiedColumn, SortRole, modified);
        entry->setIcon(0, icons.Both);
        // Read before the append below, so it is the position this file is about to get: with 40
        // files listed, the next one stores 40.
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
        FList->setCurrentItem(FList->topLevelItem(0));
}

// Finds the first unselected file below the topmost selected one. With rows A to E and B, C and E
// selected, first is 1, C is passed over and D is returned. Without a selection first stays -1 and
// the second loop does not start; that, or nothing unselected further down, gives null.
std::shared_ptr<TFileInfo> TFileList::NextAfterSelection() const {
    int first = -1;
    for (int i = 0; i < FList->topLevelItemCount() && first < 0; ++i) {
        if (FList->topLevelItem(i)->isSelected())
            first = i;
    }
    for (int i = first + 1; first >= 0 && i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = FList->topLevelItem(i);
        if (!entry->isSelected())
            return FEntries.at(entry->data(0, EntryRole).toInt());
    }
    return nullptr;
}

void TFileList::SelectLike(const std::shared_ptr<TFileInfo>& file) {
    // The last row is the fallback, for a null file as well as for one no longer listed. An empty
    // list leaves chosen null and nothing is selected.
    QTreeWidgetItem* chosen = Count() > 0 ? FList->topLevelItem(Count() - 1) : nullptr;
    for (int i = 0; file && i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = FList->topLevelItem(i);
        const TFileInfo& here = *FEntries.at(entry->data(0, EntryRole).toInt());
        // Compared by content and not by pointer, so a file that was listed again as a new object
        // is still found.
        if (here.Uid == file->Uid && here.PartIndex == file->PartIndex && here.FileName == file->FileName) {
            chosen = entry;
            break;
        }
    }
    if (chosen) {
        FList->setCurrentItem(chosen);
        FList->scrollToItem(chosen);
    }
}

int TFileList::Count() const {
    return FList->topLevelItemCount();
}

int TFileList::SelectedCount() const {
    return int(FList->selectedItems().size());
}

TFileInfos TFileList::SelectedFileInfos() const {
    TFileInfos selected;
    // Walks the rows from the top, so the files come back in the order shown; selectedItems()
    // promises no order.
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = FList->topLevelItem(i);
        if (entry->isSelected())
            selected.append(FEntries.at(entry->data(0, EntryRole).toInt()));
    }
    return selected;
}

int TFileList::ImageIndex(int entry) const {
    // entry is a row as now shown and must exist, since topLevelItem gives null outside the list.
    return FList->topLevelItem(entry)->data(0, ImageRole).toInt();
}

QString TFileList::SortState() const {
    const int column = FList->isSortingEnabled() ? FList->header()->sortIndicatorSection() : -1;
    // Keeps the ColumnKeys lookup in range; -1 stands for a list that is not sorted.
    if (column < 0 || column >= ColumnCount)
        return QString();
    return QString::fromLatin1(ColumnKeys[column]) +
           (FList->header()->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral(" ascending")
                                                                        : QStringLiteral(" descending"));
}

// Reads what SortState wrote: "size descending" splits into two parts and selects column 1,
// descending. Text in another form or with an unknown column changes nothing, and the empty state
// is such a text, as it splits into a single part.
void TFileList::RestoreSortState(const QString& state) {
    const QStringList parts = state.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return;
    const Qt::SortOrder order =
        parts[1] == QLatin1String("descending") ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The line above takes every word but "descending" for ascending, so other words are turned
    // away here.
    if (order == Qt::AscendingOrder && parts[1] != QLatin1String("ascending"))
        return;
    for (int column = 0; column < ColumnCount; ++column) {
        if (parts[0] == QLatin1String(ColumnKeys[column])) {
            // The indicator is set first because enabling the sorting sorts by it immediately.
            FList->header()->setSortIndicator(column, order);
            FList->setSortingEnabled(true);
            return;
        }
    }
}

QString TFileList::SizeText(qint64 size) {
    // A negative size means it is not known: the cell stays empty, and ExactSizeText explains why
    // in the tooltip.
    if (size < 0)
        return QString();
    // One decimal in the user's format: 1536 bytes read "1.5 KiB" in English.
    return QLocale().formattedDataSize(size, 1);
}

QString TFileList::ExactSizeText(qint64 size) {
    if (size < 0)
        return QCoreApplication::translate("TFileList", "The message does not give the size.");
    return QCoreApplication::translate("TFileList", "%1 bytes").arg(QLocale().toString(size));
}
