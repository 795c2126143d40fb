#pragma once

#include "storage/TFileInfo.h"

#include <QByteArray>

// The chunk messages of one file stored as several, as a listing found them.
struct TChunkSet {
    QByteArray Id;
    int Count = 0;
    qint64 WholeSize = 0;
    QByteArray Sha256; // from the last chunk; empty while it is missing
    // The chunks found, in chunk order: all Count of them once the set is complete. Anyone who can
    // mail the account can claim any count, so nothing is kept for the chunks that were not found.
    TFileInfos Chunks;
    int Missing() const { return Count - int(Chunks.size()); }
    bool Complete() const { return Missing() == 0; }
    // Every chunk that was found, for deleting or moving the set.
    const TFileInfos& Present() const { return Chunks; }
};

// " (incomplete: 2 of 5 chunks missing)" for a set that lacks chunks; empty for every other entry.
QString IncompleteNote(const TFileInfo& file);

// Replaces the chunk messages of a listing by one entry per set, placed where its first found
// chunk was: FileName and Size of the whole file, Chunks set, Uid and numbers of its first found
// chunk. A message whose chunk field does not agree with its name and size is left as a plain
// file, as an older reader lists it.
TFileInfos GroupChunkSets(const TFileInfos& files);
