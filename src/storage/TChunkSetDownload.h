#pragma once

#include "storage/TFileInfo.h"

#include <QString>

class TStorageSession;

// Downloads of files stored as several chunk messages: the chunks stream in order into one
// temporary beside the destination, which takes the destination's name only when every chunk
// arrived and the whole file's digest matches.
class TChunkSetDownload {
public:
    explicit TChunkSetDownload(TStorageSession& session) : FSession(session) {}

    // file: a listed chunk set in the selected folder; cancelled: what a cancel says.
    void Fetch(const TFileInfo& file, const QString& destination, int index, int count,
               const QString& cancelled);

private:
    TStorageSession& FSession;
};
