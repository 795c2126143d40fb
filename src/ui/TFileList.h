#pragma once

#include "TFileInfo.h"

#include <QString>

class QTreeWidget;

// The file list's entries: one per stored file of a listing, in the listing's order; the
// entries own their TFileInfo.
class TFileList {
public:
    explicit TFileList(QTreeWidget* lstFiles);

    QTreeWidget* Widget() const { return FList; }

    void ClearFileList();
    // Adds an entry per file and selects the first.
    void AddFiles(const TFileInfos& files);
    int Count() const;
    int SelectedCount() const;
    // The TFileInfo of every selected entry, in list order.
    TFileInfos SelectedFileInfos() const;

    // A size in kilobytes with two decimals, the user's decimal separator and " KB".
    static QString SizeText(qint64 size);

private:
    QTreeWidget* FList;
    TFileInfos FEntries;
};
