#include "TFileList.h"

#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>

namespace {
constexpr int EntryRole = Qt::UserRole;
}

TFileList::TFileList(QTreeWidget* lstFiles) : FList(lstFiles) {
    FList->setColumnCount(2);
    FList->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size")});
    FList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->header()->setStretchLastSection(false);
    FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    FList->header()->resizeSection(1, 100);
}

void TFileList::ClearFileList() {
    FList->clear();
    FEntries.clear();
}

void TFileList::AddFiles(const TFileInfos& files) {
    for (const auto& file : files) {
        auto* entry = new QTreeWidgetItem(FList, {file->FileName, SizeText(file->Size)});
        entry->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        entry->setData(0, EntryRole, int(FEntries.size()));
        FEntries.append(file);
    }
    if (FList->topLevelItemCount() > 0) {
        FList->setCurrentItem(FList->topLevelItem(0));
        FList->topLevelItem(0)->setSelected(true);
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
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = FList->topLevelItem(i);
        if (entry->isSelected())
            selected.append(FEntries.at(entry->data(0, EntryRole).toInt()));
    }
    return selected;
}

QString TFileList::SizeText(qint64 size) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(size) / 1024.0, 'f', 2) + QStringLiteral(" KB");
}
