#pragma once

#include "storage/TFileInfo.h"

#include <QByteArray>

// The chunk messages of one file stored as several, as a listing found them.
struct TChunkSet {
    QByteArray Id;
    int Count = 0;
    qint64 WholeSize = 0;
    QByteArray Sha256;   // from the last chunk; empty while it is missing
    TFileInfos Chunks;   // Count entries in chunk order; null where a chunk is missing
    int Missing() const; // chunks not found
    bool Complete() const { return Missing() == 0; }
    // Every chunk that was found, for deleting or moving the set.
    TFileInfos Present() const;
};

// " (incomplete: 2 of 5 chunks missing)" for a set that lacks chunks; empty for every other entry.
QString IncompleteNote(const TFileInfo& file);

// Replaces the chunk messages of a listing by one entry per set, placed where its first found
// chunk was: FileName and Size of the whole file, Chunks set, Uid and numbers of its first found
// chunk. A message whose chunk field does not agree with its name and size is left as a plain
// file, as an older reader lists it.
TFileInfos GroupChunkSets(const TFileInfos& files);
